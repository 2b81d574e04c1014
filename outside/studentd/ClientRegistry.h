// The programs' callback objects, by bus connection, and the signals sent to them.
//
// Every signal is addressed to one connection and one object path (unicast) and never waited
// for. The bus keeps what a program has not read yet and counts it against the daemon's own
// connection; a program that never reads could so fill the daemon's share and stop it from
// answering anyone. So each connection gets a window: at most kWindowBytes sent and not yet
// known to be read. A Peer.Ping behind the signals tells when the program has read them; while
// the window is full, new signals wait here, an identical waiting one is kept only once and a
// lock state replaces the older one. A connection that leaves its ping unanswered, or lets too
// much pile up, loses its registrations and may not register again; the bus then holds at most
// one window for it.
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

namespace StudentDaemon {

class ClientRegistry {
 public:
  explicit ClientRegistry(GDBusConnection* connection);
  ~ClientRegistry();
  ClientRegistry(const ClientRegistry&) = delete;
  ClientRegistry& operator=(const ClientRegistry&) = delete;

  // A protocol result: RESULT_OK (also when already registered), RESULT_INVALID for a path
  // outside the client prefix or longer than MAX_CLIENT_PATH_BYTES, RESULT_LIMIT_REACHED for a
  // caller over its quota or dropped for not reading.
  int Add(const std::string& sender, uid_t uid, const std::string& path);
  void Remove(const std::string& sender, const std::string& path);
  // The connection has left the bus.
  void RemoveConnection(const std::string& sender);

  // A floating params is consumed; a caller's own reference is left as it was.
  void EmitToAll(const char* member, GVariant* params);
  void EmitToConnection(const std::string& sender, const char* member, GVariant* params);

  std::vector<std::pair<std::string, std::string>> List() const;

  // Bytes that may be on their way to one connection, unread.
  static constexpr gsize kWindowBytes = 64 * 1024;
  // Bytes that may wait here for one connection before it is dropped.
  static constexpr gsize kMaxWaitingBytes = 256 * 1024;
  // How long a program may take to answer the ping behind its signals.
  static constexpr int kPingTimeoutMs = 5000;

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
    gsize unreadBytes = 0;      // sent and not yet known to be read
    gsize pingCoversBytes = 0;  // the part of unreadBytes the ping in flight will confirm
    bool pingInFlight = false;
    std::deque<Waiting> waiting;
    gsize waitingBytes = 0;
  };

  void EmitOne(const std::string& sender, Client& client, const std::string& path,
               const char* member, GVariant* params);
  bool Send(const std::string& sender, Client& client, const std::string& path,
            const char* member, GVariant* params, gsize bytes);
  void Wait(const std::string& sender, Client& client, const std::string& path,
            const char* member, GVariant* params, gsize bytes);
  void PingIfDue(const std::string& sender, Client& client);
  static void PingDoneStatic(GObject* source, GAsyncResult* res, gpointer data);
  void PingDone(const std::string& sender, bool answered);
  void Flush(const std::string& sender, Client& client);
  void Drop(const std::string& sender, const std::string& why);
  static void FreeWaiting(Client& client);
  size_t CallersOf(uid_t uid) const;

  GDBusConnection* m_pConnection;  // borrowed from the daemon
  GCancellable* m_pCancellable;    // cancels the pings in flight when the registry goes
  std::map<std::string, Client> m_Clients;
  std::map<std::string, uid_t> m_Dropped;  // connections that did not read, until they leave
};

}  // namespace StudentDaemon
