// The service's side of the console: a D-Bus server on the console socket that admits only
// peers running as the service's own user, and hands their commands to the TeacherService.
#pragma once

#include <gio/gio.h>

#include <set>
#include <string>

#include "TeacherService.h"

namespace Teacher {

class ConsoleServer {
 public:
  // Watches the service's class, to pass each change on to the connected consoles.
  explicit ConsoleServer(TeacherService& service);
  ~ConsoleServer();
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Makes the folder (0700, ours, not a link) and listens; a socket left by a service that died
  // is replaced, one that still answers is not (false with error: another service runs).
  bool Start(std::string& error);

 private:
  static gboolean NewConnectionStatic(GDBusServer*, GDBusConnection* connection, gpointer data);
  static gboolean AuthorizeStatic(GDBusAuthObserver*, GIOStream*, GCredentials* credentials,
                                  gpointer);
  static void MethodCallStatic(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* method, GVariant* params,
                               GDBusMethodInvocation* invocation, gpointer data);
  void HandleCall(const std::string& method, GVariant* params,
                  GDBusMethodInvocation* invocation);
  // The student methods with a text and IDs; false when the method is none of them.
  bool HandleSend(const std::string& method, GVariant* params,
                  GDBusMethodInvocation* invocation);
  void Announce(const ClassChange& change);
  void Forget(GDBusConnection* connection);

  TeacherService& m_Service;
  GDBusServer* m_pServer = nullptr;
  GDBusNodeInfo* m_pIntrospection = nullptr;
  std::string m_strSocket;
  // Consoles connected now, each held by a reference.
  std::set<GDBusConnection*> m_Connections;
};

}  // namespace Teacher
