// Shared pieces of the daemon and library tests: settings texts made with the data library, and
// a fixture with a daemon and one library handle. Every test process of the daemon runs on a bus
// of its own, configured like the system bus (private_bus.h), which it takes for its system bus:
// the daemon, the library handles and the control tool all reach it there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IPCStudentAPI.h"
#include "callback_recorder.h"
#include "ipc_daemon.h"
#include "private_bus.h"
#include "qel_test_util.h"

namespace StudentDaemonTest {

std::string StudentInfoXml(const std::string& id, const std::string& name);
std::string TabNavXml(const std::string& category);
// ManualLock 1 with LockStatus 4 (locked) or 5 (unlocked).
std::string ScheduleXml(bool manuallyLocked);
std::string SystemSettingXml(int usbEnabled);

// Daemon tests run on a bus configured like the system bus, with the daemon's installed policy.
using QelTest::PrivateBus;

// The user id tests use for a student (nobody).
extern const char* const kStudentUid;

// Runs the test client (ipc_test_client.cc) with commands on the bus at busAddress, as the student
// or as root; one output line per command.
std::vector<std::string> RunTestClient(const std::string& busAddress,
                                       const std::vector<std::string>& commands,
                                       bool asStudent);
// The same, started in the background; its output goes to outFile.
std::unique_ptr<QelTest::ChildProcess> StartTestClient(const std::string& busAddress,
                                                       const std::vector<std::string>& commands,
                                                       bool asStudent, const std::string& outFile);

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
