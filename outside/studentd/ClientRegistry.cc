#include "ClientRegistry.h"

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

namespace {

struct PingContext {
  ClientRegistry* registry;
  std::string sender;
};

// What a signal costs in the bus's queue: the body and a header with the names.
gsize SignalBytes(const std::string& path, const char* member, GVariant* params) {
  return g_variant_get_size(params) + path.size() + std::string(member).size() + 160;
}

}  // namespace

ClientRegistry::ClientRegistry(GDBusConnection* connection)
    : m_pConnection(connection), m_pCancellable(g_cancellable_new()) {
  QEL_TRACE();
}

ClientRegistry::~ClientRegistry() {
  QEL_TRACE();
  g_cancellable_cancel(m_pCancellable);
  g_object_unref(m_pCancellable);
  for (auto& client : m_Clients) FreeWaiting(client.second);
}

size_t ClientRegistry::CallersOf(uid_t uid) const {
  size_t count = 0;
  for (const auto& client : m_Clients) count += client.second.uid == uid;
  for (const auto& dropped : m_Dropped) count += dropped.second == uid;
  return count;
}

int ClientRegistry::Add(const std::string& sender, uid_t uid, const std::string& path) {
  QEL_TRACE();
  // Bounded: every registration is kept for the life of the caller's connection.
  if (path.size() > P::MAX_CLIENT_PATH_BYTES ||
      path.compare(0, std::string(P::CLIENT_PATH_PREFIX).size(), P::CLIENT_PATH_PREFIX) != 0) {
    return P::RESULT_INVALID;
  }
  if (m_Dropped.count(sender) != 0) return P::RESULT_LIMIT_REACHED;
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end() && uid != 0) {
    size_t others = 0;
    for (const auto& client : m_Clients) others += client.second.uid != 0;
    if (others >= P::MAX_REGISTERED_CALLERS ||
        CallersOf(uid) >= P::MAX_REGISTERED_CALLERS_PER_USER) {
      return P::RESULT_LIMIT_REACHED;
    }
  }
  Client& client = m_Clients[sender];
  client.uid = uid;
  if (client.paths.count(path) == 0 && client.paths.size() >= P::MAX_REGISTRATIONS_PER_CALLER) {
    return P::RESULT_LIMIT_REACHED;
  }
  client.paths.insert(path);
  return P::RESULT_OK;
}

void ClientRegistry::Remove(const std::string& sender, const std::string& path) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) return;
  it->second.paths.erase(path);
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
  m_Dropped.erase(sender);
}

void ClientRegistry::EmitToAll(const char* member, GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  // A client may be dropped on the way, so walk over the names, not the map.
  std::vector<std::string> senders;
  for (const auto& client : m_Clients) senders.push_back(client.first);
  for (const std::string& sender : senders) EmitToConnection(sender, member, params);
  g_variant_unref(params);
}

void ClientRegistry::EmitToConnection(const std::string& sender, const char* member,
                                      GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  auto it = m_Clients.find(sender);
  if (it != m_Clients.end()) {
    const std::set<std::string> paths = it->second.paths;
    for (const std::string& path : paths) {
      it = m_Clients.find(sender);
      if (it == m_Clients.end()) break;
      EmitOne(sender, it->second, path, member, params);
    }
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitOne(const std::string& sender, Client& client, const std::string& path,
                             const char* member, GVariant* params) {
  QEL_TRACE();
  const gsize bytes = SignalBytes(path, member, params);
  // A signal larger than the window still goes, alone, to a program that has read everything.
  const bool fits = client.unreadBytes == 0 || client.unreadBytes + bytes <= kWindowBytes;
  if (client.waiting.empty() && fits) {
    if (Send(sender, client, path, member, params, bytes)) PingIfDue(sender, client);
    return;
  }
  Wait(sender, client, path, member, params, bytes);
}

bool ClientRegistry::Send(const std::string& sender, Client& client, const std::string& path,
                          const char* member, GVariant* params, gsize bytes) {
  QEL_TRACE();
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(m_pConnection, sender.c_str(), path.c_str(),
                                     P::CALLBACK_INTERFACE, member, params, &error)) {
    CQELLog::WriteLine("qel-studentd: cannot send " + std::string(member) + " to " + sender +
                           ": " + error->message,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    g_error_free(error);
    return false;
  }
  client.unreadBytes += bytes;
  return true;
}

// NOTE: may drop the client, so the caller must not use client afterwards.
void ClientRegistry::Wait(const std::string& sender, Client& client, const std::string& path,
                          const char* member, GVariant* params, gsize bytes) {
  QEL_TRACE();
  const bool isLock = g_strcmp0(member, "NotifyLockStatusChanged") == 0;
  for (auto it = client.waiting.begin(); it != client.waiting.end();) {
    if (it->path == path && it->member == member) {
      if (g_variant_equal(it->params, params)) return;  // already on its way
      if (isLock) {  // only the latest lock state matters
        client.waitingBytes -= it->bytes;
        g_variant_unref(it->params);
        it = client.waiting.erase(it);
        continue;
      }
    }
    ++it;
  }
  client.waiting.push_back({path, member, g_variant_ref(params), bytes});
  client.waitingBytes += bytes;
  if (client.waitingBytes > kMaxWaitingBytes) {
    Drop(sender, "too much waits for it unread");
    return;
  }
  PingIfDue(sender, client);
}

void ClientRegistry::PingIfDue(const std::string& sender, Client& client) {
  QEL_TRACE();
  if (client.pingInFlight || client.unreadBytes < kWindowBytes / 2) return;
  client.pingInFlight = true;
  client.pingCoversBytes = client.unreadBytes;
  // Every bus client answers Peer.Ping by itself, once it has read what came before.
  g_dbus_connection_call(m_pConnection, sender.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping",
                         nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kPingTimeoutMs,
                         m_pCancellable, PingDoneStatic, new PingContext{this, sender});
}

void ClientRegistry::PingDoneStatic(GObject* source, GAsyncResult* res, gpointer data) {
  auto* context = static_cast<PingContext*>(data);
  if (context == nullptr) return;
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (reply != nullptr) g_variant_unref(reply);
  // Cancelled: the registry is gone.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    context->registry->PingDone(context->sender, reply != nullptr);
  }
  g_clear_error(&error);
  delete context;
}

void ClientRegistry::PingDone(const std::string& sender, bool answered) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) return;
  Client& client = it->second;
  if (!answered) {
    Drop(sender, "it does not answer while its callbacks wait");
    return;
  }
  client.pingInFlight = false;
  client.unreadBytes -= client.pingCoversBytes;
  client.pingCoversBytes = 0;
  Flush(sender, client);
  PingIfDue(sender, client);
}

void ClientRegistry::Flush(const std::string& sender, Client& client) {
  QEL_TRACE();
  while (!client.waiting.empty()) {
    Waiting& next = client.waiting.front();
    if (client.unreadBytes != 0 && client.unreadBytes + next.bytes > kWindowBytes) return;
    Send(sender, client, next.path, next.member.c_str(), next.params, next.bytes);
    client.waitingBytes -= next.bytes;
    g_variant_unref(next.params);
    client.waiting.pop_front();
  }
}

void ClientRegistry::Drop(const std::string& sender, const std::string& why) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) return;
  CQELLog::WriteLine("qel-studentd: dropped the callbacks of " + sender + " (uid " +
                         std::to_string(it->second.uid) + "): " + why,
                     LibQELData::QEL_LOG_FAILURE, "", false);
  m_Dropped[sender] = it->second.uid;
  FreeWaiting(it->second);
  m_Clients.erase(it);
}

void ClientRegistry::FreeWaiting(Client& client) {
  for (Waiting& waiting : client.waiting) g_variant_unref(waiting.params);
  client.waiting.clear();
  client.waitingBytes = 0;
}

std::vector<std::pair<std::string, std::string>> ClientRegistry::List() const {
  QEL_TRACE();
  std::vector<std::pair<std::string, std::string>> clients;
  for (const auto& client : m_Clients) {
    for (const std::string& path : client.second.paths) clients.emplace_back(client.first, path);
  }
  return clients;
}

}  // namespace StudentDaemon
