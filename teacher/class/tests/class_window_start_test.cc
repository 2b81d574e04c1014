// The class window opened from the menu with no teacher service running: it starts the service
// from the teacher's settings file, and says on the screen why when it cannot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <memory>

#include "ClassList.h"
#include "ClassWindow.h"
#include "classroom.h"
#include "ConsoleProtocol.h"
#include "teacher_fixture.h"
#include "gui_util.h"
#include "screen_probe.h"

namespace {

using TeacherClass::ClassList;
using TeacherTest::Classroom;

// Each test gets a wrapper script for the service and a settings path under the test folder. The
// settings file itself is written only by the tests that need it.
class ClassWindowStartTest : public TeacherTest::TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    if (HasFatalFailure()) {
      return;
    }
    // The service the window starts runs in the test's runtime folder, with no Avahi to find.
    m_Start.teacherd = m_strDir + "/teacherd";
    // The wrapper points XDG_RUNTIME_DIR at the test's runtime folder and the system bus at a
    // socket that does not exist, then execs the real daemon with the window's arguments. As a
    // result, a started service puts its console and log where this test and the window look for
    // them.
    QelTest::WriteFile(m_Start.teacherd,
                       "#!/bin/sh\nexport XDG_RUNTIME_DIR='" + m_strRuntime +
                           "'\nexport DBUS_SYSTEM_BUS_ADDRESS='unix:path=" + m_strDir +
                           "/no-system-bus'\nexec '" QEL_TEACHERD "' \"$@\"\n");
    // The window launches the script itself, so the script must be executable.
    ASSERT_EQ(0, chmod(m_Start.teacherd.c_str(), 0700));
    // Nothing is created here. The no-settings test depends on this file being absent until it
    // writes it.
    m_Start.settings = m_strDir + "/config/qelvane-teacher/teacher.conf";
  }

  // Any service the window started is stopped while the window still exists to report its pid. The
  // wait then lasts until signal 0 can no longer be sent to that pid.
  void TearDown() override {
    if (m_pWindow) {
      const pid_t started = m_pWindow->StartedService();
      if (started > 0) {
        kill(started, SIGTERM);
        EXPECT_TRUE(QelTest::PumpUntil([&] { return kill(started, 0) != 0; }));
      }
    }
    m_pRoom.reset();
    m_pWindow.reset();
    TeacherFixture::TearDown();
  }

  void WriteSettings(const std::string& text) {
    // The settings folder is created first, with parents, so WriteFile has a place to put the
    // file.
    ASSERT_EQ(0, g_mkdir_with_parents((m_strDir + "/config/qelvane-teacher").c_str(), 0700));
    QelTest::WriteFile(m_Start.settings, text);
  }

  void OpenWindow() {
    // The window receives the socket path the wrapper's service will use, plus m_Start so it may
    // start the service. m_Start is declared before m_pWindow, so it is destroyed after the
    // window.
    m_pWindow = std::make_unique<TeacherClass::ClassWindow>(
        Teacher::ConsoleSocket(m_strRuntime + "/qel-teacher"), &m_Start);
    m_pWindow->Show();
    ASSERT_TRUE(QelTest::WaitUntilViewable(m_pWindow->window()));
  }

  GtkWidget* Named(const char* name) {
    return QelTest::FindWidgetByName(m_pWindow->window(), name);
  }
  std::string Status() { return gtk_label_get_text(GTK_LABEL(Named("status"))); }
  // Polls the status label for up to 20 s.
  bool StatusHas(const std::string& text) {
    return QelTest::PumpUntil([&] { return Status().find(text) != std::string::npos; },
                              QelTest::Millis(20000));
  }
  // The status line's whole text is drawn on the screen.
  void ExpectStatusDrawn() {
    QelTest::WaitForDrawing();
    GtkWidget* status = Named("status");
    EXPECT_GT(QelTest::TextWidthOnScreen(status, status), 0) << Status();
  }

  TeacherClass::ServiceStart m_Start;
  std::unique_ptr<TeacherClass::ClassWindow> m_pWindow;
  std::unique_ptr<Classroom> m_pRoom;
};

TEST_F(ClassWindowStartTest, StartsTheServiceFromTheSettingsFileAndListsTheClass) {
  WriteSettings("[Teacher]\nName=Ms Rowan\nCertificate=" + m_strCa + "/Ms Rowan.pem\nKey=" +
                m_strCa + "/Ms Rowan.key\nListen=127.0.0.1:0\n");
  OpenWindow();
  ASSERT_TRUE(StatusHas("Connected to your teacher service.")) << Status();
  ASSERT_GT(m_pWindow->StartedService(), 0);
  // The port the service chose is in its log, beside its console.
  unsigned port = 0;
  // A newline is put in front of the log, so a "listening on port" line at the very start of the
  // file is also found.
  const std::string log = "\n" + QelTest::ReadFile(m_strRuntime + "/qel-teacher/teacherd.log");
  const size_t at = log.find("\nlistening on port ");
  ASSERT_NE(std::string::npos, at) << log;
  ASSERT_EQ(1, sscanf(log.c_str() + at, "\nlistening on port %u", &port)) << log;

  // The Classroom can only be built once the chosen port is known.
  m_pRoom = std::make_unique<Classroom>(m_strCa + "/ca.pem", "Ms Rowan", guint16(port));
  m_pRoom->Join(Classroom::Pupils(3));
  GtkWidget* view = Named("class-list");
  ASSERT_TRUE(QelTest::PumpUntil(
      [&] { return QelTest::TreeColumnTexts(view, ClassList::COL_NAME).size() == 3; },
      QelTest::Millis(30000)));
  EXPECT_EQ((std::vector<std::string>{"Pupil 000", "Pupil 001", "Pupil 002"}),
            QelTest::TreeColumnTexts(view, ClassList::COL_NAME));
  EXPECT_STREQ("3 students connected", gtk_label_get_text(GTK_LABEL(Named("count"))));
  // The rows are drawn: the list is no longer one plain colour.
  QelTest::WaitForDrawing();
  EXPECT_GT(QelTest::DistinctColours(QelTest::ReadOnScreen(view)), 2u);

  // The class outlives the window: the service goes on once the window is closed.
  const pid_t started = m_pWindow->StartedService();
  // Closing the window must leave the service running: signal 0 still reaches it. The test then
  // stops the service itself, because TearDown finds no window.
  m_pWindow.reset();
  EXPECT_EQ(0, kill(started, 0));
  kill(started, SIGTERM);
  EXPECT_TRUE(QelTest::PumpUntil([&] { return kill(started, 0) != 0; }));
}

TEST_F(ClassWindowStartTest, ARunningServiceIsUsedAndNoSecondOneStarted) {
  // The fixture's service is already listening on the console socket. The window must use it,
  // report no pid of its own, and never run the wrapper that would have written teacherd.log.
  ASSERT_TRUE(StartTeacher());
  WriteSettings("[Teacher]\nName=Ms Rowan\nCertificate=" + m_strCa + "/Ms Rowan.pem\nKey=" +
                m_strCa + "/Ms Rowan.key\nListen=127.0.0.1:0\n");
  OpenWindow();
  ASSERT_TRUE(StatusHas("Connected to your teacher service.")) << Status();
  EXPECT_EQ(0, m_pWindow->StartedService());
  EXPECT_FALSE(g_file_test((m_strRuntime + "/qel-teacher/teacherd.log").c_str(),
                           G_FILE_TEST_EXISTS));
}

// Each case writes its own settings and opens a fresh window. It checks that the status line
// begins with the fixed prefix and ends with the reason the service gave.
TEST_F(ClassWindowStartTest, AServiceThatCannotStartShowsItsOwnReason) {
  const struct {
    const char* what;
    std::string settings;
    const char* reason;
  } cases[] = {
      {"another teacher's certificate",
       "[Teacher]\nName=Mr Adeyemi\nCertificate=" + m_strCa + "/Ms Rowan.pem\nKey=" + m_strCa +
           "/Ms Rowan.key\nListen=127.0.0.1:0\n",
       "the certificate names \"Ms Rowan\", not \"Mr Adeyemi\""},
      {"no key", "[Teacher]\nName=Ms Rowan\nCertificate=a.pem\n", "no Key= in its [Teacher]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(c.settings);
    OpenWindow();
    ASSERT_TRUE(StatusHas(c.reason)) << Status();
    // find returning 0 proves the prefix is at the very start of the status, not just somewhere in
    // it.
    EXPECT_EQ(0u, Status().find("Your teacher service could not start: ")) << Status();
    EXPECT_EQ(0, m_pWindow->StartedService());
    ExpectStatusDrawn();
    // The window is reset at the end of each pass, so the next case starts with no window.
    m_pWindow.reset();
  }
}

TEST_F(ClassWindowStartTest, WithoutSettingsItSaysWhereTheAdministratorPutsThem) {
  OpenWindow();
  // Without a settings file, the status names the exact settings path and the keys that are
  // needed.
  ASSERT_TRUE(StatusHas(m_Start.settings)) << Status();
  EXPECT_NE(std::string::npos, Status().find("Name, Certificate and Key")) << Status();
  EXPECT_EQ(0, m_pWindow->StartedService());
  ExpectStatusDrawn();

  // Once the administrator has put it there, the window starts the service by itself.
  WriteSettings("[Teacher]\nName=Ms Rowan\nCertificate=" + m_strCa + "/Ms Rowan.pem\nKey=" +
                m_strCa + "/Ms Rowan.key\nListen=127.0.0.1:0\n");
  ASSERT_TRUE(StatusHas("Connected to your teacher service.")) << Status();
  EXPECT_GT(m_pWindow->StartedService(), 0);
}

}  // namespace
