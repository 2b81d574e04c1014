#include "ClientRegistry.h"

#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using LibQELData::CQELLog;

ClientRegistry::ClientRegistry(GDBusConnection* connection) : m_pConnection(connection) {
  QEL_TRACE();
}

int ClientRegistry::Add(const std::string& sender, const std::string& path) {
  QEL_TRACE();
  // Bounded: every registration is kept for the life of the caller's connection.
  if (path.size() > P::MAX_CLIENT_PATH_BYTES ||
      path.compare(0, std::string(P::CLIENT_PATH_PREFIX).size(), P::CLIENT_PATH_PREFIX) != 0) {
    return P::RESULT_INVALID;
  }
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end() && m_Clients.size() >= P::MAX_REGISTERED_CALLERS) {
    return P::RESULT_LIMIT_REACHED;
  }
  std::set<std::string>& paths = m_Clients[sender];
  if (paths.count(path) == 0 && paths.size() >= P::MAX_REGISTRATIONS_PER_CALLER) {
    return P::RESULT_LIMIT_REACHED;
  }
  paths.insert(path);
  return P::RESULT_OK;
}

void ClientRegistry::Remove(const std::string& sender, const std::string& path) {
  QEL_TRACE();
  auto it = m_Clients.find(sender);
  if (it == m_Clients.end()) return;
  it->second.erase(path);
  if (it->second.empty()) m_Clients.erase(it);
}

void ClientRegistry::RemoveConnection(const std::string& sender) {
  QEL_TRACE();
  m_Clients.erase(sender);
}

void ClientRegistry::EmitToAll(const char* member, GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  for (const auto& client : m_Clients) {
    for (const std::string& path : client.second) EmitOne(client.first, path, member, params);
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitToConnection(const std::string& sender, const char* member,
                                      GVariant* params) {
  QEL_TRACE();
  g_variant_ref_sink(params);
  auto it = m_Clients.find(sender);
  if (it != m_Clients.end()) {
    for (const std::string& path : it->second) EmitOne(sender, path, member, params);
  }
  g_variant_unref(params);
}

void ClientRegistry::EmitOne(const std::string& sender, const std::string& path,
                             const char* member, GVariant* params) {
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

std::vector<std::pair<std::string, std::string>> ClientRegistry::List() const {
  QEL_TRACE();
  std::vector<std::pair<std::string, std::string>> clients;
  for (const auto& client : m_Clients) {
    for (const std::string& path : client.second) clients.emplace_back(client.first, path);
  }
  return clients;
}

}  // namespace StudentDaemon
