// The programs' callback objects, by bus connection, and the signals sent to them.
//
// Every signal is addressed to one connection and one object path (unicast): queued on the
// daemon's connection and never waited for, so a slow or dead program cannot hold up the daemon
// or the others. A connection's registrations go when its name leaves the bus.
#pragma once

#include <gio/gio.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace StudentDaemon {

class ClientRegistry {
 public:
  explicit ClientRegistry(GDBusConnection* connection);

  // A protocol result: RESULT_OK (also when already registered), RESULT_INVALID for a path
  // outside the client prefix or longer than MAX_CLIENT_PATH_BYTES, RESULT_LIMIT_REACHED.
  int Add(const std::string& sender, const std::string& path);
  void Remove(const std::string& sender, const std::string& path);
  void RemoveConnection(const std::string& sender);

  // A floating params is consumed; a caller's own reference is left as it was.
  void EmitToAll(const char* member, GVariant* params);
  void EmitToConnection(const std::string& sender, const char* member, GVariant* params);

  std::vector<std::pair<std::string, std::string>> List() const;

 private:
  void EmitOne(const std::string& sender, const std::string& path, const char* member,
               GVariant* params);

  GDBusConnection* m_pConnection;  // borrowed from the daemon
  std::map<std::string, std::set<std::string>> m_Clients;
};

}  // namespace StudentDaemon
