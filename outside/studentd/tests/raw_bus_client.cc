/*
 * Speaks the bus protocol by hand over a Unix socket. Connect does the SASL EXTERNAL handshake and
 * sends Hello; Send and Call then serialise method calls with GDBusMessage and push the bytes out
 * through WriteAll. After the handshake's OK line nothing is ever read. m_serial is incremented
 * before every message, Hello included, so the first serial is 1 and each one is new.
 */
#include "raw_bus_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "QELStudentProtocol.h"

namespace StudentDaemonTest {

namespace P = QELStudentProtocol;

RawBusClient::~RawBusClient() { Close(); }

// Safe to call twice: m_fd is -1 after the first call, and the destructor calls it again.
void RawBusClient::Close() {
  if (m_fd >= 0) {
    close(m_fd);
  }
  m_fd = -1;
}

bool RawBusClient::WriteAll(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // write may take only part of the buffer, so the loop moves on by n bytes. A return of 0 or
    // -1, interrupted writes included, ends it with false.
    ssize_t n = write(m_fd, p, size);
    if (n <= 0) {
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool RawBusClient::Connect(const std::string& address) {
  const std::string prefix = "unix:path=";
  // Only "unix:path=" addresses are accepted. The rest of the address is taken as the socket path.
  if (address.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // Copies at most sizeof(sun_path)-1 bytes; the zeroed sockaddr keeps the terminator.
  std::strncpy(sa.sun_path, address.c_str() + prefix.size(), sizeof(sa.sun_path) - 1);
  // A failed socket() is caught here, after the copy; m_fd then stays -1. After a failed connect
  // the descriptor stays open until Close.
  if (m_fd < 0 || connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
    return false;
  }
  // SASL EXTERNAL with our user id in hex-encoded decimal, as every client does.
  std::string uid = std::to_string(getuid());
  std::string hex;
  for (char c : uid) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(c));
    hex += pair;
  }
  // The protocol requires one NUL byte before the first AUTH line.
  const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
  if (!WriteAll(auth.data(), auth.size())) {
    return false;
  }
  char answer[256];
  // One read only; just the first two bytes are compared, so the answer needs no terminator.
  ssize_t n = read(m_fd, answer, sizeof(answer) - 1);
  if (n < 2 || std::strncmp(answer, "OK", 2) != 0) {
    return false;
  }
  if (!WriteAll("BEGIN\r\n", 7)) {
    return false;
  }
  // Hello is the first message a client must send on a bus; its reply, the unique name, is never
  // read.
  GDBusMessage* hello = g_dbus_message_new_method_call(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello");
  g_dbus_message_set_serial(hello, ++m_serial);
  gsize size = 0;
  guchar* blob = g_dbus_message_to_blob(hello, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
  g_object_unref(hello);
  bool ok = blob != nullptr && WriteAll(blob, size);
  g_free(blob);
  return ok;
}

bool RawBusClient::Send(const char* method, GVariant* params) {
  return Write(P::STUDENT_INTERFACE, method, params, false);
}

bool RawBusClient::Call(const char* iface, const char* method) {
  return Write(iface, method, nullptr, true);
}

bool RawBusClient::Write(const char* iface, const char* method, GVariant* params,
                         bool expectReply) {
  if (m_fd < 0) {
    if (params != nullptr) {
      // The params are consumed even on failure: sinking and unreffing frees a floating reference.
      g_variant_unref(g_variant_ref_sink(params));
    }
    return false;
  }
  GDBusMessage* call = g_dbus_message_new_method_call(P::STUDENT_BUS_NAME, P::STUDENT_OBJECT_PATH,
                                                      iface, method);
  if (params != nullptr) {
    g_dbus_message_set_body(call, params);
  }
  if (!expectReply) {
    // Send sets no-reply-expected, so the daemon sends nothing back. Call leaves it unset, so an
    // answer is queued unread.
    g_dbus_message_set_flags(call, G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
  }
  g_dbus_message_set_serial(call, ++m_serial);
  gsize size = 0;
  guchar* blob = g_dbus_message_to_blob(call, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
  g_object_unref(call);
  bool ok = blob != nullptr && WriteAll(blob, size);
  g_free(blob);
  return ok;
}

}  // namespace StudentDaemonTest
