/*
 * Runs a private D-Bus server on a Unix socket that lets a local console drive the TeacherService.
 * Start makes sure nothing still answers on the socket before it listens, and an authentication
 * observer admits only peers of the same Unix user. Each admitted connection gets the console
 * object exported on it. It is also held in m_Connections until its closed signal, so Announce can
 * emit each class change the service reports through the observer set in the constructor. Incoming
 * calls reach HandleCall. It either replies at once or hands the invocation to the service with a
 * Done callback that replies when the students have answered.
 */
#include "ConsoleServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include "ConsoleProtocol.h"
#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"

namespace Teacher {

namespace {

// Tells a live socket from a leftover one. The synchronous connect succeeds only if some process
// accepts on the path. The connection is released at once, since only the yes or no is needed.
bool SomeoneListens(const std::string& socket) {
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  const bool listens = connection != nullptr;
  if (connection != nullptr) {
    g_object_unref(connection);
  }
  g_object_unref(address);
  g_object_unref(client);
  return listens;
}

// Copies each string of an as array into a vector in array order, keeping duplicates. The &s
// format borrows from ids, so each string is copied before the caller releases ids.
std::vector<std::string> ReadIds(GVariant* ids) {
  std::vector<std::string> list;
  GVariantIter iter;
  g_variant_iter_init(&iter, ids);
  const gchar* id = nullptr;
  while (g_variant_iter_next(&iter, "&s", &id)) {
    list.emplace_back(id);
  }
  return list;
}

// withCount: the reply carries the number of students asked before the IDs (the *Students
// methods); else only the IDs (the console's older methods).
TeacherService::Done ReplyWithOutcome(GDBusMethodInvocation* invocation, bool withCount) {
  // The service replies later, so the invocation gets an extra reference here. The callback drops
  // that reference after replying, which means each Done made here has to run once.
  g_object_ref(invocation);
  return [invocation, withCount](const Outcome& outcome) {
    // With 3 students asked and one not confirming, the reply is (3, [that ID]) when withCount is
    // set, and ([that ID]) otherwise.
    GVariant* ids = ConsoleIdArray(outcome.unconfirmed);
    g_dbus_method_invocation_return_value(
        invocation, withCount ? g_variant_new("(u@as)", guint(outcome.asked), ids)
                              : g_variant_new("(@as)", ids));
    g_object_unref(invocation);
  };
}

}  // namespace

// The lambda captures this, which is why the destructor clears the observer before anything else.
ConsoleServer::ConsoleServer(TeacherService& service) : m_Service(service) {
  m_Service.SetObserver([this](const ClassChange& change) { Announce(change); });
}

ConsoleServer::~ConsoleServer() {
  // Cleared first so that no class change reaches Announce while the connections are being torn
  // down.
  m_Service.SetObserver(nullptr);
  for (GDBusConnection* connection : m_Connections) {
    // Removes the closed handler, which carries this as its data, so closing the connection cannot
    // call Forget during destruction.
    g_signal_handlers_disconnect_by_data(connection, this);
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
  }
  // The socket file is unlinked only when this object created the server. If Start stopped
  // earlier, for example because another service answered on the path, that file belongs to the
  // other service.
  if (m_pServer != nullptr) {
    g_dbus_server_stop(m_pServer);
    g_signal_handlers_disconnect_by_data(m_pServer, this);
    g_object_unref(m_pServer);
    unlink(m_strSocket.c_str());
  }
  if (m_pIntrospection != nullptr) {
    g_dbus_node_info_unref(m_pIntrospection);
  }
}

// The steps run in order. The folder is prepared first, then the path is probed, and only a path
// with no listener is unlinked, so binding does not fail on a stale file.
bool ConsoleServer::Start(std::string& error) {
  const std::string folder = ConsoleFolder(error);
  if (folder.empty() || !PrepareConsoleFolder(folder, error)) {
    return false;
  }
  m_strSocket = ConsoleSocket(folder);
  if (SomeoneListens(m_strSocket)) {
    error = "another teacher service of this user runs (" + m_strSocket + ")";
    return false;
  }
  unlink(m_strSocket.c_str());

  // Parsed once; NewConnectionStatic exports its first interface on every connection.
  m_pIntrospection = g_dbus_node_info_new_for_xml(CONSOLE_INTROSPECTION, nullptr);
  GDBusAuthObserver* observer = g_dbus_auth_observer_new();
  g_signal_connect(observer, "authorize-authenticated-peer", G_CALLBACK(AuthorizeStatic), nullptr);
  // Escaped for D-Bus address syntax, so characters such as commas or spaces in the folder name
  // cannot break the address.
  gchar* address = g_dbus_address_escape_value(m_strSocket.c_str());
  const std::string full = std::string("unix:path=") + address;
  g_free(address);
  gchar* guid = g_dbus_generate_guid();
  GError* gerror = nullptr;
  m_pServer = g_dbus_server_new_sync(full.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, observer,
                                     nullptr, &gerror);
  g_free(guid);
  g_object_unref(observer);
  // On failure m_pServer stays null, so the destructor neither stops the server nor unlinks the
  // socket.
  if (m_pServer == nullptr) {
    error = m_strSocket + ": " + gerror->message;
    g_error_free(gerror);
    return false;
  }
  // Connected before the server starts, so no early connection is missed.
  g_signal_connect(m_pServer, "new-connection", G_CALLBACK(NewConnectionStatic), this);
  g_dbus_server_start(m_pServer);
  return true;
}

// Admits a peer only when its credentials name the same Unix user as this process's real user ID.
// Missing credentials and a failed lookup are refused without a log line; a different user is
// logged with its UID.
gboolean ConsoleServer::AuthorizeStatic(GDBusAuthObserver*, GIOStream*, GCredentials* credentials,
                                        gpointer) {
  if (credentials == nullptr) {
    return FALSE;
  }
  GError* error = nullptr;
  const uid_t uid = g_credentials_get_unix_user(credentials, &error);
  if (error != nullptr) {
    g_error_free(error);
    return FALSE;
  }
  if (uid != getuid()) {
    LogFailure("a console of user " + std::to_string(uid) + " was refused");
    return FALSE;
  }
  return TRUE;
}

gboolean ConsoleServer::NewConnectionStatic(GDBusServer*, GDBusConnection* connection,
                                            gpointer data) {
  auto* self = static_cast<ConsoleServer*>(data);
  if (self == nullptr) {
    return FALSE;
  }
  // Static because it has to outlive every registration. The property slots are null, so only
  // method calls are served.
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {}};
  GError* error = nullptr;
  if (g_dbus_connection_register_object(connection, CONSOLE_OBJECT_PATH,
                                        self->m_pIntrospection->interfaces[0], &vtable, self,
                                        nullptr, &error) == 0) {
    // Returning FALSE leaves the connection unclaimed; TRUE is returned only after the set holds
    // its own reference.
    LogFailure(std::string("console: ") + error->message);
    g_error_free(error);
    return FALSE;
  }
  // The connection lives until the console closes it, and hears of the class's changes.
  self->m_Connections.insert(G_DBUS_CONNECTION(g_object_ref(connection)));
  // The handler carries self as its data, which is how Forget and the destructor find and remove
  // it.
  g_signal_connect(connection, "closed",
                   G_CALLBACK(+[](GDBusConnection* closed, gboolean, GError*, gpointer data) {
                     static_cast<ConsoleServer*>(data)->Forget(closed);
                   }),
                   self);
  return TRUE;
}

void ConsoleServer::Forget(GDBusConnection* connection) {
  // A connection already forgotten is ignored, so a second call for the same connection cannot
  // release a second reference.
  if (m_Connections.erase(connection) == 0) {
    return;
  }
  g_signal_handlers_disconnect_by_data(connection, this);
  // Not from inside the connection's own signal.
  g_idle_add(
      [](gpointer c) -> gboolean {
        // Drops the reference the set held, on the next idle pass.
        g_object_unref(c);
        return G_SOURCE_REMOVE;
      },
      connection);
}

// Turns each change kind into a signal name and argument tuple. A Joined member gives
// StudentJoined with id, name, host, locked and since as a 64-bit value. Left sends only the id,
// and LockChanged sends the id and the new state.
void ConsoleServer::Announce(const ClassChange& change) {
  const ClassMember& m = change.member;
  const char* name = nullptr;
  GVariant* params = nullptr;
  switch (change.kind) {
    case ClassChange::Joined:
      name = "StudentJoined";
      params = g_variant_new("(sssbx)", m.id.c_str(), m.name.c_str(), m.host.c_str(), m.locked,
                             gint64(m.since));
      break;
    case ClassChange::Left:
      name = "StudentLeft";
      params = g_variant_new("(s)", m.id.c_str());
      break;
    case ClassChange::LockChanged:
      name = "StudentLockChanged";
      params = g_variant_new("(sb)", m.id.c_str(), m.locked);
      break;
  }
  // Sinking the floating tuple lets the same value be emitted on every connection; otherwise the
  // first emit would consume it.
  g_variant_ref_sink(params);
  for (GDBusConnection* connection : m_Connections) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(connection, nullptr, CONSOLE_OBJECT_PATH,
                                       CONSOLE_INTERFACE, name, params, &error)) {
      // A failed emit is logged, and the loop goes on to the remaining consoles.
      LogFailure(std::string("console: ") + error->message);
      g_error_free(error);
    }
  }
  g_variant_unref(params);
}

void ConsoleServer::MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* method, GVariant* params,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<ConsoleServer*>(data);
  if (self == nullptr) {
    return;
  }
  self->HandleCall(method, params, invocation);
}

// Dispatches by method name. Students and Class are answered at once from the service's ID-sorted
// list. Lock and the send methods reply later through ReplyWithOutcome. A name nothing else
// matches gets an unknown-method error.
void ConsoleServer::HandleCall(const std::string& method, GVariant* params,
                               GDBusMethodInvocation* invocation) {
  namespace L = TeacherLink;
  if (method == "Students") {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sssb)"));
    for (const ClassMember& member : m_Service.Students()) {
      g_variant_builder_add(&builder, "(sssb)", member.id.c_str(), member.name.c_str(),
                            member.host.c_str(), member.locked);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sssb))", &builder));
  } else if (method == "Class") {
    // Class differs from Students only by adding each member's since as a 64-bit value.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sssbx)"));
    for (const ClassMember& member : m_Service.Students()) {
      g_variant_builder_add(&builder, "(sssbx)", member.id.c_str(), member.name.c_str(),
                            member.host.c_str(), member.locked, gint64(member.since));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sssbx))", &builder));
  } else if (method == "Lock" || method == "LockStudents") {
    gboolean locked = FALSE;
    GVariant* ids = nullptr;
    g_variant_get(params, "(b@as)", &locked, &ids);
    // LockStudents wants the count in its reply and Lock does not, which matches the two reply
    // shapes. An empty ID list locks or unlocks the whole class.
    m_Service.Lock(locked, ReadIds(ids), ReplyWithOutcome(invocation, method == "LockStudents"));
    g_variant_unref(ids);
  } else if (HandleSend(method, params, invocation)) {
    return;
  } else if (method == "EndStudents") {
    GVariant* ids = nullptr;
    g_variant_get(params, "(@as)", &ids);
    // Counts only the distinct IDs that were connected and ended; unknown IDs add nothing.
    const size_t ended = m_Service.EndStudents(ReadIds(ids));
    g_variant_unref(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", guint(ended)));
  } else if (method == "Deny" || method == "Allow") {
    const gchar* id = nullptr;
    g_variant_get(params, "(&s)", &id);
    // The ID is checked before the service's deny list is touched, so an invalid string is never
    // stored.
    if (!L::IsValidField(id)) {
      g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID, "not a student ID");
      return;
    }
    if (method == "Deny") {
      m_Service.Deny(id);
    } else {
      m_Service.Allow(id);
    }
    // A null value replies with an empty tuple.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "End") {
    // Replies with the number of greeted students whose links were ended.
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", guint(m_Service.EndAll())));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "unknown method");
  }
}

// Strips a trailing Students to get the base name. MessageStudents gives base Message with chosen
// set and reads (s as); Message reads only (s) and goes to the whole class.
bool ConsoleServer::HandleSend(const std::string& method, GVariant* params,
                               GDBusMethodInvocation* invocation) {
  namespace L = TeacherLink;
  // Message, Policy and Schedule go to everyone; their *Students forms to the IDs given.
  std::string base = method;
  const bool chosen = g_str_has_suffix(method.c_str(), "Students");
  if (chosen) {
    base.resize(base.size() - strlen("Students"));
  }
  if (base != "Message" && base != "Policy" && base != "Schedule") {
    return false;
  }
  const gchar* text = nullptr;
  GVariant* idList = nullptr;
  if (chosen) {
    g_variant_get(params, "(&s@as)", &text, &idList);
  } else {
    g_variant_get(params, "(&s)", &text);
  }
  std::vector<std::string> ids;
  // idList stays null when chosen is false, and the empty ids then means every student.
  if (idList != nullptr) {
    ids = ReadIds(idList);
    g_variant_unref(idList);
  }
  // Messages are held to the text bound, while Policy and Schedule are held to the larger XML
  // bound. An empty text is refused as well, and nothing is sent on either refusal.
  const gsize limit = base == "Message" ? L::MAX_TEXT_BYTES : L::MAX_XML_BYTES;
  if (text[0] == '\0' || strlen(text) > limit) {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID, "empty or too long");
    return true;
  }
  // Made only after validation, because it takes a reference on the invocation that only the Done
  // callback releases.
  TeacherService::Done done = ReplyWithOutcome(invocation, chosen);
  if (base == "Message") {
    m_Service.SendMessage(text, ids, std::move(done));
  } else if (base == "Policy") {
    m_Service.SendTabNavPolicy(text, ids, std::move(done));
  } else {
    m_Service.SendSchedule(text, ids, std::move(done));
  }
  return true;
}

}  // namespace Teacher
