/*
 * Provides a running student daemon for teacher-link tests. SetUp builds the teacher fixture
 * first, then writes the student's info and the fixture's CA into a fresh config directory and
 * starts the daemon there. It then opens one library handle, registers the recorder and waits
 * until the daemon counts that one client.
 */
#include "teacher_linked_daemon.h"

#include "LibQELDataCommon.h"

namespace StudentDaemonTest {

void TeacherLinkedDaemon::SetUp() {
  TeacherFixture::SetUp();
  // Stops here if the base fixture failed, since m_strDir and m_strCa come from it.
  ASSERT_FALSE(HasFatalFailure());
  m_strConfigDir = m_strDir + "/etc/";
  QelTest::MakeDirs(m_strConfigDir);
  QelTest::WriteFile(m_strConfigDir + LibQELData::STUDENT_INFO, StudentInfoXml("S1", "Anna"));
  QelTest::WriteFile(m_strConfigDir + "TeacherCA.pem", QelTest::ReadFile(m_strCa + "/ca.pem"));
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
  ASSERT_EQ(0, m_pApi->RegisterCallBack(&m_Recorder));
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
}

// Undoes SetUp in reverse order: the library handle before the daemon it talks to, and the base
// fixture last.
void TeacherLinkedDaemon::TearDown() {
  IPCAPI::UninitializeQELLibrary(m_pApi);
  m_Daemon.Stop();
  TeacherFixture::TearDown();
}

void TeacherLinkedDaemon::ListTeacher(const std::string& address, const std::string& more) {
  QelTest::WriteFile(m_strConfigDir + LibQELData::TEACHER_INFO,
                     "<TeacherInfo><Teacher Name=\"" + m_strTeacher + "\" Address=\"" + address +
                         "\"/>" + more + "</TeacherInfo>");
}

// Polls the recorder with zero wait inside WaitUntil, so WaitUntil alone decides the timeout; the
// recorded text must match exactly.
bool TeacherLinkedDaemon::Seen(const std::string& text, QelTest::Millis timeout) {
  return QelTest::WaitUntil(
      [&] { return m_Recorder.WaitFor(text, QelTest::Millis(0)).text == text; }, timeout);
}

}  // namespace StudentDaemonTest
