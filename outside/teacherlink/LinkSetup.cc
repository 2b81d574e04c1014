/*
 * Turns a connected socket into a D-Bus link for either side. SetUpLink sets keepalive, wraps the
 * socket in TLS and starts the handshake. HandshakeReadyStatic then requires TLS 1.2 or 1.3, and
 * StartDBus builds a GDBus connection over a bounded stream. A Setup record carries state through
 * these callbacks; each path ends in one Finish, which calls done once and deletes the record. A
 * single own cancellable covers every step, cancelled by the caller's cancellable or the deadline.
 */
#include "LinkSetup.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstring>
#include <string>

#include "BoundedStream.h"
#include "TeacherLinkProtocol.h"

namespace TeacherLink {
namespace {

struct Setup {
  LinkSide side;
  LinkReady done;
  GIOStream* tls = nullptr;
  GCancellable* own = nullptr;      // cancelled by the caller's cancellable or the deadline
  GCancellable* caller = nullptr;
  gulong callerHandler = 0;
  // Timeout source id, 0 once it has fired; the destructor otherwise removes it so it cannot fire
  // on a freed Setup.
  guint deadline = 0;
  // Set by the deadline so that Finish can tell its cancellation apart from the caller's.
  bool timedOut = false;

  ~Setup() {
    if (deadline != 0) {
      g_source_remove(deadline);
    }
    if (caller != nullptr) {
      // Disconnects before dropping the reference, so the caller's cancellable stops pointing at
      // own.
      g_cancellable_disconnect(caller, callerHandler);
      g_object_unref(caller);
    }
    if (tls != nullptr) {
      g_object_unref(tls);
    }
    g_object_unref(own);
  }
};

// A token bucket per link, kept by the connection's filter (GDBus's worker thread).
struct RateLimit {
  // Starts full, so a new link may send MESSAGE_BURST messages at once.
  double tokens = MESSAGE_BURST;
  gint64 updated = g_get_monotonic_time();
  // Set once the link is closing for exceeding the rate; every later incoming message is dropped.
  bool closing = false;
};

GDBusMessage* RateFilterStatic(GDBusConnection* connection, GDBusMessage* message,
                               gboolean incoming, gpointer data) {
  auto* rate = static_cast<RateLimit*>(data);
  // Outgoing messages pass untouched; only incoming ones spend tokens.
  if (!incoming || rate == nullptr) {
    return message;
  }
  const gint64 now = g_get_monotonic_time();
  // Refills at MESSAGES_PER_SECOND per second of monotonic time, which counts microseconds (hence
  // 1e6), capped at MESSAGE_BURST; half a second at rate r adds r/2 tokens.
  rate->tokens = MIN(double(MESSAGE_BURST),
                     rate->tokens + double(now - rate->updated) * MESSAGES_PER_SECOND / 1e6);
  rate->updated = now;
  if (rate->tokens >= 1.0 && !rate->closing) {
    rate->tokens -= 1.0;
    return message;
  }
  if (!rate->closing) {
    rate->closing = true;
    // A peer over the rate loses the whole link, not just the message; the close runs
    // asynchronously with no callback.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
  }
  // Returning nullptr drops the message, so the filter must release its reference.
  g_object_unref(message);
  return nullptr;
}

void DeleteRateStatic(gpointer data) { delete static_cast<RateLimit*>(data); }

void Finish(Setup* setup, GDBusConnection* connection, GError* error) {
  // A cancellation caused by the deadline is reported as G_IO_ERROR_TIMED_OUT; the caller's own
  // cancellation stays G_IO_ERROR_CANCELLED.
  if (error != nullptr && setup->timedOut && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_clear_error(&error);
    g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "the link was not set up in time");
  }
  if (connection != nullptr) {
    // The filter owns its RateLimit, and DeleteRateStatic frees it when the filter goes.
    g_dbus_connection_add_filter(connection, RateFilterStatic, new RateLimit(), DeleteRateStatic);
    // Finish keeps no reference to connection, so the one from g_dbus_connection_new_finish passes
    // to done, together with a new reference to tls.
    setup->done(connection, g_object_ref(setup->tls), nullptr);
  } else {
    if (setup->tls != nullptr) {
      // On failure the TLS stream is closed in the background; done gets only the error.
      g_io_stream_close_async(setup->tls, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
    }
    setup->done(nullptr, nullptr, error);
  }
  // Finish owns error on every path and frees it after done has seen it.
  if (error != nullptr) {
    g_error_free(error);
  }
  delete setup;
}

gboolean AllowMechanismStatic(GDBusAuthObserver*, const gchar* mechanism, gpointer) {
  // The teacher side accepts only the ANONYMOUS mechanism, matching the ALLOW_ANONYMOUS flag
  // below.
  return strcmp(mechanism, "ANONYMOUS") == 0;
}

void ConnectionReadyStatic(GObject*, GAsyncResult* result, gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_finish(result, &error);
  Finish(setup, connection, error);
}

void StartDBus(Setup* setup) {
  // The teacher is the D-Bus server and so scans the student's text up to BEGIN; the student scans
  // up to OK.
  GIOStream* stream = NewBoundedStream(setup->tls, setup->side.maxIncoming,
                                       setup->side.teacher ? AuthRole::Server : AuthRole::Client);
  if (setup->side.teacher) {
    gchar* guid = g_dbus_generate_guid();
    GDBusAuthObserver* observer = g_dbus_auth_observer_new();
    g_signal_connect(observer, "allow-mechanism", G_CALLBACK(AllowMechanismStatic), nullptr);
    // DELAY_MESSAGE_PROCESSING holds incoming messages until the owner calls
    // g_dbus_connection_start_message_processing.
    g_dbus_connection_new(stream, guid,
                          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                               G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_ALLOW_ANONYMOUS |
                                               G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
                          observer, setup->own, ConnectionReadyStatic, setup);
    g_object_unref(observer);
    g_free(guid);
  } else {
    g_dbus_connection_new(stream, nullptr,
                          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                               G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
                          nullptr, setup->own, ConnectionReadyStatic, setup);
  }
  // The connection being made holds its own reference to the stream.
  g_object_unref(stream);
}

void HandshakeReadyStatic(GObject* tls, GAsyncResult* result, gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  GError* error = nullptr;
  if (!g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result, &error)) {
    Finish(setup, nullptr, error);
    return;
  }
  const GTlsProtocolVersion version =
      g_tls_connection_get_protocol_version(G_TLS_CONNECTION(tls));
  // Any version other than 1.2 or 1.3, older or unknown, ends the setup.
  if (version != G_TLS_PROTOCOL_VERSION_TLS_1_2 && version != G_TLS_PROTOCOL_VERSION_TLS_1_3) {
    g_set_error_literal(&error, G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE,
                        "the peer offers no TLS 1.2 or later");
    Finish(setup, nullptr, error);
    return;
  }
  StartDBus(setup);
}

void CallerCancelledStatic(GCancellable*, gpointer own) {
  // Passes the caller's cancellation on to own, which every step uses.
  g_cancellable_cancel(static_cast<GCancellable*>(own));
}

gboolean DeadlineStatic(gpointer data) {
  auto* setup = static_cast<Setup*>(data);
  setup->deadline = 0;
  // Marks the cause before cancelling, so Finish can report a timeout.
  setup->timedOut = true;
  g_cancellable_cancel(setup->own);
  return G_SOURCE_REMOVE;
}

// A peer whose machine died says nothing; TCP keepalive notices within about half a minute
// (15 s of silence, then 3 probes 5 s apart), without any traffic of ours while the link is idle.
// Any timeout of the connect phase is lifted: an idle link is a good link.
void PrepareSocket(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  g_socket_set_timeout(socket, 0);
  g_socket_set_keepalive(socket, TRUE);
  // Failures to set these options are ignored; the socket then keeps the system defaults.
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPIDLE, 15, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPINTVL, 5, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPCNT, 3, nullptr);
}

}  // namespace

void SetUpLink(GSocketConnection* socket, const LinkSide& side, GCancellable* cancellable,
               LinkReady done) {
  auto* setup = new Setup();
  setup->side = side;
  setup->done = std::move(done);
  // own exists for every setup, so each step can use it even without a caller cancellable.
  setup->own = g_cancellable_new();
  if (cancellable != nullptr) {
    setup->caller = G_CANCELLABLE(g_object_ref(cancellable));
    setup->callerHandler = g_cancellable_connect(cancellable, G_CALLBACK(CallerCancelledStatic),
                                                 setup->own, nullptr);
  }
  // The deadline covers TLS and D-Bus together, SETUP_TIMEOUT_SECONDS counted from here.
  setup->deadline = g_timeout_add_seconds(SETUP_TIMEOUT_SECONDS, DeadlineStatic, setup);

  PrepareSocket(socket);
  GError* error = nullptr;
  if (side.teacher) {
    setup->tls = g_tls_server_connection_new(G_IO_STREAM(socket), side.certificate, &error);
    // Students present no certificate, so the system's authorities are not needed; without
    // this every link would hold its own copy of them.
    if (setup->tls != nullptr) {
      g_tls_connection_set_database(G_TLS_CONNECTION(setup->tls), nullptr);
    }
  } else {
    // side.identity is the server identity the teacher's certificate must match, and
    // side.authority is the only database it is checked against.
    setup->tls = g_tls_client_connection_new(G_IO_STREAM(socket), side.identity, &error);
    if (setup->tls != nullptr) {
      g_tls_connection_set_database(G_TLS_CONNECTION(setup->tls), side.authority);
      g_tls_client_connection_set_validation_flags(G_TLS_CLIENT_CONNECTION(setup->tls),
                                                   G_TLS_CERTIFICATE_VALIDATE_ALL);
    }
  }
  // A failure to make the TLS object still goes through Finish, so done is called and the deadline
  // removed.
  if (setup->tls == nullptr) {
    Finish(setup, nullptr, error);
    return;
  }
  g_tls_connection_handshake_async(G_TLS_CONNECTION(setup->tls), G_PRIORITY_DEFAULT, setup->own,
                                   HandshakeReadyStatic, setup);
}

void CloseLink(GDBusConnection* connection, GIOStream* tls) {
  // Closes only what is still open; both closes run asynchronously and are not awaited.
  if (connection != nullptr && !g_dbus_connection_is_closed(connection)) {
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
  }
  if (tls != nullptr && !g_io_stream_is_closed(tls)) {
    g_io_stream_close_async(tls, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
  }
}

// A field must be non-null, non-empty, at most MAX_FIELD_BYTES bytes, valid UTF-8 and free of
// control characters.
bool IsValidField(const char* text) {
  if (text == nullptr || text[0] == '\0') {
    return false;
  }
  const gsize length = strlen(text);
  // Length counts bytes, not characters: a name of 100 two-byte characters counts as 200.
  if (length > MAX_FIELD_BYTES || !g_utf8_validate(text, gssize(length), nullptr)) {
    return false;
  }
  for (const char* p = text; *p != '\0'; p = g_utf8_next_char(p)) {
    // Checks decoded code points, so tabs, newlines, DEL and C1 control characters are all
    // refused.
    if (g_unichar_iscntrl(g_utf8_get_char(p))) {
      return false;
    }
  }
  return true;
}

}  // namespace TeacherLink
