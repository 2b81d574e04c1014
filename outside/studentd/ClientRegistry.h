// The programs' callback objects, by bus connection, and the signals sent to them.
//
// Every signal is addressed to one connection and one object path (unicast) and never waited
// for. What a program has not read yet waits in the bus and counts against the daemon, so a
// signal goes only to a connection that reads (ReadingWatch); for one that does not, signals wait
// here: an identical waiting one is kept only once, a lock state replaces the older one, and
// beyond kMaxWaitingBytes the oldest others are given up. Nobody loses a registration for being
// slow: once the program reads again, what waits goes to it, the latest lock state included.
//
// Quotas: each user may register from at most MAX_REGISTERED_CALLERS_PER_USER connections, and
// all users together from MAX_REGISTERED_CALLERS (root is not counted against either), so one
// user cannot take every registration. A connection's registrations go when it leaves the bus.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ReadingWatch.h"

namespace StudentDaemon {

class ClientRegistry {
 public:
  ClientRegistry(GDBusConnection* connection, ReadingWatch& watch);
  ~ClientRegistry();
  ClientRegistry(const ClientRegistry&) = delete;
  ClientRegistry& operator=(const ClientRegistry&) = delete;

  // A protocol result: RESULT_OK (also when already registered), RESULT_INVALID for a path
  // outside the client prefix or longer than MAX_CLIENT_PATH_BYTES, RESULT_LIMIT_REACHED for a
  // caller over its quota.
  int Add(const std::string& sender, uid_t uid, const std::string& path);
  void Remove(const std::string& sender, const std::string& path);
  // The connection has left the bus.
  void RemoveConnection(const std::string& sender);

  // A floating params is consumed; a caller's own reference is left as it was.
  void EmitToAll(const char* member, GVariant* params);
  // To the connections of uid only (others false), or to all but those (others true).
  void EmitToUser(uid_t uid, bool others, const char* member, GVariant* params);
  void EmitToConnection(const std::string& sender, const char* member, GVariant* params);

  // The connection reads again: what waits for it goes now.
  void Flush(const std::string& sender);

  std::vector<std::pair<std::string, std::string>> List() const;

  // Bytes of signals that may wait here for one connection.
  static constexpr gsize kMaxWaitingBytes = 64 * 1024;

 private:
  struct Waiting {
    std::string path;
    std::string member;
    GVariant* params;  // owned
    gsize bytes;
  };
  struct Client {
    uid_t uid = 0;
    std::set<std::string> paths;
    std::deque<Waiting> waiting;
    gsize waitingBytes = 0;
    bool givingUp = false;  // waiting signals were given up since it last read
  };

  void EmitOne(const std::string& sender, Client& client, const std::string& path,
               const char* member, GVariant* params);
  void Send(const std::string& sender, const std::string& path, const char* member,
            GVariant* params);
  void Wait(const std::string& sender, Client& client, const std::string& path,
            const char* member, GVariant* params);
  static void FreeWaiting(Client& client);
  size_t CallersOf(uid_t uid) const;

  GDBusConnection* m_pConnection;  // borrowed from the daemon
  ReadingWatch& m_Watch;            // the daemon's
  std::map<std::string, Client> m_Clients;
};

}  // namespace StudentDaemon
