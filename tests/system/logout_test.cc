// Logout as a display manager does it: SIGTERM or SIGHUP to the programs of the student's
// session. Each one closes the normal way: the shell tells the daemon, so no teacher link
// outlives the student; every program writes its end line and exits 0, also with a message box
// open.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "ipc_daemon.h"
#include "log_watch.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

// Keeps a staged program away for one test, so the shell does not run it at start.
class ProgramAside {
 public:
  explicit ProgramAside(const std::string& name)
      : m_path(QEL_BIN_PATH + name), m_aside(m_path + ".aside-for-test") {
    m_moved = rename(m_path.c_str(), m_aside.c_str()) == 0;
  }
  ~ProgramAside() {
    if (m_moved) {
      rename(m_aside.c_str(), m_path.c_str());
    }
  }

 private:
  std::string m_path;
  std::string m_aside;
  bool m_moved = false;
};

struct LogoutCase {
  const char* program;   // QEL_BIN_PATH + program
  const char* wmName;    // its window's WM class name
  const char* wmClass;
  const char* endLine;   // main's last trace line
  int signal;
  const char* keys;      // typed into the window before the signal; "" for none
};

const LogoutCase kCases[] = {
    {"Lumadeck", "Lumadeck", "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A", "Lumadeck <<End", SIGTERM,
     ""},
    {"Lumadeck", "Lumadeck", "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A", "Lumadeck <<End", SIGHUP,
     ""},
    {"Tutorseek", "Teacher Selection", "QEL", "Tutorseek<<End", SIGTERM, ""},
    {"Pupilcard", "Student Information", "QEL", "StudentInitialInformation <<End", SIGTERM, ""},
    // OK on empty entries opens "The Student ID cannot be empty!" first.
    {"Pupilcard", "Student Information", "QEL", "StudentInitialInformation <<End", SIGHUP,
     "Tab Tab Return"},
    {"Pinwell", "Edit Favorites", "QEL", "FavoriteEditor <<End", SIGTERM, ""},
    {"Looksmith", "Theme Setting", "QEL", "Looksmith <<End", SIGHUP, ""},
};

void PrintTo(const LogoutCase& c, std::ostream* os) {
  *os << c.program << " " << strsignal(c.signal) << (*c.keys ? " with a message box" : "");
}

size_t VisibleWindowsOf(pid_t pid) {
  const std::string out =
      QelTest::RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)})
          .out;
  return std::count(out.begin(), out.end(), '\n');
}

class Logout : public ::testing::TestWithParam<LogoutCase> {
 protected:
  void SetUp() override {
    m_configDir = QelTest::MakeTempDir("logout");
    QelTest::WriteFile(m_configDir + "/TeacherInfo.xml",
                       "<TeacherInfo><Teacher Name=\"Ms Rowan\"/></TeacherInfo>\n");
    ASSERT_TRUE(m_daemon.Start(m_configDir + "/"));
    // Complete for the shell, so it runs no Pupilcard; empty for Pupilcard, which is on the
    // screen at logout only while the student has not answered it.
    const bool shell = std::string(GetParam().program) == "Lumadeck";
    QelTest::WriteFile(CONFIG_FILE_DIR + STUDENT_INFO,
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StudentInfo>") +
                           (shell ? "<StudentID>S-1</StudentID><StudentName>Ada</StudentName>"
                                  : "<StudentID></StudentID><StudentName></StudentName>") +
                           "</StudentInfo>\n");
  }
  void TearDown() override {
    if (m_api) {
      IPCAPI::UninitializeQELLibrary(m_api);
    }
    m_daemon.Stop();
    QelTest::RemovePath(m_configDir);
  }

  QelTest::StudentDaemonProcess m_daemon;
  IPCAPI::IPCStudentAPI* m_api = nullptr;
  std::string m_configDir;
};

TEST_P(Logout, EndsTheNormalWayAndTellsTheDaemon) {
  const LogoutCase& c = GetParam();
  // The shell would run Tutorseek at start and wait for it.
  std::unique_ptr<ProgramAside> tutorseek;
  if (std::string(c.program) == "Lumadeck") {
    tutorseek.reset(new ProgramAside(QEL_BIN_TUTORSEEK));
  }
  ASSERT_EQ(0, IPCAPI::InitializeQELLibrary(1, &m_api));
  ASSERT_EQ(0, m_api->ConnectTeacher("Ms Rowan"));
  QelTest::LogWatch log(c.program);

  QelTest::ChildProcess program({QEL_BIN_PATH + c.program});
  std::vector<std::string> windows;
  ASSERT_TRUE(QelTest::WaitUntil([&] {
    windows = QelTest::FindWindowsByWmClass(c.wmName, c.wmClass);
    return !windows.empty();
  }));
  if (std::string(c.program) == "Lumadeck") {
    ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  }
  if (*c.keys) {
    ASSERT_TRUE(QelTest::FocusWindow(windows[0]));
    std::vector<std::string> type = {"xdotool", "key", "--clearmodifiers"};
    for (const char* k = c.keys; *k;) {
      const char* end = k;
      while (*end && *end != ' ') {
        ++end;
      }
      type.emplace_back(k, end);
      k = *end ? end + 1 : end;
    }
    ASSERT_EQ(0, QelTest::RunCommand(type).status);
    // The message box is the program's second window on the screen.
    ASSERT_TRUE(QelTest::WaitUntil([&] { return VisibleWindowsOf(program.pid()) == 2; }));
  }

  program.Kill(c.signal);
  ASSERT_TRUE(program.Wait());
  EXPECT_EQ(0, program.ExitCode());
  EXPECT_NE(std::string::npos, log.Written().find(c.endLine));
  if (std::string(c.program) == "Lumadeck") {
    EXPECT_NE(std::string::npos, log.Written().find("Call DisconnectStudent"));
    std::string teacher;
    int status = 0;
    ASSERT_EQ(0, m_api->GetConnectedTeacher(teacher, status));
    EXPECT_EQ(1, status) << "still connected to " << teacher;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Logout, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LogoutCase>& info) {
                           return std::string(info.param.program) +
                                  (info.param.signal == SIGTERM ? "Term" : "Hangup") +
                                  (*info.param.keys ? "WithMessageBox" : "");
                         });

}  // namespace
