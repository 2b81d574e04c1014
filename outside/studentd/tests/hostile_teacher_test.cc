// A teacher that does not play by the rules, with a real certificate of the school: the
// daemon drops its link for oversized or too many messages and keeps answering the programs on
// the machine meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "IPCStudentAPI.h"
#include "LibQELDataCommon.h"
#include "LinkSetup.h"
#include "TeacherLinkProtocol.h"
#include "teacher_linked_daemon.h"

namespace StudentDaemonTest {
namespace {

namespace L = TeacherLink;
using QelTest::WaitUntil;

// The teacher's side of the link in the test: accepts one student, answers its Hello, and then
// does what the test asks.
class HostileTeacher {
 public:
  // The certificate and key come from certDir. The system picks a free port on every interface,
  // which port() reports. The parsed TEACHER_INTROSPECTION supplies the interface registered once
  // a student's link is up.
  explicit HostileTeacher(const std::string& certDir) {
    m_pCertificate = g_tls_certificate_new_from_files((certDir + "/Ms Rowan.pem").c_str(),
                                                      (certDir + "/Ms Rowan.key").c_str(),
                                                      nullptr);
    m_pService = g_socket_service_new();
    m_uPort = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(m_pService), nullptr,
                                                  nullptr);
    g_signal_connect(m_pService, "incoming", G_CALLBACK(IncomingStatic), this);
    m_pIntrospection = g_dbus_node_info_new_for_xml(L::TEACHER_INTROSPECTION, nullptr);
  }
  // Stops and closes the listener first so no new student can arrive. Then it disconnects the
  // handlers carrying this pointer so no callback reaches a destroyed object. The link, connection
  // and TLS stream are torn down only when a link was ever set up.
  ~HostileTeacher() {
    g_socket_service_stop(m_pService);
    g_socket_listener_close(G_SOCKET_LISTENER(m_pService));
    g_signal_handlers_disconnect_by_data(m_pService, this);
    g_object_unref(m_pService);
    if (m_pConnection != nullptr) {
      g_signal_handlers_disconnect_by_data(m_pConnection, this);
      L::CloseLink(m_pConnection, m_pTls);
      g_object_unref(m_pConnection);
      g_object_unref(m_pTls);
    }
    g_dbus_node_info_unref(m_pIntrospection);
    g_object_unref(m_pCertificate);
  }

  guint16 port() const { return m_uPort; }
  bool greeted() const { return m_bGreeted; }
  bool closed() const { return m_bClosed; }
  GDBusConnection* connection() const { return m_pConnection; }

 private:
  // Runs for each accepted socket. It sets up the teacher's side of the link with the school
  // certificate, accepting incoming messages up to MAX_MESSAGE_TO_TEACHER. A failed setup leaves
  // the peer with no connection. Returning TRUE claims the socket for this handler.
  static gboolean IncomingStatic(GSocketService*, GSocketConnection* socket, GObject*,
                                 gpointer data) {
    auto* self = static_cast<HostileTeacher*>(data);
    L::LinkSide side;
    side.teacher = true;
    side.certificate = self->m_pCertificate;
    side.maxIncoming = L::MAX_MESSAGE_TO_TEACHER;
    L::SetUpLink(socket, side, nullptr,
                 [self](GDBusConnection* connection, GIOStream* tls, const GError*) {
                   if (connection == nullptr) {
                     return;
                   }
                   self->m_pConnection = connection;
                   self->m_pTls = tls;
                   // Static because the registration keeps pointing at it after this lambda
                   // returns. Only the method-call slot is set, so every call reaches CallStatic.
                   static const GDBusInterfaceVTable vtable = {CallStatic, nullptr, nullptr, {}};
                   g_dbus_connection_register_object(connection, L::TEACHER_OBJECT_PATH,
                                                     self->m_pIntrospection->interfaces[0],
                                                     &vtable, self, nullptr, nullptr);
                   // The tests poll this flag to learn that the daemon dropped the link.
                   g_signal_connect(connection, "closed",
                                    G_CALLBACK(+[](GDBusConnection*, gboolean, GError*,
                                                   gpointer s) {
                                      static_cast<HostileTeacher*>(s)->m_bClosed = true;
                                    }),
                                    self);
                   // Started only after the object and the closed handler are in place, so the
                   // student's Hello finds the teacher object registered.
                   g_dbus_connection_start_message_processing(connection);
                 });
    return TRUE;
  }
  // Answers every method with an empty reply; only Hello also marks the peer as greeted.
  static void CallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                         gpointer data) {
    if (g_strcmp0(method, "Hello") == 0) {
      static_cast<HostileTeacher*>(data)->m_bGreeted = true;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GTlsCertificate* m_pCertificate;
  GSocketService* m_pService;
  GDBusNodeInfo* m_pIntrospection;
  guint16 m_uPort = 0;
  // Stays null until a link is set up; the destructor checks it before closing anything.
  GDBusConnection* m_pConnection = nullptr;
  GIOStream* m_pTls = nullptr;
  bool m_bGreeted = false;
  bool m_bClosed = false;
};

class HostileTeacherTest : public TeacherLinkedDaemon {
 protected:
  void SetUp() override {
    TeacherLinkedDaemon::SetUp();
    // An ASSERT inside the base SetUp returns only from that function, so a fatal failure there
    // has to stop this one too.
    ASSERT_FALSE(HasFatalFailure());
    // The peer answers with Ms Rowan's certificate, in place of her service.
    m_pTeacherPeer = std::make_unique<HostileTeacher>(m_strCa);
    m_strTeacher = "Ms Rowan";
    ListTeacher("127.0.0.1:" + std::to_string(m_pTeacherPeer->port()));
    ASSERT_EQ(0, m_pApi->ConnectTeacher("Ms Rowan"));
    ASSERT_TRUE(WaitUntil([&] { return m_pTeacherPeer->greeted(); }));
  }
  void TearDown() override {
    // The daemon stops first; the peer's destructor then closes whatever link is left on its side.
    TeacherLinkedDaemon::TearDown();
    m_pTeacherPeer.reset();
  }

  // Asks the daemon for the lock state until `until` holds: every answer must come (a daemon stuck
  // on the teacher's messages would fail the call). The slowest answer is a figure for the log,
  // not a limit: speed is the benchmarks' and scripts/hostile-bus's to measure.
  void ProgramsAreAnsweredUntil(const std::function<bool()>& until) {
    // Each poll of WaitUntil makes one GetLockStatus call and times it in milliseconds. until() is
    // checked after the call, so at least one call is always made. The caller checks the outcome
    // itself afterwards.
    double worst = 0;
    WaitUntil([&] {
      const auto start = std::chrono::steady_clock::now();
      bool locked = false;
      EXPECT_EQ(0, m_pApi->GetLockStatus(locked));
      worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
      return until();
    });
    RecordProperty("worst_answer_ms", std::to_string(worst));
  }

  std::unique_ptr<HostileTeacher> m_pTeacherPeer;
};

TEST_F(HostileTeacherTest, OversizedMessageEndsTheLink) {
  // The body alone is MAX_MESSAGE_TO_STUDENT + 1 bytes of 'x', so with its header the message
  // exceeds the student's limit by more than one byte. It is sent without waiting for any reply.
  GDBusMessage* big = g_dbus_message_new_method_call(nullptr, L::STUDENT_OBJECT_PATH,
                                                     L::STUDENT_INTERFACE, "SetTabNavPolicy");
  g_dbus_message_set_body(
      big, g_variant_new("(s)", std::string(L::MAX_MESSAGE_TO_STUDENT + 1, 'x').c_str()));
  ASSERT_TRUE(g_dbus_connection_send_message(m_pTeacherPeer->connection(), big,
                                             G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr));
  g_object_unref(big);
  ProgramsAreAnsweredUntil([&] { return m_pTeacherPeer->closed(); });
  EXPECT_TRUE(m_pTeacherPeer->closed());
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,3)"));
}

TEST_F(HostileTeacherTest, FloodEndsTheLinkAndTheLockWithIt) {
  // Queues 5000 SetLock calls without callbacks, alternating true and false (i = 0 locks, i = 1
  // unlocks, …). The daemon drops the link during the flood, and the test expects the lock to be
  // released with it.
  for (int i = 0; i < 5000; ++i) {
    g_dbus_connection_call(m_pTeacherPeer->connection(), nullptr, L::STUDENT_OBJECT_PATH,
                           L::STUDENT_INTERFACE, "SetLock", g_variant_new("(b)", i % 2 == 0),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  ProgramsAreAnsweredUntil([&] { return m_pTeacherPeer->closed(); });
  EXPECT_TRUE(m_pTeacherPeer->closed());
  EXPECT_TRUE(Seen("NotifyTeacherStatusChanged(Ms Rowan,3)"));
  // Starts true so a call that leaves the value untouched cannot pass as unlocked.
  bool locked = true;
  ASSERT_EQ(0, m_pApi->GetLockStatus(locked));
  EXPECT_FALSE(locked);
}

TEST_F(HostileTeacherTest, MalformedRequestsAreRefusedWithoutHarm) {
  struct Row {
    const char* method;
    GVariant* params;
  };
  // Each row must be refused. SetLock gets the wrong argument type. One text is a byte over
  // MAX_TEXT_BYTES and one is empty. A schedule carries a DOCTYPE entity. RunShell is called as
  // well.
  const Row rows[] = {
      {"SetLock", g_variant_new("(s)", "yes")},
      {"ShowMessage", g_variant_new("(s)", std::string(L::MAX_TEXT_BYTES + 1, 'x').c_str())},
      {"ShowMessage", g_variant_new("(s)", "")},
      {"SetSchedulePolicy", g_variant_new("(s)", "<!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>")},
      {"RunShell", g_variant_new("(s)", "/bin/sh")},
  };
  // Read before the calls so any write by a refused request shows up as a difference.
  const std::string schedule = QelTest::ReadFile(m_strConfigDir + LibQELData::LOCK_SCHEDULE);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    GError* error = nullptr;
    // The 5-second timeout turns a daemon that never answers into a null reply too. The refusals
    // must leave the link open.
    GVariant* reply = g_dbus_connection_call_sync(
        m_pTeacherPeer->connection(), nullptr, L::STUDENT_OBJECT_PATH, L::STUDENT_INTERFACE,
        row.method, row.params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    EXPECT_EQ(nullptr, reply);
    g_clear_error(&error);
  }
  EXPECT_EQ(schedule, QelTest::ReadFile(m_strConfigDir + LibQELData::LOCK_SCHEDULE));
  EXPECT_FALSE(m_pTeacherPeer->closed());
  bool locked = true;
  ASSERT_EQ(0, m_pApi->GetLockStatus(locked));
  EXPECT_FALSE(locked);
}

}  // namespace
}  // namespace StudentDaemonTest
