// The daemon under a hostile student: one that registers many callback paths and never reads,
// calls and never reads the answers, floods messages, or takes every registration. The bus is
// configured like the system bus, limits included; a well-behaved program of another student must
// still get its answers and its notifications.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "QELStudentProtocol.h"
#include "ipc_test_support.h"
#include "log_watch.h"
#include "other_user.h"
#include "raw_bus_client.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::StudentDaemonProcess;

// The user of the listener: a second student (an account the bus knows), next to the one who
// attacks.
constexpr const char* kOtherStudentUid = "1";

class StudentdHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-hostile");
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
    QelTest::MakeDirs(m_strDir + "/etc");
    ASSERT_TRUE(m_Bus.Start(m_strDir));
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strDir + "/etc/";
    config.busAddress = m_Bus.address();
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  void TearDown() override {
    for (auto& listener : m_Listeners) {
      listener->Kill(SIGTERM);
    }
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  // A well-behaved program of another student (or of uid) that prints every callback it gets
  // into listener.out (or file).
  void StartListener(const char* uid = kOtherStudentUid, const std::string& file = "listener.out") {
    std::string script = "exec";
    for (const std::string& arg : QelTest::AsOtherUser(
             uid, {"DBUS_SYSTEM_BUS_ADDRESS=" + m_Bus.address()},
             {StudentDaemonProcess::ControlPath(), "listen", "1000000"})) {
      gchar* quoted = g_shell_quote(arg.c_str());
      script += std::string(" ") + quoted;
      g_free(quoted);
    }
    script += " >'" + m_strDir + "/" + file + "'";
    m_Listeners.push_back(std::make_unique<QelTest::ChildProcess>(
        std::vector<std::string>{"sh", "-c", script}));
  }
  size_t ListenerLines(const std::string& start, const std::string& file = "listener.out") {
    const std::string out = QelTest::ReadFile(m_strDir + "/" + file);
    size_t count = 0;
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
      count += at == 0 || out[at - 1] == '\n';
    }
    return count;
  }
  bool ListenerGot(const std::string& line, const std::string& file = "listener.out") {
    return QelTest::WaitUntil([&] {
      return QelTest::ReadFile(m_strDir + "/" + file).find(line + "\n") != std::string::npos;
    });
  }
  std::string Clients() {
    return StudentDaemonProcess::Control({"clients"}, m_Bus.address()).out;
  }
  // The most the daemon's messages have taken in the bus at once, waiting to be read: the bus
  // stops reading from the daemon when they reach its 127 MiB limit.
  guint32 DaemonPeakWaiting() {
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        m_Bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus == nullptr) {
      return G_MAXUINT32;
    }
    guint32 peak = G_MAXUINT32;
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", P::STUDENT_BUS_NAME), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    GVariant* stats = nullptr;
    if (owner != nullptr) {
      const gchar* name = nullptr;
      g_variant_get(owner, "(&s)", &name);
      stats = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
          "org.freedesktop.DBus.Debug.Stats", "GetConnectionStats", g_variant_new("(s)", name),
          G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      g_variant_unref(owner);
    }
    if (stats != nullptr) {
      GVariant* dict = g_variant_get_child_value(stats, 0);
      if (!g_variant_lookup(dict, "PeakIncomingBytes", "u", &peak)) {
        peak = G_MAXUINT32;
      }
      g_variant_unref(dict);
      g_variant_unref(stats);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return peak;
  }

  std::string m_strDir;
  PrivateBus m_Bus;
  StudentDaemonProcess m_Daemon;
  std::vector<std::unique_ptr<QelTest::ChildProcess>> m_Listeners;
};

TEST_F(StudentdHostileTest, NonReadingClientDoesNotStopTheDaemon) {
  RawBusClient hostile;
  ASSERT_TRUE(hostile.Connect(m_Bus.address()));
  for (guint i = 0; i < P::MAX_REGISTRATIONS_PER_CALLER; ++i) {
    const std::string path = std::string(P::CLIENT_PATH_PREFIX) + "hostile" + std::to_string(i);
    ASSERT_TRUE(hostile.Send("Register", g_variant_new("(o)", path.c_str())));
  }
  StartListener();
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(P::MAX_REGISTRATIONS_PER_CALLER + 1,
                                                   QelTest::Millis(10000), m_Bus.address()));
  // Each post fans out to 32 paths of the client that never reads: 128 KB per post.
  for (int i = 0; i < 200; ++i) {
    const std::string text = std::to_string(i) + std::string(P::MAX_MESSAGE_BYTES - 8, 'x');
    ASSERT_TRUE(hostile.Send("PostMessage", g_variant_new("(is)", 0, text.c_str())));
  }

  // Another program still gets its answers, and the listener its lock notification.
  EXPECT_EQ((std::vector<std::string>{"post 0 0"}),
            RunTestClient(m_Bus.address(), {"post", "0", "Pinwell"}, false));
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_Bus.address()).status);
  EXPECT_TRUE(ListenerGot("NotifyLockStatusChanged 1"));
  // What waits in the bus for the client that does not read stays small.
  EXPECT_LT(DaemonPeakWaiting(), 4u * 1024 * 1024);
  EXPECT_NE(std::string::npos, Clients().find(P::CLIENT_PATH_PREFIX));
}

TEST_F(StudentdHostileTest, WellBehavedProgramKeepsItsNoticesUnderLoad) {
  StartListener();
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(1, QelTest::Millis(10000), m_Bus.address()));
  // 12 posts of 4 KB reach the listener, more than may wait in the bus for it at once.
  const std::string big(P::MAX_MESSAGE_BYTES - 8, 'x');
  EXPECT_EQ((std::vector<std::string>{"numbered 0 0"}),
            RunTestClient(m_Bus.address(), {"numbered", "12", "0", big}, true));
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_Bus.address()).status);
  EXPECT_TRUE(ListenerGot("NotifyLockStatusChanged 1"));
  // The library hands change notices over a few a second; every one comes, once.
  const auto all = [&] {
    for (int n = 1; n <= 12; ++n) {
      if (ListenerLines("OnMessage 0 " + big + " " + std::to_string(n) + "\n") != 1) {
        return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(QelTest::WaitUntil(all, QelTest::Millis(20000)));
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "off"}, m_Bus.address()).status);
  EXPECT_TRUE(ListenerGot("NotifyLockStatusChanged 0"));
  EXPECT_NE(std::string::npos, Clients().find(P::CLIENT_PATH_PREFIX));
  // Nothing the daemon sent was refused by the system bus's policy.
  EXPECT_EQ(std::string::npos, m_Bus.Log().find("Rejected send message")) << m_Bus.Log();
}

TEST_F(StudentdHostileTest, AnswersNobodyReadsDoNotStallTheDaemon) {
  auto flood = StartTestClient(m_Bus.address(), {"unread-flood", "16", "10"}, true,
                               m_strDir + "/flood.out");
  // Another program of the same student asks the whole time; every call is answered.
  const std::vector<std::string> lines =
      RunTestClient(m_Bus.address(), {"lock-status", "6"}, true);
  ASSERT_EQ(2u, lines.size());
  int calls = 0;
  int unanswered = -1;
  ASSERT_EQ(2, std::sscanf(lines[1].c_str(), "lock-status %d %d", &calls, &unanswered));
  EXPECT_GT(calls, 0);
  EXPECT_EQ(0, unanswered) << lines[0];
  EXPECT_TRUE(flood->Wait(QelTest::Millis(60000)));
  EXPECT_NE(std::string::npos, QelTest::ReadFile(m_strDir + "/flood.out").find("unread-flood "));
  EXPECT_LT(DaemonPeakWaiting(), 16u * 1024 * 1024);
  EXPECT_EQ((std::vector<std::string>{"post 0 0"}),
            RunTestClient(m_Bus.address(), {"post", "0", "Pinwell"}, false));
}

// Each of a student's teacher connections is a balloon in the student's own session; in another
// user's session only the first within a few seconds is.
TEST_F(StudentdHostileTest, OneUsersTeacherAttemptsRarelyReachOtherUsers) {
  StartListener(kStudentUid, "own.out");
  StartListener(kOtherStudentUid, "other.out");
  ASSERT_TRUE(StudentDaemonProcess::WaitForClients(2, QelTest::Millis(10000), m_Bus.address()));
  EXPECT_EQ((std::vector<std::string>{"connects 0 0"}),
            RunTestClient(m_Bus.address(), {"connects", "5", "<b>Eve</b>"}, true));
  const std::string notice = "NotifyTeacherStatusChanged <b>Eve</b> 9";  // an unknown name
  EXPECT_TRUE(QelTest::WaitUntil([&] { return ListenerLines(notice, "own.out") == 5; }));
  // Every notice sent before the lock notice has arrived once the lock notice has.
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_Bus.address()).status);
  ASSERT_TRUE(ListenerGot("NotifyLockStatusChanged 1", "other.out"));
  EXPECT_EQ(1u, ListenerLines(notice, "other.out"));
}

TEST_F(StudentdHostileTest, OneUserCannotTakeEveryRegistration) {
  QelTest::LogWatch log("qel-studentd");
  const std::string release = m_strDir + "/release";
  auto student = StartTestClient(m_Bus.address(),
                                 {"register",
                                  std::to_string(P::MAX_REGISTERED_CALLERS_PER_USER + 8), "hold",
                                  release},
                                 true, m_strDir + "/student.out");
  const auto answered = [&] {
    return QelTest::ReadFile(m_strDir + "/student.out").find('\n') != std::string::npos;
  };
  // A client that could not start ends the wait at once.
  ASSERT_TRUE(QelTest::WaitUntil([&] { return answered() || !student->Running(); },
                                 QelTest::Millis(120000)));
  ASSERT_TRUE(answered()) << "the student's client ended without an answer, status "
                          << student->status();
  const std::string studentLine = QelTest::ReadFile(m_strDir + "/student.out");
  // The student was stopped at the user's quota, well before the daemon's total.
  EXPECT_EQ("register " + std::to_string(P::MAX_REGISTERED_CALLERS_PER_USER) + " " +
                std::to_string(P::RESULT_LIMIT_REACHED) + "\n",
            studentLine);
  // The administrator reads the refusal in the daemon's log.
  EXPECT_TRUE(log.HasLine("refused Register", 2)) << log.Written();
  // Root's program still registers, and so does another process while the student holds on.
  EXPECT_EQ((std::vector<std::string>{"register 1 0"}),
            RunTestClient(m_Bus.address(), {"register", "1"}, false));
  QelTest::WriteFile(release, "");
  EXPECT_TRUE(student->Wait(QelTest::Millis(60000)));
}

TEST_F(StudentdHostileTest, MessagesOfOneUserAreRateLimited) {
  auto lines = RunTestClient(m_Bus.address(), {"posts", "300", "0", "Pinwell"}, true);
  ASSERT_EQ(1u, lines.size());
  int refused = -1;
  int lastRefusal = -1;
  ASSERT_EQ(2, std::sscanf(lines[0].c_str(), "posts %d %d", &refused, &lastRefusal));
  EXPECT_GT(refused, 0);
  EXPECT_EQ(P::RESULT_LIMIT_REACHED, lastRefusal);
  // Another user is not held back by the student's quota.
  EXPECT_EQ((std::vector<std::string>{"post 0 0"}),
            RunTestClient(m_Bus.address(), {"post", "0", "Looksmith"}, false));
}

}  // namespace
}  // namespace StudentDaemonTest
