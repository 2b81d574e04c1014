// Turns a fresh TCP connection into a teacher link: the TLS handshake (TLS 1.2 or later; the
// student's side verifies the teacher's certificate against the school's authority and its name),
// then D-Bus authentication over the TLS stream, all within SETUP_TIMEOUT_SECONDS. The D-Bus
// connection comes back with message processing delayed, so the caller exports its object first
// and then calls g_dbus_connection_start_message_processing. Incoming messages are bounded in
// size (BoundedStream) and rate (a peer over the rate loses the link). The socket gets TCP
// keepalive, so a peer whose machine died is noticed without traffic of ours.
//
// Runs in the thread-default main context of the caller; done runs there exactly once, also
// when the caller's cancellable fires.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace TeacherLink {

struct LinkSide {
  bool teacher = false;
  GTlsCertificate* certificate = nullptr;  // teacher: its certificate with the key
  GTlsDatabase* authority = nullptr;        // student: the school's authority
  GSocketConnectable* identity = nullptr;   // student: the name the certificate must carry
  gsize maxIncoming = 0;
};

// On success connection and tls are set (the caller owns a reference to each) and error is
// null. On failure both are null and error says why: a G_TLS_ERROR for a refused certificate,
// G_IO_ERROR_TIMED_OUT when the deadline passed, G_IO_ERROR_CANCELLED when cancelled.
using LinkReady =
    std::function<void(GDBusConnection* connection, GIOStream* tls, const GError* error)>;

void SetUpLink(GSocketConnection* socket, const LinkSide& side, GCancellable* cancellable,
               LinkReady done);

// Ends a link: closes the D-Bus connection and then the TLS connection, without waiting.
void CloseLink(GDBusConnection* connection, GIOStream* tls);

}  // namespace TeacherLink
