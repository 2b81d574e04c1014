// The Wardkeep program as it starts: root goes straight to the main window, anyone else logs in
// first. The other user is faked with uid_wrapper and nss_wrapper, preloaded into the program
// only. (Its bus connection then fails, since the bus sees the real user: the whole road of a
// real administrator's login is a whole-system test.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "ipc_daemon.h"
#include "other_user.h"
#include "qel_test_util.h"

namespace {

const char* const kMainClass = "Administrative Settings";
const char* const kLoginClass = "Input Account";

std::string Windows(const char* wmName) {
  std::string ids;
  for (const std::string& id : QelTest::FindWindowsByWmClass(wmName, "QEL")) {
    ids += id + " ";
  }
  return ids;
}

// xdotool on the window that has the keyboard.
void Keys(const std::string& window, const std::vector<std::string>& keys) {
  ASSERT_TRUE(QelTest::FocusWindow(window));
  if (keys.empty()) {
    return;
  }
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "50"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  ASSERT_EQ(0, QelTest::RunCommand(argv).status);
}

class WardkeepProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_daemon.Start());
  }

  void TearDown() override {
    m_program.reset();
    m_daemon.Stop();
  }

  // Starts the program as root, or as "teacher" (uid 2000) of the nss files.
  void Start(bool asTeacher) {
    std::map<std::string, std::string> env;
    if (asTeacher) {
      env = QelTest::NssWrapperEnv(WARDKEEP_NSS_DIR);
      env["LD_PRELOAD"] = "libuid_wrapper.so libnss_wrapper.so";
      env["UID_WRAPPER"] = "1";
      env["UID_WRAPPER_DISABLE_DEEPBIND"] = "1";
      for (const char* id : {"RUID", "EUID", "SUID", "RGID", "EGID", "SGID"}) {
        env[std::string("UID_WRAPPER_INITIAL_") + id] = "2000";
      }
    }
    m_program = std::make_unique<QelTest::ChildProcess>(
        std::vector<std::string>{WARDKEEP_PROGRAM}, env);
    ASSERT_TRUE(m_program->started());
  }

  QelTest::StudentDaemonProcess m_daemon;
  std::unique_ptr<QelTest::ChildProcess> m_program;
};

TEST_F(WardkeepProcessTest, RootGoesStraightToTheMainWindowAndASecondOneEndsAtOnce) {
  Start(false);
  ASSERT_TRUE(QelTest::WaitUntil([] { return !Windows(kMainClass).empty(); }));
  EXPECT_EQ("", Windows(kLoginClass));

  QelTest::ChildProcess second({WARDKEEP_PROGRAM});
  ASSERT_TRUE(second.Wait());
  EXPECT_EQ(0, second.ExitCode());
  EXPECT_EQ(1u, QelTest::FindWindowsByWmClass(kMainClass, "QEL").size());

  // The session's end closes it the normal way.
  m_program->Kill(SIGTERM);
  ASSERT_TRUE(m_program->Wait());
  EXPECT_EQ(0, m_program->ExitCode());
}

TEST_F(WardkeepProcessTest, TheSessionsEndClosesTheLogin) {
  Start(true);
  ASSERT_TRUE(QelTest::WaitUntil([] { return !Windows(kLoginClass).empty(); }));
  m_program->Kill(SIGHUP);
  ASSERT_TRUE(m_program->Wait());
  EXPECT_EQ(0, m_program->ExitCode());
  EXPECT_EQ("", Windows(kMainClass));
}

TEST_F(WardkeepProcessTest, AnyoneElseLogsInFirstAndCancelEndsTheTool) {
  Start(true);
  ASSERT_TRUE(QelTest::WaitUntil([] { return !Windows(kLoginClass).empty(); }));
  EXPECT_EQ("", Windows(kMainClass));
  // From the account entry: password, OK, Cancel.
  Keys(QelTest::FindWindowsByWmClass(kLoginClass, "QEL")[0], {"Tab", "Tab", "Tab", "space"});
  ASSERT_TRUE(m_program->Wait());
  EXPECT_EQ(0, m_program->ExitCode());
  EXPECT_EQ("", Windows(kMainClass));
}

}  // namespace
