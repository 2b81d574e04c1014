// The daemon under a hostile client: one that registers many callback paths and never reads,
// floods messages, or takes every registration. The bus here has a small queue for every
// connection, so what would take minutes on a real bus shows at once; a well-behaved program
// must still get its answers and its notifications.
#include <sys/stat.h>

#include "IpcTestSupport.h"
#include "QELStudentProtocol.h"
#include "RawBusClient.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::StudentDaemonProcess;

// A connection may have 1 MB of messages on their way (the real system bus: 127 MB).
constexpr const char* kSmallBusQueues =
    "<limit name=\"max_incoming_bytes\">1000000</limit>"
    "<limit name=\"max_outgoing_bytes\">1000000</limit>"
    "<limit name=\"max_connections_per_user\">4096</limit>"
    "<limit name=\"max_completed_connections\">4096</limit>";

class StudentdHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strDir = QelTest::MakeTempDir("studentd-hostile");
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));
    QelTest::MakeDirs(m_strDir + "/etc");
    ASSERT_TRUE(m_Bus.Start(m_strDir, kSmallBusQueues));
    QelTest::StudentDaemonConfig config;
    config.configDir = m_strDir + "/etc/";
    config.busAddress = m_Bus.address();
    ASSERT_TRUE(m_Daemon.Start(config));
  }

  void TearDown() override {
    if (m_pListener) m_pListener->Kill(SIGTERM);
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  // A well-behaved program that prints every callback it gets into listener.out.
  void StartListener() {
    const std::string script = "exec env DBUS_SESSION_BUS_ADDRESS='" + m_Bus.address() + "' '" +
                               StudentDaemonProcess::ControlPath() + "' listen 1000000 >'" +
                               m_strDir + "/listener.out'";
    m_pListener = std::make_unique<QelTest::ChildProcess>(
        std::vector<std::string>{"sh", "-c", script});
  }
  bool ListenerGot(const std::string& line) {
    return QelTest::WaitUntil([&] {
      return QelTest::ReadFile(m_strDir + "/listener.out").find(line + "\n") != std::string::npos;
    });
  }
  std::string Clients() {
    return StudentDaemonProcess::Control({"clients"}, m_Bus.address()).out;
  }

  std::string m_strDir;
  PrivateBus m_Bus;
  StudentDaemonProcess m_Daemon;
  std::unique_ptr<QelTest::ChildProcess> m_pListener;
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
  const std::string big(P::MAX_MESSAGE_BYTES, 'x');
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(hostile.Send("PostMessage", g_variant_new("(is)", 0, big.c_str())));
  }

  // Another program still gets its answers, and the listener its lock notification.
  EXPECT_EQ((std::vector<std::string>{"post 0 0"}),
            RunTestClient(m_Bus.address(), {"post", "0", "Pinwell"}, false));
  EXPECT_EQ(0, StudentDaemonProcess::Control({"lock", "on"}, m_Bus.address()).status);
  EXPECT_TRUE(ListenerGot("NotifyLockStatusChanged 1"));
  // The client that does not read loses its registrations; the listener keeps its own.
  EXPECT_TRUE(QelTest::WaitUntil(
      [&] { return Clients().find("hostile") == std::string::npos; }, QelTest::Millis(30000)));
  EXPECT_NE(std::string::npos, Clients().find(P::CLIENT_PATH_PREFIX));
}

TEST_F(StudentdHostileTest, OneUserCannotTakeEveryRegistration) {
  const std::string release = m_strDir + "/release";
  auto student = StartTestClient(m_Bus.address(),
                                 {"register", std::to_string(P::MAX_REGISTERED_CALLERS + 8),
                                  "hold", release},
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
  // The student was stopped well before the daemon's total, with the limit's answer.
  EXPECT_EQ(std::to_string(P::RESULT_LIMIT_REACHED) + "\n",
            studentLine.substr(studentLine.rfind(' ') + 1));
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
