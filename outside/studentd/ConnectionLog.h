// The level-1 lines an administrator reads to follow the programs: each program's connection
// that registers for callbacks, and its end.
#pragma once

#include <sys/types.h>

#include <string>

#include "ClientRegistry.h"

namespace StudentDaemon {

bool HasRegistrations(const ClientRegistry& clients, const std::string& sender);
void LogConnected(const std::string& sender, uid_t uid);
void LogDisconnected(const std::string& sender, const std::string& how);

}  // namespace StudentDaemon
