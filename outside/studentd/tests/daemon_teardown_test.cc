// Work the daemon has left for later when it ends or when its caller goes: password checks still
// in PAM, answers delayed after a wrong password, checks that wait because their user failed
// before, and the teacher link's closing. PAM is pam_matrix in the daemon's own configuration
// folder, with a gate (pam_exec) that holds the teacher's checks until the test opens it; the
// users and the group "admin" come from nss_wrapper, preloaded into the daemon only.
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "IPCStudentAPI.h"
#include "QELStudentProtocol.h"
#include "daemon_pam.h"
#include "ipc_test_support.h"
#include "log_watch.h"
#include "other_user.h"
#include "teacher_linked_daemon.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::StudentDaemonProcess;
using QelTest::WaitUntil;

// The unique bus names the process pid holds on the bus at address.
std::set<std::string> BusNamesOf(const std::string& address, pid_t pid) {
  std::set<std::string> names;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) {
    ADD_FAILURE() << "no connection to " << address;
    return names;
  }
  auto call = [bus](const char* method, GVariant* args, const char* type) {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, args,
                                       G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 5000,
                                       nullptr, nullptr);
  };
  GVariant* listed = call("ListNames", nullptr, "(as)");
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  if (listed != nullptr) {
    g_variant_get(listed, "(as)", &iter);
    while (g_variant_iter_next(iter, "&s", &name)) {
      GVariant* owner =
          name[0] == ':' ? call("GetConnectionUnixProcessID", g_variant_new("(s)", name), "(u)")
                         : nullptr;
      guint32 ownerPid = 0;
      if (owner != nullptr) {
        g_variant_get(owner, "(u)", &ownerPid);
        g_variant_unref(owner);
      }
      if (owner != nullptr && static_cast<pid_t>(ownerPid) == pid) {
        names.insert(name);
      }
    }
    g_variant_iter_free(iter);
    g_variant_unref(listed);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return names;
}

// The lines the process pid wrote at level.
std::vector<std::string> LinesOf(const std::string& log, pid_t pid, int level) {
  std::vector<std::string> lines;
  const std::string fields = "pid=" + std::to_string(pid) + " ";
  const std::string levelField = "level=" + std::to_string(level) + " ";
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(fields) != std::string::npos && line.find(levelField) != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

class DaemonTeardownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-later");
    // The student's clients must reach the bus socket and the files handed to them.
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
    QelTest::MakeDirs(m_strDir + "/etc");
    ASSERT_TRUE(m_Bus.Start(m_strDir));
    WriteMachineUsers(m_strDir, {{"teacher", "goodpass", 2000, true}});
    // Only the teacher's checks wait at the gate; one also ends when the daemon has gone.
    WriteDaemonPam(m_strDir, "[ \"$PAM_USER\" = teacher ] || exit 0\ntouch '" + Started() +
                                 "'\nwhile [ ! -e '" + Gate() +
                                 "' ] && kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n");
  }

  void TearDown() override {
    QelTest::WriteFile(Gate(), "");
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  // The daemon on the test's bus with the test's PAM and users, more options and the delay of
  // the answer after a wrong password. GLib's warnings end it, as a crash would.
  void StartDaemon(const std::vector<std::string>& options, int failDelayMs) {
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strDir + "/etc/";
    config.busAddress = m_Bus.address();
    config.failDelayMs = failDelayMs;
    config.extraArgs = {"--pam-config-dir", m_strDir + "/pam", "--security-log", SecurityLog()};
    config.extraArgs.insert(config.extraArgs.end(), options.begin(), options.end());
    config.env = QelTest::NssWrapperEnv(m_strDir);
    config.env["G_DEBUG"] = "fatal-warnings";
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  // A test client in the background, as the student or as root.
  std::unique_ptr<QelTest::ChildProcess> Client(const std::vector<std::string>& commands,
                                                bool asStudent, const std::string& name) {
    return StartTestClient(m_Bus.address(), commands, asStudent, m_strDir + "/" + name + ".out");
  }

  bool SecurityLogHas(const std::string& text) const {
    return QelTest::ReadFile(SecurityLog()).find(text) != std::string::npos;
  }

  std::string Started() const { return m_strDir + "/pam-started"; }
  std::string Gate() const { return m_strDir + "/pam-gate"; }
  std::string SecurityLog() const { return m_strDir + "/security.log"; }

  std::string m_strDir;
  PrivateBus m_Bus;
  StudentDaemonProcess m_Daemon;
};

// SIGTERM while a check is in PAM, a wrong password's answer is delayed and a slowed user's
// check waits: the daemon ends at once, cleanly, and writes no failure on its way out.
TEST_F(DaemonTeardownTest, PendingChecksAndTimersEndWithTheDaemon) {
  // One failure slows the user's further checks; the waits outlast the test.
  StartDaemon({"--max-failures", "1", "--slow-seconds", "60"}, 60000);
  // Work that ran before the end: a teacher attempt ends after its answer.
  EXPECT_EQ((std::vector<std::string>{"connects 0 0"}),
            RunTestClient(m_Bus.address(), {"connects", "1", "Nobody"}, false));

  auto refused = Client({"verify", "ghost", "guess"}, true, "refused");
  ASSERT_TRUE(WaitUntil([&] { return SecurityLogHas("password check of ghost from"); }));
  auto slowed = Client({"verify", "teacher", "goodpass"}, true, "slowed");
  ASSERT_TRUE(WaitUntil([&] { return SecurityLogHas("waits 60 s"); }));
  auto inPam = Client({"verify", "teacher", "goodpass"}, false, "in-pam");
  ASSERT_TRUE(WaitUntil([&] { return QelTest::FileExists(Started()); }));

  const QelTest::LogWatch log("qel-studentd");
  const pid_t daemon = m_Daemon.pid();
  ASSERT_TRUE(m_Daemon.Stop());
  EXPECT_EQ(0, m_Daemon.ExitCode());
  EXPECT_EQ(std::vector<std::string>{}, LinesOf(log.Written(), daemon, 2));
  // Their calls went unanswered with the daemon; the bus tells them so.
  for (auto* client : {refused.get(), slowed.get(), inPam.get()}) {
    EXPECT_TRUE(client->Wait());
  }
}

// The administrator's password accepted after the program that gave it left the bus authorises
// nothing: the security log says so, and no program is let in on it.
TEST_F(DaemonTeardownTest, AuthorisationAfterTheCallerLeftIsDropped) {
  StartDaemon({}, 50);
  auto leaving = Client({"verify", "teacher", "goodpass"}, true, "leaving");
  ASSERT_TRUE(WaitUntil([&] { return QelTest::FileExists(Started()); }));
  const std::set<std::string> names = BusNamesOf(m_Bus.address(), leaving->pid());
  ASSERT_FALSE(names.empty());
  leaving->Kill(SIGKILL);
  ASSERT_TRUE(leaving->Wait());
  ASSERT_TRUE(WaitUntil([&] { return BusNamesOf(m_Bus.address(), leaving->pid()).empty(); }));
  // The bus has told the daemon; a call made now reaches it after that news.
  ASSERT_EQ(0, StudentDaemonProcess::Control({"clients"}, m_Bus.address()).status);

  QelTest::WriteFile(Gate(), "");
  ASSERT_TRUE(WaitUntil([&] { return SecurityLogHas("which has left the bus: not kept"); }))
      << QelTest::ReadFile(SecurityLog());
  bool named = false;
  for (const std::string& name : names) {
    named = named || SecurityLogHas("administrator teacher authenticated on " + name + " ");
  }
  EXPECT_TRUE(named) << QelTest::ReadFile(SecurityLog());

  // Not the user's next program either.
  const std::string xml = m_strDir + "/usb.xml";
  QelTest::WriteFile(xml, SystemSettingXml(0));
  chmod(xml.c_str(), 0644);
  EXPECT_EQ((std::vector<std::string>{"save 0 " + std::to_string(P::RESULT_NOT_AUTHORISED)}),
            RunTestClient(m_Bus.address(), {"save", "HardWareControl", xml}, true));
}

// The student's daemon linked to the real teacher service over loopback.
using DaemonTeardownRelinkTest = TeacherLinkedDaemon;

// The teacher ends the link and the program asks for it again at once: the new link is not taken
// for the old one, and its own end is heard too.
TEST_F(DaemonTeardownRelinkTest, NewLinkRightAfterTheTeacherEndedOneStays) {
  ASSERT_TRUE(StartTeacher());
  ListTeacher(TeacherAddress());
  ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
  ASSERT_TRUE(Seen("ConnectTeacherCallBack(Ms Rowan,2)"));

  m_Recorder.Clear();
  ASSERT_EQ(0, Console({"end"}).status);
  ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
  ASSERT_TRUE(Seen("ConnectTeacherCallBack(Ms Rowan,2)"));
  // Spoken over the new link: it is up, and it is the one the daemon keeps.
  ASSERT_EQ(0, Console({"lock", "on"}).status);
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(1)"));
  EXPECT_TRUE(WaitUntil([&] { return Console({"students"}).out.find("S1\t") == 0; }));
  for (const CallbackEvent& e : m_Recorder.Events()) {
    EXPECT_NE("NotifyTeacherStatusChanged(Ms Rowan,3)", e.text);
  }

  m_Recorder.Clear();
  ASSERT_EQ(0, Console({"end"}).status);
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,6)"));
  EXPECT_TRUE(Seen("NotifyLockStatusChanged(0)"));
  std::string teacher;
  int status = -1;
  ASSERT_EQ(0, m_pApi->GetConnectedTeacher(teacher, status));
  EXPECT_NE(IPCAPI::CONNECTION_CONNECTED, status);
}

}  // namespace
}  // namespace StudentDaemonTest
