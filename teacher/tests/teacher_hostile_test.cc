// Peers that do not play by the rules: the link they hold is dropped, and the rest of the class
// goes on being served.
#include <gtest/gtest.h>

#include "teacher_fixture.h"
#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"

namespace TeacherTest {
namespace {

namespace L = TeacherLink;
using QelTest::WaitUntil;

class TeacherHostileTest : public TeacherFixture {
 protected:
  void SetUp() override {
    TeacherFixture::SetUp();
    ASSERT_TRUE(StartTeacher());
  }

  // A plain TCP connection with no TLS; EXPECT rather than ASSERT because the function returns a
  // value, so a failure yields null.
  GSocketConnection* Tcp() {
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* socket =
        g_socket_client_connect_to_host(client, "127.0.0.1", m_uPort, nullptr, nullptr);
    g_object_unref(client);
    EXPECT_NE(nullptr, socket);
    return socket;
  }

  // A TLS stream to the teacher, handshake done, for writing raw bytes.
  GIOStream* RawTls() {
    GSocketConnection* socket = Tcp();
    // Only the test authority is trusted, and the identity names the teacher the certificate must
    // match.
    GTlsDatabase* authority = g_tls_file_database_new((m_strCa + "/ca.pem").c_str(), nullptr);
    GSocketConnectable* identity = L::TeacherIdentity(m_strTeacher, m_uPort);
    GIOStream* tls = g_tls_client_connection_new(G_IO_STREAM(socket), identity, nullptr);
    g_tls_connection_set_database(G_TLS_CONNECTION(tls), authority);
    GError* error = nullptr;
    EXPECT_TRUE(g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(identity);
    g_object_unref(authority);
    // The TLS connection keeps its base stream, so the local references can be dropped.
    g_object_unref(socket);
    return tls;
  }

  // Whether the teacher closes stream within the timeout (a read ends or fails).
  static bool ClosedByTeacher(GIOStream* stream, QelTest::Millis timeout) {
    GInputStream* in = g_io_stream_get_input_stream(stream);
    // Milliseconds become microseconds: 5000 ms gives 5,000,000.
    const gint64 until = g_get_monotonic_time() + timeout.count() * 1000;
    char buffer[4096];
    while (g_get_monotonic_time() < until) {
      GError* error = nullptr;
      gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(in), buffer,
                                                           sizeof buffer, nullptr, &error);
      const bool wouldBlock = n < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_clear_error(&error);
      // End of stream, or any error other than would-block such as a reset, counts as closed; any
      // data read is discarded and polling goes on.
      if (n == 0 || (n < 0 && !wouldBlock)) {
        return true;
      }
      if (wouldBlock) {
        // A 20 ms pause between polls while nothing has arrived.
        g_usleep(20000);
      }
    }
    return false;
  }

  // A well-behaved student still joins and obeys.
  void ClassStillServed(const std::string& id) {
    auto student = NewStudent();
    // An empty string from Join means the student was admitted.
    ASSERT_EQ("", student->Join(id));
    // A lock through the console shows the teacher still takes commands and reaches the new
    // student.
    ConsoleResult locked = Console({"lock", "on", id});
    EXPECT_EQ(0, locked.status) << locked.err;
  }
};

TEST_F(TeacherHostileTest, OversizedMessageEndsTheLink) {
  auto hostile = NewStudent();
  ASSERT_EQ("", hostile->Join("S1"));
  GDBusMessage* big = g_dbus_message_new_method_call(nullptr, L::TEACHER_OBJECT_PATH,
                                                     L::TEACHER_INTERFACE, "ReportLockState");
  // A 64 KiB string as the body of a teacher call.
  g_dbus_message_set_body(big, g_variant_new("(s)", std::string(64 * 1024, 'x').c_str()));
  ASSERT_TRUE(g_dbus_connection_send_message(hostile->connection(), big,
                                             G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr));
  g_object_unref(big);
  EXPECT_TRUE(WaitUntil([&] { return hostile->closed(); }));
  // Empty output means no student is listed, so S1 was removed along with its link.
  EXPECT_EQ("", Console({"students"}).out);
  ClassStillServed("S2");
}

TEST_F(TeacherHostileTest, FloodEndsTheLink) {
  auto calm = NewStudent();
  ASSERT_EQ("", calm->Join("S1"));
  auto flood = NewStudent();
  ASSERT_EQ("", flood->Join("S2"));
  // Up to 2000 calls sent without waiting for replies, stopping early once the link has closed.
  for (int i = 0; i < 2000 && !flood->closed(); ++i) {
    g_dbus_connection_call(flood->connection(), nullptr, L::TEACHER_OBJECT_PATH,
                           L::TEACHER_INTERFACE, "ReportLockState", g_variant_new("(b)", TRUE),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }
  EXPECT_TRUE(WaitUntil([&] { return flood->closed(); }));
  // The calm student keeps its link and still obeys a lock.
  EXPECT_FALSE(calm->closed());
  EXPECT_EQ(0, Console({"lock", "on", "S1"}).status);
}

TEST_F(TeacherHostileTest, EndlessAuthenticationTextEndsTheLink) {
  GIOStream* tls = RawTls();
  // D-Bus authentication opens with one NUL byte; then comes an AUTH line of 8 KiB of 'A' with no
  // line end, so no complete line ever arrives.
  const std::string junk = std::string(1, '\0') + "AUTH " + std::string(8 * 1024, 'A');
  g_output_stream_write_all(g_io_stream_get_output_stream(tls), junk.data(), junk.size(), nullptr,
                            nullptr, nullptr);
  EXPECT_TRUE(ClosedByTeacher(tls, QelTest::Millis(5000)));
  g_object_unref(tls);
  ClassStillServed("S1");
}

TEST_F(TeacherHostileTest, HandshakesThatNeverFinishDoNotHoldTheClassUp) {
  // Silent connections, and some that speak no TLS at all.
  std::vector<GSocketConnection*> silent;
  // 30 connections that send nothing and 5 that send plain HTTP text; none completes a TLS
  // handshake, and all 35 stay open while the new student joins.
  for (int i = 0; i < 30; ++i) {
    silent.push_back(Tcp());
  }
  for (int i = 0; i < 5; ++i) {
    GSocketConnection* garbage = Tcp();
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(garbage)),
                              "GET / HTTP/1.0\r\n\r\n", 18, nullptr, nullptr, nullptr);
    silent.push_back(garbage);
  }
  ClassStillServed("S1");
  // The silent ones are let go once the set-up time has passed.
  EXPECT_TRUE(ClosedByTeacher(G_IO_STREAM(silent.front()),
                              QelTest::Millis((L::SETUP_TIMEOUT_SECONDS + 5) * 1000)));
  for (GSocketConnection* socket : silent) {
    g_object_unref(socket);
  }
}

TEST_F(TeacherHostileTest, NoHelloInTimeEndsTheLink) {
  auto mute = NewStudent();
  // Connect without Join, so no Hello is ever sent.
  ASSERT_EQ("", mute->Connect());
  // Anything but Hello is refused meanwhile.
  GError* error = nullptr;
  // Waits up to 5 s; a null reply means the call was refused.
  GVariant* reply = g_dbus_connection_call_sync(
      mute->connection(), nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE,
      "ReportLockState", g_variant_new("(b)", TRUE), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, &error);
  EXPECT_EQ(nullptr, reply);
  g_clear_error(&error);
  // The margin over the set-up time is five seconds.
  EXPECT_TRUE(WaitUntil([&] { return mute->closed(); },
                        QelTest::Millis((L::SETUP_TIMEOUT_SECONDS + 5) * 1000)));
}

}  // namespace
}  // namespace TeacherTest
