// An input stream that lets D-Bus messages through only up to a size: it follows the text of the
// authentication phase and then each message's fixed header, and fails the read (so GDBus drops
// the link) as soon as a header announces more than the bound, before the body is read into
// memory. GDBus itself would accept up to 128 MiB from a peer.
#pragma once

#include <gio/gio.h>

namespace TeacherLink {

// Which line ends the peer's authentication text: the D-Bus server reads the client's lines up
// to "BEGIN"; the client reads the server's up to "OK <guid>".
enum class AuthRole { Server, Client };

// A stream over tls's input (pollable, so GDBus reads it without a thread of its own) and tls's
// output, for g_dbus_connection_new. It keeps tls alive; whoever ends the link closes tls.
GIOStream* NewBoundedStream(GIOStream* tls, gsize maxMessage, AuthRole role);

}  // namespace TeacherLink
