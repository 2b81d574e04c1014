// The class window with a real student machine among the Classroom's links: the student daemon
// (on a bus set up like the system bus, with its installed policy) linked to the real teacher
// service. A lock clicked in the window must become the daemon's lock state.
#include <gtest/gtest.h>

#include <memory>

#include "ClassList.h"
#include "ClassWindow.h"
#include "classroom.h"
#include "ConsoleProtocol.h"
#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "teacher_fixture.h"
#include "gui_util.h"
#include "ipc_test_support.h"
#include "screen_probe.h"

namespace {

using TeacherClass::ClassList;

// Runs the fixture's teacher service with one student daemon configured beside it, plus an IPC
// handle to that daemon for reading its lock state directly.
class ClassWindowDaemonTest : public TeacherTest::TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartTeacher());
    const std::string config = m_strDir + "/etc/";
    QelTest::MakeDirs(config);
    QelTest::WriteFile(config + LibQELData::STUDENT_INFO,
                       StudentDaemonTest::StudentInfoXml("S1", "Anna Machine"));
    QelTest::WriteFile(config + "TeacherCA.pem", QelTest::ReadFile(m_strCa + "/ca.pem"));
    QelTest::WriteFile(config + LibQELData::TEACHER_INFO,
                       "<TeacherInfo><Teacher Name=\"" + m_strTeacher +
                           "\" Address=\"127.0.0.1:" + std::to_string(m_uPort) +
                           "\"/></TeacherInfo>");
    ASSERT_TRUE(m_Daemon.Start(config));
    // The handle is later used to read the daemon's lock state, independent of the window.
    ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_pApi));
  }

  void TearDown() override {
    // The window and the classroom go before the daemon and the teacher stop, so their connections
    // end first.
    m_pWindow.reset();
    m_pRoom.reset();
    if (m_pApi != nullptr) {
      IPCAPI::UninitializeQELLibrary(m_pApi);
    }
    m_Daemon.Stop();
    TeacherFixture::TearDown();
  }

  bool MachineLocked() {
    bool locked = false;
    // Counts as locked only when the query succeeds; a failed query reads as unlocked.
    return m_pApi->GetLockStatus(locked) == 0 && locked;
  }

  QelTest::StudentDaemonProcess m_Daemon;
  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  std::unique_ptr<TeacherTest::Classroom> m_pRoom;
  std::unique_ptr<TeacherClass::ClassWindow> m_pWindow;
};

TEST_F(ClassWindowDaemonTest, LockAndUnlockFromTheWindowReachTheStudentsMachine) {
  // No ServiceStart is given, so the window must find the fixture's service and starts none.
  m_pWindow = std::make_unique<TeacherClass::ClassWindow>(
      Teacher::ConsoleSocket(m_strRuntime + "/qel-teacher"));
  m_pWindow->Show();
  ASSERT_TRUE(QelTest::WaitUntilViewable(m_pWindow->window()));
  m_pRoom = std::make_unique<TeacherTest::Classroom>(m_strCa + "/ca.pem", m_strTeacher, m_uPort);
  // Five simulated pupils plus the daemon make the six rows awaited below.
  m_pRoom->Join(TeacherTest::Classroom::Pupils(5));
  ASSERT_EQ(0, m_pApi->ConnectTeacher(m_strTeacher));
  GtkWidget* view = QelTest::FindWidgetByName(m_pWindow->window(), "class-list");
  // Waits up to 20 seconds for all six rows to appear in the list.
  ASSERT_TRUE(QelTest::PumpUntil(
      [&] { return QelTest::TreeColumnTexts(view, ClassList::COL_ID).size() == 6; },
      QelTest::Millis(20000)));
  // The machine's row: its student's name and the machine's own host name.
  const std::vector<std::string> names = QelTest::TreeColumnTexts(view, ClassList::COL_NAME);
  // The test expects the daemon's row first.
  ASSERT_EQ("Anna Machine", names[0]);
  EXPECT_EQ(g_get_host_name(), QelTest::TreeColumnTexts(view, ClassList::COL_HOST)[0]);
  ASSERT_FALSE(MachineLocked());

  GtkWidget* status = QelTest::FindWidgetByName(m_pWindow->window(), "status");
  ASSERT_TRUE(QelTest::ClickOnScreen(QelTest::FindWidgetByName(m_pWindow->window(), "lock-all")));
  // The lock is checked on the daemon itself through its IPC API, not only in the window.
  ASSERT_TRUE(QelTest::PumpUntil([&] { return MachineLocked(); }));
  ASSERT_TRUE(QelTest::PumpUntil([&] {
    return std::string(gtk_label_get_text(GTK_LABEL(status))) ==
           "Lock all: all 6 students confirmed.";
  })) << gtk_label_get_text(GTK_LABEL(status));
  EXPECT_EQ("locked", QelTest::TreeColumnTexts(view, ClassList::COL_LOCK_TEXT)[0]);
  // Every simulated pupil received the lock as well.
  EXPECT_EQ(5u, m_pRoom->LockedCount());

  ASSERT_TRUE(
      QelTest::ClickOnScreen(QelTest::FindWidgetByName(m_pWindow->window(), "unlock-all")));
  // The unlock is checked the same way, then the window's row must follow.
  ASSERT_TRUE(QelTest::PumpUntil([&] { return !MachineLocked(); }));
  ASSERT_TRUE(QelTest::PumpUntil(
      [&] { return QelTest::TreeColumnTexts(view, ClassList::COL_LOCK_TEXT)[0] == "unlocked"; }));
}

}  // namespace
