// Who may change what. The tests run as root, so the unauthorised caller is the test client run
// as another user (setpriv) on a bus of the test's own that admits every user. PAM is the
// daemon's own configuration folder with pam_matrix; the group "admin" comes from nss_wrapper,
// preloaded into the daemon only.
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "IpcTestSupport.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::CommandResult;
using QelTest::StudentDaemonProcess;

// The same module serves both the auth and the account lines of the PAM file.
constexpr const char* kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
constexpr const char* kNssWrapper = "libnss_wrapper.so";
// This value is passed to the daemon as --max-failures and also sets the loop bounds in
// FailedAttemptsAreLimitedPerUser, so the two always agree.
constexpr int kMaxFailures = 5;
// This matches the nobody entry in the passwd file written below. setpriv uses it as both uid and
// gid.
const std::string kStudentUid = "65534";

// When the variable is unset the result is empty, so the appended option gives
// ":verify_asan_link_order=0", which the runtime still accepts.
std::string AsanOptions() {
  const char* options = getenv("ASAN_OPTIONS");
  return options != nullptr ? options : "";
}

// Uses its own dbus-daemon rather than the session bus, so that a client running as another user
// can connect.
class StudentdSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-sec");
    // The other user must reach the bus socket and the files handed to the client.
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
    m_strConfigDir = m_strDir + "/etc/";
    QelTest::MakeDirs(m_strConfigDir);
    // StartBus has to come first because it sets m_strBusAddress, which the daemon configuration
    // reads.
    StartBus();
    WritePamAndUsers();
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strConfigDir;
    config.busAddress = m_strBusAddress;
    config.extraArgs = {"--pam-config-dir", m_strDir + "/pam", "--max-failures",
                        std::to_string(kMaxFailures)};
    // The wrapper is preloaded into the daemon only. The client and setpriv therefore see the real
    // user database, while the daemon sees the fake users and the admin group.
    config.env = {{"LD_PRELOAD", kNssWrapper},
                  {"NSS_WRAPPER_PASSWD", m_strDir + "/passwd"},
                  {"NSS_WRAPPER_GROUP", m_strDir + "/group"},
                  // In a sanitizer build the preloaded wrapper comes before the ASan runtime.
                  {"ASAN_OPTIONS", AsanOptions() + ":verify_asan_link_order=0"}};
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  // The daemon stops before its bus is killed, and the folder holding the socket is removed last.
  void TearDown() override {
    m_Daemon.Stop();
    if (m_pBus) {
      m_pBus->Kill(SIGTERM);
      m_pBus->Wait();
    }
    QelTest::RemovePath(m_strDir);
  }

  // The policy lets any user connect, send and own any name, so the uid 65534 client reaches the
  // daemon. The 0755 folder lets it open the socket.
  void StartBus() {
    const std::string socket = m_strDir + "/bus";
    QelTest::WriteFile(m_strDir + "/bus.conf",
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n<busconfig><type>session</type>"
                       "<listen>unix:path=" + socket + "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow user=\"*\"/>"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    m_pBus = std::make_unique<QelTest::ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + m_strDir + "/bus.conf", "--nofork", "--nopidfile"});
    m_strBusAddress = "unix:path=" + socket;
    // dbus-daemon creates the socket only after it has started. Clients connecting before then
    // would be refused.
    ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(socket); }));
  }

  // Every passdb line names the service qel-studentd, the same as the PAM file's name. Only
  // teacher is in the group admin, so pupil's correct password is still refused.
  void WritePamAndUsers() {
    const std::string passdb = m_strDir + "/passdb";
    QelTest::WriteFile(passdb,
                       "teacher:goodpass:qel-studentd\n"
                       "pupil:pupilpass:qel-studentd\n");
    QelTest::WriteFile(m_strDir + "/pam/qel-studentd",
                       std::string("auth required ") + kPamMatrix + " passdb=" + passdb + "\n" +
                           "account required " + kPamMatrix + " passdb=" + passdb + "\n");
    QelTest::WriteFile(m_strDir + "/passwd",
                       "root:x:0:0:root:/root:/bin/sh\n"
                       "nobody:x:65534:65534:nobody:/nonexistent:/bin/false\n"
                       "teacher:x:2000:2000:Teacher:/nonexistent:/bin/false\n"
                       "pupil:x:2001:2001:Pupil:/nonexistent:/bin/false\n");
    QelTest::WriteFile(m_strDir + "/group",
                       "root:x:0:\nnogroup:x:65534:\nadmin:x:3000:teacher\n"
                       "teacher:x:2000:\npupil:x:2001:\n");
  }

  // Runs the test client with commands, as the student (or as root); one line per command.
  std::vector<std::string> RunClient(const std::vector<std::string>& commands,
                                     bool asStudent = true) {
    // As the student, setpriv sets the real and effective uid and gid and drops the supplementary
    // groups. As root, the client runs directly. In both cases env passes the bus address.
    std::vector<std::string> argv;
    if (asStudent) {
      argv = {"setpriv", "--reuid=" + kStudentUid, "--regid=" + kStudentUid, "--clear-groups"};
    }
    argv.insert(argv.end(), {"env", "DBUS_SESSION_BUS_ADDRESS=" + m_strBusAddress, QEL_TEST_CLIENT});
    argv.insert(argv.end(), commands.begin(), commands.end());
    CommandResult r = QelTest::RunCommand(argv);
    // A nonzero exit fails the test, but the lines are still returned so the caller's checks
    // report what came back.
    EXPECT_EQ(0, r.status) << r.out << r.err;
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    // The client prints one line per command, so line i answers command i.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // A file the other user can read.
  std::string Shared(const std::string& name, const std::string& content) {
    // Reusing a name overwrites the same file, which is why the loop cases can share "usb.xml".
    const std::string path = m_strDir + "/" + name;
    QelTest::WriteFile(path, content);
    chmod(path.c_str(), 0644);
    return path;
  }

  std::string m_strDir;
  std::string m_strConfigDir;
  std::string m_strBusAddress;
  std::unique_ptr<QelTest::ChildProcess> m_pBus;
  StudentDaemonProcess m_Daemon;
};

// Each entry pairs a method with the file the daemon would write in its configuration folder and a
// builder for an accepted text.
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

// For example, Line("save", 0, 0) gives "save 0 0": the call returned 0 and the daemon answered
// result 0.
std::string Line(const std::string& command, int ret, int result) {
  return command + " " + std::to_string(ret) + " " + std::to_string(result);
}

TEST_F(StudentdSecurityTest, StudentIsRefusedEveryGuardedSetting) {
  for (const Guarded& g : kGuarded) {
    SCOPED_TRACE(g.method);
    auto lines = RunClient({"save", g.method, Shared("in.xml", g.xml())});
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(Line("save", 0, P::RESULT_NOT_AUTHORISED), lines[0]);
    // A refusal must also leave no file behind, not just return an error.
    EXPECT_FALSE(QelTest::FileExists(m_strConfigDir + g.file));
  }
}

// The first save has an empty name and is accepted. The second completes the same id and is
// accepted. Once complete, a different id is refused as locked, and the stored file keeps the
// second text.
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
  // The four commands give four lines. The second save goes through the handle that "newhandle"
  // opened, in the same process.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ(Line("verify", 0, 0), lines[0]);
  EXPECT_EQ(Line("save", 0, 0), lines[1]);
  EXPECT_EQ(Line("save", 0, 0), lines[3]);
  EXPECT_EQ(TabNavXml("Office"), QelTest::ReadFile(m_strConfigDir + LibQELData::LUMADECK));

  // A new process has a new bus connection, so the earlier verify does not carry over.
  lines = RunClient({"save", "SaveLocalTabNavPolicy", Shared("t2.xml", TabNavXml("Games"))});
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(Line("save", 0, P::RESULT_NOT_AUTHORISED), lines[0]);
}

// The cases are a wrong password, a non-administrator with a correct password, an unknown user,
// and empty fields. Each is refused, and the following save stays unauthorised.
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

// With kMaxFailures at 5, five wrong passwords are refused one by one. The sixth attempt, with the
// right password, is answered as too many attempts.
TEST_F(StudentdSecurityTest, FailedAttemptsAreLimitedPerUser) {
  std::vector<std::string> commands;
  for (int i = 0; i < kMaxFailures; ++i) commands.insert(commands.end(), {"verify", "teacher", "x"});
  commands.insert(commands.end(), {"verify", "teacher", "goodpass"});
  auto lines = RunClient(commands);
  ASSERT_EQ(static_cast<size_t>(kMaxFailures + 1), lines.size());
  for (int i = 0; i < kMaxFailures; ++i) {
    EXPECT_EQ(Line("verify", 0, P::RESULT_PASSWORD_REFUSED), lines[i]);
  }
  EXPECT_EQ(Line("verify", 0, P::RESULT_TOO_MANY_ATTEMPTS), lines.back());
  // A new process of the same user is still locked out; another user is not.
  EXPECT_EQ(Line("verify", 0, P::RESULT_TOO_MANY_ATTEMPTS),
            RunClient({"verify", "teacher", "goodpass"}).at(0));
  // The same teacher name checked from a root process succeeds, so the lockout follows the calling
  // user, not the name being checked.
  EXPECT_EQ(Line("verify", 0, 0), RunClient({"verify", "teacher", "goodpass"}, false).at(0));
}

// The control tool run as uid 65534 must exit nonzero, while the same command run as root
// succeeds.
TEST_F(StudentdSecurityTest, ControlInterfaceIsForRootOnly) {
  CommandResult r = QelTest::RunCommand(
      {"setpriv", "--reuid=" + kStudentUid, "--regid=" + kStudentUid, "--clear-groups", "env",
       "DBUS_SESSION_BUS_ADDRESS=" + m_strBusAddress, StudentDaemonProcess::ControlPath(), "lock",
       "on"});
  EXPECT_NE(0, r.status);
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_strBusAddress).status);
}

}  // namespace
}  // namespace StudentDaemonTest
