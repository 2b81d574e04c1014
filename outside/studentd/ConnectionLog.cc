/*
 * Writes info-level log lines when a program's connection registers or ends, naming its user, and
 * answers whether a connection still holds registrations by scanning the registry's list.
 */
#include "ConnectionLog.h"

#include <pwd.h>

#include <vector>

#include "LibQELData.h"

namespace StudentDaemon {

using LibQELData::CQELLog;

namespace {

std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r fills entry from the 16 KiB buffer; on an error or an unknown uid the line shows
  // just the number, as in "uid 1234".
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return "uid " + std::to_string(uid);
  }
  return std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
}

}  // namespace

bool HasRegistrations(const ClientRegistry& clients, const std::string& sender) {
  for (const auto& client : clients.List()) {
    if (client.first == sender) {
      return true;
    }
  }
  return false;
}

void LogConnected(const std::string& sender, uid_t uid) {
  CQELLog::WriteLine("qel-studentd: program " + sender + " of " + UserName(uid) + " connected",
                     LibQELData::QEL_LOG_INFO, "", false);
}

void LogDisconnected(const std::string& sender, const std::string& how) {
  CQELLog::WriteLine("qel-studentd: program " + sender + " disconnected (" + how + ")",
                     LibQELData::QEL_LOG_INFO, "", false);
}

}  // namespace StudentDaemon
