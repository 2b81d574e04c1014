// The administrator check: the password through PAM, and membership of the administrators'
// group through the user and group database. The password is never logged or kept.
#pragma once

#include <string>

namespace StudentDaemon {

struct PasswordCheckConfig {
  std::string service;    // PAM service name
  std::string confDir;    // PAM configuration folder; empty for the system's
  std::string adminGroup;
};

// True when PAM accepts user's password (authentication and account) and user belongs to the
// administrators' group. Safe to call from several threads at once; it may take long (a slow
// PAM stack), so the daemon calls it off its main thread.
bool CheckAdministratorPassword(const PasswordCheckConfig& config, const std::string& user,
                                const std::string& password);

// True when user is a member of group, listed or by primary group.
bool IsGroupMember(const std::string& user, const std::string& group);

}  // namespace StudentDaemon
