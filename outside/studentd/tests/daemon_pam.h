// The users and the PAM a test gives the daemon: pam_matrix in the daemon's own configuration
// folder (--pam-config-dir folder/pam) with the passwords of folder/passdb, and the users and
// groups nss_wrapper shows it (folder/passwd, folder/group; QelTest::NssWrapperEnv(folder)).
#pragma once

#include <string>
#include <vector>

namespace StudentDaemonTest {

// A user of the test machine besides root and nobody, with a group of its own.
struct MachineUser {
  std::string name;
  std::string password;  // in pam_matrix's passdb
  int uid;
  bool administrator;  // in the group admin
};

// Writes folder/passwd, folder/group and folder/passdb with users.
void WriteMachineUsers(const std::string& folder, const std::vector<MachineUser>& users);

// Writes the daemon's PAM configuration to folder/pam. With a gate, pam_exec first runs
// gateScript (written to folder/gate.sh, run by /bin/sh with PAM_USER set) and the check goes
// on when it ends.
void WriteDaemonPam(const std::string& folder, const std::string& gateScript = "");

}  // namespace StudentDaemonTest
