/*
 * Keeps the student's single link to one teacher. Connect records the teacher and address, and
 * Start builds an Attempt. The Attempt resolves the address, connects over TCP with a timeout,
 * sets up TLS and peer D-Bus through SetUpLink, exports the student object and says Hello. Every
 * ending of an attempt goes through AttemptEnded, which takes over the connection on success and
 * then answers the Connect callback, reports through Events or schedules a reconnection. A lost
 * link reaches OnClosed through an idle callback and, unless the teacher ended it, is retried with
 * a delay that doubles up to 60 seconds.
 */
#include "TeacherConnection.h"

#include <cstring>

#include "IPCStudentAPI.h"
#include "LinkSetup.h"
#include "QELLog.h"
#include "TeacherIdentity.h"
#include "TeacherLinkProtocol.h"

namespace StudentDaemon {

namespace L = TeacherLink;
using LibQELData::CQELLog;

namespace {

// Given to the socket client: a connection not made within this many seconds fails with a timeout,
// which StateOfConnectError turns into CONNECTION_TIMEOUT.
constexpr guint kConnectTimeoutSeconds = 5;
// Caps the reconnection delay: the waits run 1, 2, 4, 8, 16 and 32 seconds, then 60 seconds, since
// MIN(64, 60) stops the doubling.
constexpr guint kMaxBackoffSeconds = 60;

void Log(const std::string& text, bool failure) {
  CQELLog::WriteLine("qel-studentd: " + text,
                     failure ? LibQELData::QEL_LOG_FAILURE : LibQELData::QEL_LOG_INFO, "", false);
}

// Maps a failure to reach the teacher's socket: a timeout is CONNECTION_TIMEOUT, and anything else
// (refused, unreachable, unresolved) is CONNECTION_NETWORKERROR.
int StateOfConnectError(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
             ? IPCAPI::CONNECTION_TIMEOUT
             : IPCAPI::CONNECTION_NETWORKERROR;
}

// Link setup failures add one case: a certificate the TLS layer rejects becomes
// CONNECTION_CAFAILED, and the rest are read as connect errors.
int StateOfSetupError(const GError* error) {
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
    return IPCAPI::CONNECTION_CAFAILED;
  }
  return StateOfConnectError(error);
}

// The teacher's refusal of Hello arrives as a remote D-Bus error name and is compared with the
// protocol's names. A local error has no remote name, so the string stays empty and only the
// timeout and network cases can match.
int StateOfHelloError(const GError* error) {
  gchar* remote = g_dbus_error_get_remote_error(error);
  const std::string name = remote != nullptr ? remote : "";
  // g_dbus_error_get_remote_error returns a newly allocated string or null, so it is freed once
  // copied into name.
  g_free(remote);
  if (name == L::ERROR_DENIED) {
    return IPCAPI::CONNECTION_DENY;
  }
  if (name == L::ERROR_STUDENT_ID_IN_USE) {
    return IPCAPI::CONNECTION_REPEATSTUDENTID;
  }
  if (name == L::ERROR_INVALID) {
    return IPCAPI::CONNECTION_INVALIDARG;
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)) {
    return IPCAPI::CONNECTION_TIMEOUT;
  }
  return IPCAPI::CONNECTION_NETWORKERROR;
}

// A cancelled operation means Close or a newer attempt abandoned this one; the callbacks then only
// free their attempt.
bool IsCancelled(const GError* error) {
  return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

void MethodCallStatic(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data);

}  // namespace

// One attempt to set a link up. It owns what it made until it hands the link over; once
// cancelled, its callbacks only clean up after themselves.
struct TeacherConnection::Attempt {
  TeacherConnection* owner;
  GCancellable* cancellable = g_cancellable_new();
  // True for attempts started by ReconnectStatic. AttemptEnded uses it to choose between retrying,
  // reporting through Events and checking for changed teacher details.
  bool reconnecting = false;
  std::string teacher;
  // Start replaces this with the port parsed from the address, which is DEFAULT_PORT when the
  // address names none; it goes into the identity the certificate is checked against.
  guint16 port = L::DEFAULT_PORT;
  std::string studentId;
  std::string studentName;
  GTlsDatabase* authority = nullptr;
  // connection and tls are set together in LinkReady and cleared together when AttemptEnded takes
  // them, so the destructor closes only a link the attempt still holds.
  GDBusConnection* connection = nullptr;
  GIOStream* tls = nullptr;
  guint registration = 0;

  // Releases what the attempt made in reverse order of setup: the exported object, then the link,
  // the authority database and the cancellable.
  ~Attempt() {
    if (registration != 0) {
      g_dbus_connection_unregister_object(connection, registration);
    }
    if (connection != nullptr) {
      L::CloseLink(connection, tls);
      g_object_unref(connection);
      g_object_unref(tls);
    }
    if (authority != nullptr) {
      g_object_unref(authority);
    }
    g_object_unref(cancellable);
  }
};

namespace {

using Attempt = TeacherConnection::Attempt;

// Ends the attempt with the Hello reply: success is CONNECTION_CONNECTED, and a refusal is mapped
// by StateOfHelloError. On failure the connection is still passed, but AttemptEnded takes it over
// only when connected, so deleting the attempt closes it.
void HelloAnsweredStatic(GObject* source, GAsyncResult* result, gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (IsCancelled(error)) {
    g_error_free(error);
    delete attempt;
    return;
  }
  int status = IPCAPI::CONNECTION_CONNECTED;
  if (reply == nullptr) {
    status = StateOfHelloError(error);
    Log("teacher " + attempt->teacher + " refused the link: " + error->message, true);
    g_error_free(error);
  } else {
    g_variant_unref(reply);
  }
  attempt->owner->AttemptEnded(attempt, status, attempt->connection, attempt->tls);
}

// SetUpLink calls this once TLS and D-Bus are set up or have failed. On success the attempt keeps
// the link, exports the student object on it and sends Hello, whose answer ends the attempt.
void LinkReady(Attempt* attempt, GDBusConnection* connection, GIOStream* tls,
               const GError* error) {
  if (IsCancelled(error)) {
    delete attempt;
    return;
  }
  if (error != nullptr) {
    Log("no link to teacher " + attempt->teacher + ": " + error->message, true);
    attempt->owner->AttemptEnded(attempt, StateOfSetupError(error), nullptr, nullptr);
    return;
  }
  attempt->connection = connection;
  attempt->tls = tls;
  // The student's object is there before Hello, so a class that is locked can lock a newcomer
  // at once.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(L::STUDENT_INTROSPECTION, nullptr);
  // The introspection data and vtable are built once and shared by every attempt's registration.
  // The owner, not the attempt, is the user data, because the registration outlives the attempt
  // once it is handed over.
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {}};
  attempt->registration = g_dbus_connection_register_object(
      connection, L::STUDENT_OBJECT_PATH, info->interfaces[0], &vtable, attempt->owner, nullptr,
      nullptr);
  // Incoming messages are processed only from here on, after the object is registered, so no
  // teacher call can arrive before the object exists.
  g_dbus_connection_start_message_processing(connection);
  // Hello carries the student's ID and name, both checked by IsValidField in Start, and this
  // machine's host name. The reply is awaited for at most CALL_TIMEOUT_MS, and the call is
  // abandoned if the attempt is cancelled.
  g_dbus_connection_call(connection, nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE,
                         "Hello",
                         g_variant_new("(sss)", attempt->studentId.c_str(),
                                       attempt->studentName.c_str(), g_get_host_name()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, L::CALL_TIMEOUT_MS,
                         attempt->cancellable, HelloAnsweredStatic, attempt);
}

// A socket failure ends the attempt at once. A socket goes on to TLS and D-Bus setup, checked
// against the school's authority and against an identity built from the teacher's name and port.
void SocketConnectedStatic(GObject* source, GAsyncResult* result, gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  GError* error = nullptr;
  GSocketConnection* socket =
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
  if (IsCancelled(error)) {
    g_error_free(error);
    delete attempt;
    return;
  }
  if (socket == nullptr) {
    Log("cannot reach teacher " + attempt->teacher + ": " + error->message, true);
    const int status = StateOfConnectError(error);
    g_error_free(error);
    attempt->owner->AttemptEnded(attempt, status, nullptr, nullptr);
    return;
  }
  GSocketConnectable* identity = L::TeacherIdentity(attempt->teacher, attempt->port);
  L::LinkSide side;
  side.authority = attempt->authority;
  side.identity = identity;
  // Bounds the size of each message the teacher may send to the student over this link.
  side.maxIncoming = L::MAX_MESSAGE_TO_STUDENT;
  L::SetUpLink(socket, side, attempt->cancellable,
               [attempt](GDBusConnection* connection, GIOStream* tls, const GError* failure) {
                 LinkReady(attempt, connection, tls, failure);
               });
  // Only this function's own references are dropped here; the lambda carries the attempt on to
  // LinkReady.
  g_object_unref(identity);
  g_object_unref(socket);
}

void MethodCallStatic(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer data) {
  auto* self = static_cast<TeacherConnection*>(data);
  if (self == nullptr) {
    return;
  }
  // Only the link that is up may act; one still saying Hello, or one being dropped, may not.
  if (!self->linked() || g_dbus_method_invocation_get_connection(invocation) != connection ||
      self->teacher().empty()) {
    // A refused call still gets an ERROR_REFUSED answer, so the teacher's call is not left waiting
    // for its timeout.
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "not linked");
    return;
  }
  self->OnTeacherCall(method, params, invocation);
}

}  // namespace

TeacherConnection::TeacherConnection(Events& events, const std::string& authorityFile)
    : m_Events(events),
      m_strAuthority(authorityFile),
      m_pIntrospection(g_dbus_node_info_new_for_xml(L::STUDENT_INTROSPECTION, nullptr)) {}

// m_Done is cleared first because Close would otherwise call a pending Connect callback with
// CONNECTION_STUDENTCLOSE during destruction.
TeacherConnection::~TeacherConnection() {
  m_Done = nullptr;
  Close();
  if (m_pKnownCertificate != nullptr) {
    g_object_unref(m_pKnownCertificate);
  }
  g_dbus_node_info_unref(m_pIntrospection);
}

void TeacherConnection::Connect(const std::string& teacher, const std::string& address,
                                std::function<void(int)> done) {
  // Any previous link or attempt is ended first, and a previous Connect callback that is still
  // pending receives CONNECTION_STUDENTCLOSE from Close.
  Close();
  m_strTeacher = teacher;
  m_strAddress = address;
  m_Done = std::move(done);
  // Each new teacher starts from the shortest reconnection delay.
  m_uBackoffSeconds = 1;
  // What a reconnection compares with is what this link first met.
  m_strKnownAddress.clear();
  // With the known address and certificate cleared, the first link to this teacher never counts as
  // changed; AttemptEnded records both when it succeeds.
  g_clear_object(&m_pKnownCertificate);
  Start(false);
}

// Every outcome ends in AttemptEnded: here for failures found before any I/O, otherwise from the
// asynchronous callbacks. m_pAttempt is set first so that Close can cancel the attempt in the
// meantime.
void TeacherConnection::Start(bool reconnecting) {
  auto* attempt = new Attempt();
  attempt->owner = this;
  attempt->reconnecting = reconnecting;
  attempt->teacher = m_strTeacher;
  m_pAttempt = attempt;
  // A missing or unusable ID or name fails with CONNECTION_INVALIDARG. Even when reconnecting this
  // is not retried, since only network errors and timeouts are.
  if (!m_Events.StudentIdentity(attempt->studentId, attempt->studentName) ||
      !L::IsValidField(attempt->studentId.c_str()) ||
      !L::IsValidField(attempt->studentName.c_str())) {
    Log("no link to teacher " + m_strTeacher + ": the student's ID or name is not stored", true);
    AttemptEnded(attempt, IPCAPI::CONNECTION_INVALIDARG, nullptr, nullptr);
    return;
  }
  GError* error = nullptr;
  // The authority file is read anew for every attempt, so each attempt checks against the file's
  // current contents.
  attempt->authority = g_tls_file_database_new(m_strAuthority.c_str(), &error);
  if (attempt->authority == nullptr) {
    Log("no school authority to check teacher " + m_strTeacher + " against (" +
            m_strAuthority + "): " + error->message, true);
    g_error_free(error);
    AttemptEnded(attempt, IPCAPI::CONNECTION_CAFAILED, nullptr, nullptr);
    return;
  }
  GSocketConnectable* address =
      g_network_address_parse(m_strAddress.c_str(), L::DEFAULT_PORT, &error);
  if (address == nullptr) {
    Log("teacher " + m_strTeacher + ": bad address " + m_strAddress + ": " + error->message,
        true);
    g_error_free(error);
    AttemptEnded(attempt, IPCAPI::CONNECTION_NETWORKERROR, nullptr, nullptr);
    return;
  }
  attempt->port = g_network_address_get_port(G_NETWORK_ADDRESS(address));
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_timeout(client, kConnectTimeoutSeconds);
  // The asynchronous connect holds its own references to the client and address while it runs, so
  // these references are dropped at once.
  g_socket_client_connect_async(client, address, attempt->cancellable, SocketConnectedStatic,
                                attempt);
  g_object_unref(client);
  g_object_unref(address);
}

// The single end point of every attempt. On success the link moves from the attempt to this
// object, the closed signal is watched, the backoff is reset and the teacher's certificate and
// address are compared with the last link's. Then the Connect callback runs once if one is
// pending, and reconnection results go to Events instead.
void TeacherConnection::AttemptEnded(Attempt* attempt, int status, GDBusConnection* connection,
                                     GIOStream* tls) {
  // Cleared first because the attempt is deleted below and Close must not cancel it afterwards.
  m_pAttempt = nullptr;
  const bool reconnecting = attempt->reconnecting;
  bool changed = false;
  if (status == IPCAPI::CONNECTION_CONNECTED) {
    // The link is handed over from the attempt.
    m_pConnection = connection;
    m_pTls = tls;
    m_uRegistration = attempt->registration;
    attempt->connection = nullptr;
    attempt->tls = nullptr;
    attempt->registration = 0;
    // The closed signal only queues an idle callback, so OnClosed runs later from the main loop
    // rather than inside the signal emission.
    m_uClosedHandler = g_signal_connect(
        m_pConnection, "closed", G_CALLBACK(+[](GDBusConnection*, gboolean, GError*, gpointer data) {
          // After the signal: dropping the link disconnects this handler. Dropping it before the
          // idle runs removes the idle too, so a later link is not taken for this one.
          auto* self = static_cast<TeacherConnection*>(data);
          // A second closed signal before the idle has run adds no second idle.
          if (self->m_uClosedIdle != 0) return;
          self->m_uClosedIdle = g_idle_add(
              [](gpointer s) -> gboolean {
                static_cast<TeacherConnection*>(s)->m_uClosedIdle = 0;
                static_cast<TeacherConnection*>(s)->OnClosed();
                return G_SOURCE_REMOVE;
              },
              self);
        }),
        this);
    m_uBackoffSeconds = 1;
    // A new link has not been ended by the teacher; EndLink sets this flag so that OnClosed can
    // tell an ending from a loss.
    m_bTeacherEnded = false;
    GTlsCertificate* peer = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(m_pTls));
    changed = reconnecting &&
                         ((m_pKnownCertificate != nullptr && peer != nullptr &&
                           !g_tls_certificate_is_same(m_pKnownCertificate, peer)) ||
                          m_strKnownAddress != m_strAddress);
    if (m_pKnownCertificate != nullptr) {
      g_object_unref(m_pKnownCertificate);
    }
    // The peer certificate gets its own reference because it stays the point of comparison for the
    // next reconnection after this link is gone.
    m_pKnownCertificate = peer != nullptr ? G_TLS_CERTIFICATE(g_object_ref(peer)) : nullptr;
    m_strKnownAddress = m_strAddress;
    Log("linked to teacher " + m_strTeacher + " at " + m_strAddress, false);
  }
  // After a hand-over the attempt's connection, tls and registration are cleared, so its
  // destructor releases only the authority and the cancellable; after a failure it closes whatever
  // link it made.
  delete attempt;

  // The callback is moved out before it runs so that it fires once, and so that a Connect or Close
  // made inside it finds a fresh m_Done.
  std::function<void(int)> done = std::move(m_Done);
  m_Done = nullptr;
  // Copied because done may call Connect or Close, which change m_strTeacher.
  const std::string teacher = m_strTeacher;
  if (status == IPCAPI::CONNECTION_CONNECTED) {
    if (done) {
      done(status);
    }
    if (reconnecting) {
      // The teacher came back from somewhere else, or with another certificate.
      if (changed) {
        m_Events.LinkStatus(teacher, IPCAPI::CONNECTION_TEACHERINFOCHANGED);
      }
      m_Events.LinkStatus(teacher, IPCAPI::CONNECTION_CONNECTED);
    }
    return;
  }
  // Failures: a reconnection keeps trying while the cause may pass.
  if (reconnecting && (status == IPCAPI::CONNECTION_NETWORKERROR ||
                       status == IPCAPI::CONNECTION_TIMEOUT)) {
    ScheduleReconnect();
    return;
  }
  // A lasting failure forgets the teacher, so teacher() becomes empty. A first attempt reports the
  // failure to done, and a reconnection reports it to Events.
  m_strTeacher.clear();
  if (done) {
    done(status);
  } else {
    m_Events.LinkStatus(teacher, status);
  }
}

// Ends everything from any state without Events calls; a pending Connect callback still learns of
// it through CONNECTION_STUDENTCLOSE.
void TeacherConnection::Close() {
  if (m_pAttempt != nullptr) {
    // Its callbacks see the cancellation and free it.
    g_cancellable_cancel(m_pAttempt->cancellable);
    m_pAttempt = nullptr;
  }
  if (m_uReconnectTimer != 0) {
    g_source_remove(m_uReconnectTimer);
    m_uReconnectTimer = 0;
  }
  DropLink();
  m_strTeacher.clear();
  std::function<void(int)> done = std::move(m_Done);
  m_Done = nullptr;
  if (done) {
    done(IPCAPI::CONNECTION_STUDENTCLOSE);
  }
}

// The closed handler is disconnected before the link is closed, so closing it here does not queue
// OnClosed.
void TeacherConnection::DropLink() {
  // A pending OnClosed is removed so that it cannot act on a later link.
  if (m_uClosedIdle != 0) {
    g_source_remove(m_uClosedIdle);
    m_uClosedIdle = 0;
  }
  if (m_pConnection != nullptr) {
    if (m_uRegistration != 0) {
      g_dbus_connection_unregister_object(m_pConnection, m_uRegistration);
    }
    g_signal_handler_disconnect(m_pConnection, m_uClosedHandler);
    L::CloseLink(m_pConnection, m_pTls);
    g_object_unref(m_pConnection);
    g_object_unref(m_pTls);
    m_pConnection = nullptr;
    m_pTls = nullptr;
    m_uRegistration = 0;
    m_uClosedHandler = 0;
  }
  // No class stays locked by a teacher it no longer hears.
  if (m_bTeacherLock) {
    m_bTeacherLock = false;
    m_Events.TeacherLock(false);
  }
}

// Runs from the idle queued by the closed signal; a link that is already dropped leaves nothing to
// do.
void TeacherConnection::OnClosed() {
  if (m_pConnection == nullptr) {
    return;
  }
  const std::string teacher = m_strTeacher;
  DropLink();
  // EndLink set this flag before closing, so the teacher's own ending is reported as
  // CONNECTION_TEACHERCLOSE with no retry. Any other close counts as a loss, and the teacher is
  // kept for the retry.
  if (m_bTeacherEnded) {
    Log("teacher " + teacher + " ended the link", false);
    m_strTeacher.clear();
    m_Events.LinkStatus(teacher, IPCAPI::CONNECTION_TEACHERCLOSE);
    return;
  }
  Log("the link to teacher " + teacher + " was lost; trying again", true);
  m_Events.LinkStatus(teacher, IPCAPI::CONNECTION_DISCONNECTED);
  ScheduleReconnect();
}

// Uses the current delay and then doubles it for the next time. Successive failures wait 1, 2, 4,
// 8, 16, 32, 60, 60 seconds until a link succeeds and AttemptEnded resets the delay to 1.
void TeacherConnection::ScheduleReconnect() {
  if (m_uReconnectTimer != 0) {
    g_source_remove(m_uReconnectTimer);
  }
  m_uReconnectTimer = g_timeout_add_seconds(m_uBackoffSeconds, ReconnectStatic, this);
  m_uBackoffSeconds = MIN(m_uBackoffSeconds * 2, kMaxBackoffSeconds);
}

// Timer callback that asks for the teacher's address again each time, so a teacher that moved is
// followed.
gboolean TeacherConnection::ReconnectStatic(gpointer data) {
  auto* self = static_cast<TeacherConnection*>(data);
  // Cleared first because returning G_SOURCE_REMOVE removes this source, and ScheduleReconnect
  // must not remove it a second time.
  self->m_uReconnectTimer = 0;
  const std::string address = self->m_Events.TeacherAddress(self->m_strTeacher);
  if (address.empty()) {
    // Not found at the moment (not announced, or no longer configured): wait on.
    self->ScheduleReconnect();
  } else {
    if (address != self->m_strAddress) {
      Log("teacher " + self->m_strTeacher + " moved to " + address, false);
    }
    self->m_strAddress = address;
    self->Start(true);
  }
  return G_SOURCE_REMOVE;
}

// Sent without a reply handler or cancellable, and skipped while no link is up.
void TeacherConnection::ReportLockState(bool locked) {
  if (m_pConnection == nullptr) {
    return;
  }
  g_dbus_connection_call(m_pConnection, nullptr, L::TEACHER_OBJECT_PATH, L::TEACHER_INTERFACE,
                         "ReportLockState", g_variant_new("(b)", locked), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Handles the teacher's calls on the student object; every path answers the invocation once.
void TeacherConnection::OnTeacherCall(const std::string& method, GVariant* params,
                                      GDBusMethodInvocation* invocation) {
  if (method == "SetLock") {
    gboolean locked = FALSE;
    g_variant_get(params, "(b)", &locked);
    // Remembered so that DropLink can release the lock when the link ends. The reply carries
    // whether the machine is actually locked.
    m_bTeacherLock = locked;
    const bool machineLocked = m_Events.TeacherLock(locked);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", machineLocked));
  } else if (method == "SetTabNavPolicy" || method == "SetSchedulePolicy") {
    const gchar* xml = nullptr;
    // With "&s" the pointer points into params, which stays valid for this call.
    g_variant_get(params, "(&s)", &xml);
    // XML longer than MAX_XML_BYTES gets result 1 without reaching Events. Any nonzero result
    // becomes an ERROR_INVALID reply that names the code.
    const int result = strlen(xml) > L::MAX_XML_BYTES ? 1
                       : method == "SetTabNavPolicy" ? m_Events.TeacherTabNavPolicy(xml)
                                                     : m_Events.TeacherSchedule(xml);
    if (result == 0) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      Log("teacher " + m_strTeacher + ": " + method + " refused (" + std::to_string(result) + ")",
          true);
      g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID,
                                                 ("not stored: " + std::to_string(result)).c_str());
    }
  } else if (method == "ShowMessage") {
    const gchar* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    // An empty text or one over MAX_TEXT_BYTES is refused. A valid text is answered before it is
    // passed on.
    if (text[0] == '\0' || strlen(text) > L::MAX_TEXT_BYTES) {
      g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID, "empty or too long");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    m_Events.TeacherMessage(m_strTeacher, text);
  } else if (method == "EndLink") {
    // Set before the close so that OnClosed reports CONNECTION_TEACHERCLOSE and does not
    // reconnect. The reply is returned before the link is closed.
    m_bTeacherEnded = true;
    g_dbus_method_invocation_return_value(invocation, nullptr);
    L::CloseLink(m_pConnection, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "unknown method");
  }
}

}  // namespace StudentDaemon
