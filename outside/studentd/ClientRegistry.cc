/*
 * Keeps each bus connection's callback paths with the uid that registered them, and delivers
 * signals to those paths. Add and Remove keep the table within the quotas. The Emit methods fan
 * out to connections, then to each connection's paths, and end in EmitOne, which sends at once or
 * queues through Wait. Flush, called when the connection reads again, drains that queue in order;
 * RemoveConnection and the destructor release what still waits.
 */
#include "ClientRegistry.h"

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

namespace {

// What a signal costs while it waits here.
gsize SignalBytes(const std::string& path, const char* member, GVariant* params) {
  // Adds the serialised params, the path, the member name and a fixed 160, so every waiting signal
  // counts towards kMaxWaitingBytes even when its params are empty.
  return g_variant_get_size(params) + path.size() + std::string(member).size() + 160;
}

}  // namespace

ClientRegistry::ClientRegistry(GDBusConnection* connection, ReadingWatch& watch)
    : m_pConnection(connection), m_Watch(watch) {
  QEL_TRACE();
}

ClientRegistry::~ClientRegistry() {
  QEL_TRACE();
  for (auto& client : m_Clients) {
    FreeWaiting(client.second);
  }
}

size_t ClientRegistry::CallersOf(uid_t uid) const {
  size_t count = 0;
  for (const auto& client : m_Clients) {
    count += client.second.uid == uid;
  }
  return count;
}

int ClientRegistry::Add(const std::string& sender, uid_t uid, const std::string& path) {
  QEL_TRACE();
  // Bounded: every registration is kept for the life of the caller's connection.
  if (path.size() > P::MAX_CLIENT_PATH_BYTES ||
      path.compare(0, std::string(P::CLIENT_PATH_PREFIX).size(), P::CLIENT_PATH_PREFIX) != 0) {
    return P::RESULT_INVALID;
  }
  auto it = m_Clients.find(sender);
  // Only a connection not yet known and not root is counted against the caller limits; one already
  // registered may add paths up to its own per-caller limit.
  if (it == m_Clients.end() && uid != 0) {
    size_t others = 0;
    for (const auto& client : m_Clients) {
      others += client.second.uid != 0;
    }
    if (others >= P::MAX_REGISTERED_CALLERS ||
        CallersOf(uid) >= P::MAX_REGISTERED_CALLERS_PER_USER) {
      return P::RESULT_LIMIT_REACHED;
    }
  }
  Client& client = m_Clients[sender];
  client.uid = uid;
  // A path the connection already holds skips the limit, so registering it again returns RESULT_OK
  // and changes nothing.
  if (client.paths.count(path) == 0 && client.paths.size() >= P::MAX_REGISTRATIONS_PER_CALLER) {
    return P::RESULT_LIMIT_REACHED;
  }
  client.paths.insert(path);
  return P::RESULT_OK;
}

void ClientRegistry::Remove(const std::string& sender, const std::string& path) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) {
    return;
  }
  it->second.paths.erase(path);
  // A connection with no paths left is dropped along with its waiting signals, so it stops
  // counting against the quotas.
  if (it->second.paths.empty()) {
    FreeWaiting(it->second);
    m_Clients.erase(it);
  }
}

void ClientRegistry::RemoveConnection(const std::string& sender) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it != m_Clients.end()) {
    FreeWaiting(it->second);
    m_Clients.erase(it);
  }
}

void ClientRegistry::EmitToAll(const char* member, GVariant* params) {
  QEL_TRACE();
  // Sinking a floating params takes ownership; a non-floating one gains a reference that the unref
  // below gives back, leaving the caller's own as it was.
  g_variant_ref_sink(params);
  for (const auto& client : m_Clients) {
    EmitToConnection(client.first, member, params);
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitToUser(uid_t uid, bool others, const char* member, GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  for (const auto& client : m_Clients) {
    // Example: uid 1000 with others false picks only uid 1000's connections; with others true,
    // every connection but those.
    if ((client.second.uid == uid) != others) {
      EmitToConnection(client.first, member, params);
    }
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitToConnection(const std::string& sender, const char* member,
                                      GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  auto it = m_Clients.find(sender);
  if (it != m_Clients.end()) {
    for (const std::string& path : it->second.paths) {
      EmitOne(sender, it->second, path, member, params);
    }
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitOne(const std::string& sender, Client& client, const std::string& path,
                             const char* member, GVariant* params) {
  QEL_TRACE();
  // Once anything waits, new signals queue behind it too, so a connection that reads again gets
  // them in the order they were emitted.
  if (client.waiting.empty() && !m_Watch.NotReading(sender)) {
    Send(sender, path, member, params);
  } else {
    Wait(sender, client, path, member, params);
  }
}

void ClientRegistry::Send(const std::string& sender, const std::string& path, const char* member,
                          GVariant* params) {
  QEL_TRACE();
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(m_pConnection, sender.c_str(), path.c_str(),
                                     P::CALLBACK_INTERFACE, member, params, &error)) {
    CQELLog::WriteLine("qel-studentd: cannot send " + std::string(member) + " to " + sender +
                           ": " + error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
  }
}

void ClientRegistry::Wait(const std::string& sender, Client& client, const std::string& path,
                          const char* member, GVariant* params) {
  QEL_TRACE();
  const bool isLock = g_strcmp0(member, "NotifyLockStatusChanged") == 0;
  // Looks for an earlier signal with the same path and member: identical params mean the new one
  // is dropped; for a lock state, the older differing one is removed, so at most one lock state
  // waits per path.
  for (auto it = client.waiting.begin(); it != client.waiting.end();) {
    if (it->path == path && it->member == member) {
      if (g_variant_equal(it->params, params)) {
        return;  // already waiting
      }
      if (isLock) {  // only the latest lock state matters
        client.waitingBytes -= it->bytes;
        g_variant_unref(it->params);
        it = client.waiting.erase(it);
        continue;
      }
    }
    ++it;
  }
  const gsize bytes = SignalBytes(path, member, params);
  client.waiting.push_back({path, member, g_variant_ref(params), bytes});
  client.waitingBytes += bytes;
  // The oldest go first; a lock state never, there is at most one per path.
  for (auto it = client.waiting.begin();
       client.waitingBytes > kMaxWaitingBytes && it != client.waiting.end();) {
    if (it->member == "NotifyLockStatusChanged") {
      ++it;
      continue;
    }
    // Logged once per stretch of overflow, until Flush empties the queue.
    if (!client.givingUp) {
      client.givingUp = true;
      CQELLog::WriteLine("qel-studentd: " + sender + " (uid " + std::to_string(client.uid) +
                             ") does not read; its oldest waiting callbacks are given up",
                         LibQELData::QEL_LOG_FAILURE, "", false);
    }
    client.waitingBytes -= it->bytes;
    g_variant_unref(it->params);
    it = client.waiting.erase(it);
  }
}

void ClientRegistry::Flush(const std::string& sender) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) {
    return;
  }
  Client& client = it->second;
  // Stops as soon as the watch says the connection is not reading again, leaving the rest queued
  // in order.
  while (!client.waiting.empty() && !m_Watch.NotReading(sender)) {
    Waiting& next = client.waiting.front();
    Send(sender, next.path, next.member.c_str(), next.params);
    client.waitingBytes -= next.bytes;
    g_variant_unref(next.params);
    client.waiting.pop_front();
  }
  // givingUp resets only when everything has gone, so the next overflow is logged again.
  if (client.waiting.empty()) {
    client.givingUp = false;
  }
}

void ClientRegistry::FreeWaiting(Client& client) {
  for (Waiting& waiting : client.waiting) {
    g_variant_unref(waiting.params);
  }
  client.waiting.clear();
  client.waitingBytes = 0;
}

// One pair of connection name and object path per registration, used by ListClients and
// HasRegistrations.
std::vector<std::pair<std::string, std::string>> ClientRegistry::List() const {
  QEL_TRACE();
  std::vector<std::pair<std::string, std::string>> clients;
  for (const auto& client : m_Clients) {
    for (const std::string& path : client.second.paths) {
      clients.emplace_back(client.first, path);
    }
  }
  return clients;
}

}  // namespace StudentDaemon
