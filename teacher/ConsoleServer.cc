#include "ConsoleServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ConsoleProtocol.h"
#include "TeacherLinkProtocol.h"
#include "TeacherLog.h"

namespace Teacher {

std::string ConsoleFolder(std::string& error) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') {
    error = "XDG_RUNTIME_DIR is not set; the console needs the user's runtime folder";
    return "";
  }
  return std::string(runtime) + "/qel-teacher";
}

std::string ConsoleSocket(const std::string& folder) { return folder + "/console"; }

namespace {

// The folder is ours, a real folder, and no one else may enter it.
bool PrepareFolder(const std::string& folder, std::string& error) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = folder + ": " + strerror(errno);
    return false;
  }
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    error = folder + ": not a folder of this user";
    return false;
  }
  if ((info.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    error = folder + ": " + strerror(errno);
    return false;
  }
  return true;
}

bool SomeoneListens(const std::string& socket) {
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket.c_str());
  GSocketConnection* connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  const bool listens = connection != nullptr;
  if (connection != nullptr) g_object_unref(connection);
  g_object_unref(address);
  g_object_unref(client);
  return listens;
}

GVariant* IdList(const std::vector<std::string>& ids) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& id : ids) g_variant_builder_add(&builder, "s", id.c_str());
  return g_variant_new("(as)", &builder);
}

TeacherService::Done ReplyWithUnconfirmed(GDBusMethodInvocation* invocation) {
  g_object_ref(invocation);
  return [invocation](const std::vector<std::string>& unconfirmed) {
    g_dbus_method_invocation_return_value(invocation, IdList(unconfirmed));
    g_object_unref(invocation);
  };
}

}  // namespace

ConsoleServer::~ConsoleServer() {
  if (m_pServer != nullptr) {
    g_dbus_server_stop(m_pServer);
    g_signal_handlers_disconnect_by_data(m_pServer, this);
    g_object_unref(m_pServer);
    unlink(m_strSocket.c_str());
  }
  if (m_pIntrospection != nullptr) g_dbus_node_info_unref(m_pIntrospection);
}

bool ConsoleServer::Start(std::string& error) {
  const std::string folder = ConsoleFolder(error);
  if (folder.empty() || !PrepareFolder(folder, error)) return false;
  m_strSocket = ConsoleSocket(folder);
  if (SomeoneListens(m_strSocket)) {
    error = "another teacher service of this user runs (" + m_strSocket + ")";
    return false;
  }
  unlink(m_strSocket.c_str());

  m_pIntrospection = g_dbus_node_info_new_for_xml(CONSOLE_INTROSPECTION, nullptr);
  GDBusAuthObserver* observer = g_dbus_auth_observer_new();
  g_signal_connect(observer, "authorize-authenticated-peer", G_CALLBACK(AuthorizeStatic), nullptr);
  gchar* address = g_dbus_address_escape_value(m_strSocket.c_str());
  const std::string full = std::string("unix:path=") + address;
  g_free(address);
  gchar* guid = g_dbus_generate_guid();
  GError* gerror = nullptr;
  m_pServer = g_dbus_server_new_sync(full.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, observer,
                                     nullptr, &gerror);
  g_free(guid);
  g_object_unref(observer);
  if (m_pServer == nullptr) {
    error = m_strSocket + ": " + gerror->message;
    g_error_free(gerror);
    return false;
  }
  g_signal_connect(m_pServer, "new-connection", G_CALLBACK(NewConnectionStatic), this);
  g_dbus_server_start(m_pServer);
  return true;
}

gboolean ConsoleServer::AuthorizeStatic(GDBusAuthObserver*, GIOStream*, GCredentials* credentials,
                                        gpointer) {
  if (credentials == nullptr) return FALSE;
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
  if (self == nullptr) return FALSE;
  static const GDBusInterfaceVTable vtable = {MethodCallStatic, nullptr, nullptr, {}};
  GError* error = nullptr;
  if (g_dbus_connection_register_object(connection, CONSOLE_OBJECT_PATH,
                                        self->m_pIntrospection->interfaces[0], &vtable, self,
                                        nullptr, &error) == 0) {
    LogFailure(std::string("console: ") + error->message);
    g_error_free(error);
    return FALSE;
  }
  // The connection lives until the console closes it.
  g_object_ref(connection);
  g_signal_connect(connection, "closed",
                   G_CALLBACK(+[](GDBusConnection* closed, gboolean, GError*, gpointer) {
                     g_idle_add(
                         [](gpointer c) -> gboolean {
                           g_object_unref(c);
                           return G_SOURCE_REMOVE;
                         },
                         closed);
                   }),
                   nullptr);
  return TRUE;
}

void ConsoleServer::MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* method, GVariant* params,
                                     GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<ConsoleServer*>(data);
  if (self == nullptr) return;
  self->HandleCall(method, params, invocation);
}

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
  } else if (method == "Lock") {
    gboolean locked = FALSE;
    GVariantIter* iter = nullptr;
    g_variant_get(params, "(bas)", &locked, &iter);
    std::vector<std::string> ids;
    const gchar* id = nullptr;
    while (g_variant_iter_next(iter, "&s", &id)) ids.emplace_back(id);
    g_variant_iter_free(iter);
    m_Service.Lock(locked, ids, ReplyWithUnconfirmed(invocation));
  } else if (method == "Message" || method == "Policy" || method == "Schedule") {
    const gchar* text = nullptr;
    g_variant_get(params, "(&s)", &text);
    const gsize limit = method == "Message" ? L::MAX_TEXT_BYTES : L::MAX_XML_BYTES;
    if (text[0] == '\0' || strlen(text) > limit) {
      g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID,
                                                 "empty or too long");
      return;
    }
    if (method == "Message") {
      m_Service.SendMessage(text, ReplyWithUnconfirmed(invocation));
    } else if (method == "Policy") {
      m_Service.SendTabNavPolicy(text, ReplyWithUnconfirmed(invocation));
    } else {
      m_Service.SendSchedule(text, ReplyWithUnconfirmed(invocation));
    }
  } else if (method == "Deny" || method == "Allow") {
    const gchar* id = nullptr;
    g_variant_get(params, "(&s)", &id);
    if (!L::IsValidField(id)) {
      g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_INVALID, "not a student ID");
      return;
    }
    if (method == "Deny") {
      m_Service.Deny(id);
    } else {
      m_Service.Allow(id);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (method == "End") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(u)", guint(m_Service.EndAll())));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, L::ERROR_REFUSED, "unknown method");
  }
}

}  // namespace Teacher
