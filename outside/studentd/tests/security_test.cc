// Who may change what. The tests run as root, so the unauthorised caller is the test client run
// as another user (setpriv) on a bus of the test's own that admits every user. PAM is the
// daemon's own configuration folder with pam_matrix; the group "admin" comes from nss_wrapper,
// preloaded into the daemon only.
#include <sys/stat.h>

#include <sstream>

#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "daemon_pam.h"
#include "ipc_test_support.h"
#include "other_user.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::CommandResult;
using QelTest::StudentDaemonProcess;

constexpr int kMaxFailures = 5;

class StudentdSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-sec");
    // The other user must reach the bus socket and the files handed to the client.
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
    m_strConfigDir = m_strDir + "/etc/";
    QelTest::MakeDirs(m_strConfigDir);
    StartBus();
    // pupil is a user of the machine who is no administrator.
    WriteMachineUsers(m_strDir, {{"teacher", "goodpass", 2000, true},
                                 {"pupil", "pupilpass", 2001, false}});
    WriteDaemonPam(m_strDir);
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strConfigDir;
    config.busAddress = m_strBusAddress;
    config.extraArgs = {"--pam-config-dir", m_strDir + "/pam", "--max-failures",
                        std::to_string(kMaxFailures), "--slow-seconds", "1", "--security-log",
                        m_strDir + "/security.log"};
    config.env = QelTest::NssWrapperEnv(m_strDir);
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  void TearDown() override {
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  void StartBus() {
    ASSERT_TRUE(m_Bus.Start(m_strDir));
    m_strBusAddress = m_Bus.address();
  }

  // Runs the test client with commands, as the student (or as root); one line per command.
  std::vector<std::string> RunClient(const std::vector<std::string>& commands,
                                     bool asStudent = true) {
    return RunTestClient(m_strBusAddress, commands, asStudent);
  }

  // A file the other user can read.
  std::string Shared(const std::string& name, const std::string& content) {
    const std::string path = m_strDir + "/" + name;
    QelTest::WriteFile(path, content);
    chmod(path.c_str(), 0644);
    return path;
  }

  std::string m_strDir;
  std::string m_strConfigDir;
  std::string m_strBusAddress;
  PrivateBus m_Bus;
  StudentDaemonProcess m_Daemon;
};

struct Guarded {
  const char* method;
  std::string file;
  std::string (*xml)();
};

const Guarded kGuarded[] = {
    {"SaveLocalTabNavPolicy", LibQELData::LUMADECK, [] { return TabNavXml("Games"); }},
    {"SaveLocalSchedulePolicy", LibQELData::LOCK_SCHEDULE, [] { return ScheduleXml(true); }},
    {"HardWareControl", LibQELData::QEL_SYSTEM_SETTING, [] { return SystemSettingXml(1); }},
};

std::string Line(const std::string& command, int ret, int result) {
  return command + " " + std::to_string(ret) + " " + std::to_string(result);
}

TEST_F(StudentdSecurityTest, StudentIsRefusedEveryGuardedSetting) {
  for (const Guarded& g : kGuarded) {
    SCOPED_TRACE(g.method);
    auto lines = RunClient({"save", g.method, Shared("in.xml", g.xml())});
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Line("save", 0, P::RESULT_NOT_AUTHORISED), lines[0]);
    EXPECT_FALSE(QelTest::FileExists(m_strConfigDir + g.file));
  }
}

TEST_F(StudentdSecurityTest, StudentSetsStudentInfoOnlyWhileIncomplete) {
  const std::string partial = Shared("partial.xml", StudentInfoXml("S-7", ""));
  const std::string complete = Shared("complete.xml", StudentInfoXml("S-7", "Grace"));
  const std::string other = Shared("other.xml", StudentInfoXml("S-8", "Mallory"));
  auto lines = RunClient({"save", "SaveStudentInfo", partial, "save", "SaveStudentInfo", complete,
                          "save", "SaveStudentInfo", other});
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(Line("save", 0, 0), lines[0]);
  EXPECT_EQ(Line("save", 0, 0), lines[1]);
  EXPECT_EQ(Line("save", 0, P::RESULT_STUDENT_INFO_LOCKED), lines[2]);
  EXPECT_EQ(StudentInfoXml("S-7", "Grace"),
            QelTest::ReadFile(m_strConfigDir + LibQELData::STUDENT_INFO));
}

// The authorisation belongs to the connection: every handle of the process has it, another
// process has not.
TEST_F(StudentdSecurityTest, AdministratorPasswordAuthorisesTheCallersConnection) {
  const std::string xml = Shared("tabnav.xml", TabNavXml("Office"));
  auto lines = RunClient({"verify", "teacher", "goodpass", "save", "SaveLocalTabNavPolicy", xml,
                          "newhandle", "save", "HardWareControl",
                          Shared("usb.xml", SystemSettingXml(0))});
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(Line("verify", 0, 0), lines[0]);
  EXPECT_EQ(Line("save", 0, 0), lines[1]);
  EXPECT_EQ(Line("save", 0, 0), lines[3]);
  EXPECT_EQ(TabNavXml("Office"), QelTest::ReadFile(m_strConfigDir + LibQELData::LUMADECK));

  lines = RunClient({"save", "SaveLocalTabNavPolicy", Shared("t2.xml", TabNavXml("Games"))});
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(Line("save", 0, P::RESULT_NOT_AUTHORISED), lines[0]);
}

TEST_F(StudentdSecurityTest, WrongPasswordOrNonAdministratorIsRefused) {
  struct Case {
    const char* user;
    const char* password;
  } cases[] = {{"teacher", "wrong"}, {"pupil", "pupilpass"}, {"ghost", "goodpass"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    auto lines = RunClient({"verify", c.user, c.password, "save", "HardWareControl",
                            Shared("usb.xml", SystemSettingXml(1))});
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(Line("verify", 0, P::RESULT_PASSWORD_REFUSED), lines[0]);
    EXPECT_EQ(Line("save", 0, P::RESULT_NOT_AUTHORISED), lines[1]);
  }
}

// The program that guessed is locked out; the administrator who opens a new one at the same
// seat (the same user) gets in after a short wait.
TEST_F(StudentdSecurityTest, FailedAttemptsLockTheProgramNotTheSeat) {
  std::vector<std::string> commands;
  for (int i = 0; i < kMaxFailures; ++i) {
    commands.insert(commands.end(), {"verify", "teacher", "x"});
  }
  commands.insert(commands.end(), {"verify", "teacher", "goodpass"});
  auto lines = RunClient(commands);
  ASSERT_EQ(static_cast<size_t>(kMaxFailures + 1), lines.size());
  for (int i = 0; i < kMaxFailures; ++i) {
    EXPECT_EQ(Line("verify", 0, P::RESULT_PASSWORD_REFUSED), lines[i]);
  }
  EXPECT_EQ(Line("verify", 0, P::RESULT_TOO_MANY_ATTEMPTS), lines.back());
  EXPECT_EQ(Line("verify", 0, 0), RunClient({"verify", "teacher", "goodpass"}).at(0));
}

// One wrong guess at many accounts refuses none of them to the next program of that user.
TEST_F(StudentdSecurityTest, GuessesAtManyAccountsDoNotLockTheSeat) {
  std::vector<std::string> commands;
  for (int i = 0; i < 20; ++i) {
    commands.insert(commands.end(), {"verify", "account" + std::to_string(i), "x"});
  }
  auto lines = RunClient(commands);
  ASSERT_EQ(20u, lines.size());
  EXPECT_EQ(Line("verify", 0, P::RESULT_TOO_MANY_ATTEMPTS), lines.back());
  EXPECT_EQ(Line("verify", 0, 0), RunClient({"verify", "teacher", "goodpass"}).at(0));
}

// Guesses at one account do not lock another: the teacher's own password still works in the
// session where a student guessed at root's.
TEST_F(StudentdSecurityTest, LockoutIsPerCallerAndTargetUser) {
  std::vector<std::string> commands;
  for (int i = 0; i < kMaxFailures + 1; ++i) {
    commands.insert(commands.end(), {"verify", "root", "x"});
  }
  commands.insert(commands.end(), {"verify", "teacher", "goodpass"});
  auto lines = RunClient(commands);
  ASSERT_EQ(static_cast<size_t>(kMaxFailures + 2), lines.size());
  EXPECT_EQ(Line("verify", 0, P::RESULT_TOO_MANY_ATTEMPTS), lines[kMaxFailures]);
  EXPECT_EQ(Line("verify", 0, 0), lines.back());
}

// The administrator's record keeps every password check, however many refusals a student makes.
TEST_F(StudentdSecurityTest, PasswordChecksSurviveAFloodOfRefusals) {
  auto lines = RunClient({"verify", "teacher", "guess1", "posts", "300", "0", "Pinwell", "verify",
                          "teacher", "guess2"});
  ASSERT_EQ(3u, lines.size());
  const std::string log = QelTest::ReadFile(m_strDir + "/security.log");
  EXPECT_NE(std::string::npos, log.find("password check of teacher from")) << log;
  size_t checks = 0;
  size_t refusals = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    checks += line.find("password check of teacher") != std::string::npos;
    refusals += line.find("refused PostMessage") != std::string::npos;
  }
  EXPECT_EQ(2u, checks);
  // Most of the refused posts are counted, not written one by one.
  EXPECT_GT(refusals, 0u);
  EXPECT_LT(refusals, 100u);
  EXPECT_NE(std::string::npos, log.find("refusals of this user held back")) << log;
}

// A slow password check holds up no one else: PAM waits here on a gate the test opens.
TEST_F(StudentdSecurityTest, SlowPasswordCheckDoesNotBlockOtherCallers) {
  const std::string started = m_strDir + "/pam-started";
  const std::string gate = m_strDir + "/pam-gate";
  WriteDaemonPam(m_strDir, "touch '" + started + "'\nwhile [ ! -e '" + gate +
                               "' ]; do sleep 0.05; done\n");
  auto checking = StartTestClient(m_strBusAddress, {"verify", "teacher", "goodpass"}, true,
                                  m_strDir + "/verify.out");
  ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(started); }));
  EXPECT_EQ((std::vector<std::string>{"post 0 0"}), RunClient({"post", "0", "Pinwell"}, false));
  EXPECT_TRUE(checking->Running());
  QelTest::WriteFile(gate, "");
  ASSERT_TRUE(checking->Wait());
  EXPECT_EQ(Line("verify", 0, 0) + "\n", QelTest::ReadFile(m_strDir + "/verify.out"));
}

TEST_F(StudentdSecurityTest, ControlInterfaceIsForRootOnly) {
  CommandResult r = QelTest::RunCommand(QelTest::AsOtherUser(
      kStudentUid, {"DBUS_SYSTEM_BUS_ADDRESS=" + m_strBusAddress},
      {StudentDaemonProcess::ControlPath(), "lock", "on"}));
  EXPECT_NE(0, r.status);
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_strBusAddress).status);
}

}  // namespace
}  // namespace StudentDaemonTest
