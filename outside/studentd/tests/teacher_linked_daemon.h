// The student daemon of a machine that may link to the teacher service of TeacherFixture: the
// student's identity and the school's authority installed, and one library handle with a
// recorder registered. The test starts the teacher (or plays it) and lists it.
#pragma once

#include <string>

#include "IPCStudentAPI.h"
#include "ipc_test_support.h"
#include "teacher_fixture.h"

namespace StudentDaemonTest {

class TeacherLinkedDaemon : public TeacherTest::TeacherFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The teacher list: m_strTeacher at address, plus more entries.
  void ListTeacher(const std::string& address, const std::string& more = "");
  // Where the teacher service of the fixture listens.
  std::string TeacherAddress() const { return "127.0.0.1:" + std::to_string(m_uPort); }
  // Waits for a callback while the test's main context turns (test students answer meanwhile).
  bool Seen(const std::string& text, QelTest::Millis timeout = QelTest::Millis(15000));

  std::string m_strConfigDir;  // with trailing '/'
  QelTest::StudentDaemonProcess m_Daemon;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  CallbackRecorder m_Recorder;
};

}  // namespace StudentDaemonTest
