// Shared pieces of the daemon and library tests: settings texts made with the data library, and
// a fixture with a daemon on the test's session bus and one library handle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CallbackRecorder.h"
#include "IPCStudentAPI.h"
#include "ipc_daemon.h"
#include "qel_test_util.h"

namespace StudentDaemonTest {

std::string StudentInfoXml(const std::string& id, const std::string& name);
std::string TabNavXml(const std::string& category);
// ManualLock 1 with LockStatus 4 (locked) or 5 (unlocked).
std::string ScheduleXml(bool manuallyLocked);
std::string SystemSettingXml(int usbEnabled);

class StudentdTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Registers m_Recorder on m_pApi and waits until the daemon lists count registrations.
  void RegisterRecorder(size_t count = 1);
  // Teacher list file of the daemon.
  void WriteTeacherList(const std::string& xml);
  std::string StoredFile(const std::string& name) const { return m_strConfigDir + name; }

  std::string m_strConfigDir;  // with trailing '/'
  QelTest::StudentDaemonProcess m_Daemon;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  CallbackRecorder m_Recorder;
};

}  // namespace StudentDaemonTest
