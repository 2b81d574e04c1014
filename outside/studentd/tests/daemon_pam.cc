/*
 * Writes the files a test daemon reads for users and passwords: a pam_matrix passdb, passwd and
 * group files for nss_wrapper, and a PAM service file that can start with a pam_exec gate.
 */
#include "daemon_pam.h"

#include "qel_test_util.h"

namespace StudentDaemonTest {

namespace {

constexpr const char* kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
constexpr const char* kPamExec = "/usr/lib/x86_64-linux-gnu/security/pam_exec.so";

}  // namespace

// Each user's uid is used as both uid and gid, with a group of the same id. For example,
// administrators a and b give "admin:x:3000:a,b", and no administrators gives an empty member
// list.
void WriteMachineUsers(const std::string& folder, const std::vector<MachineUser>& users) {
  std::string passdb;
  std::string passwd =
      "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n";
  std::string groups = "root:x:0:\nnogroup:x:65534:\n";
  std::string administrators;
  for (const MachineUser& user : users) {
    const std::string id = std::to_string(user.uid);
    passdb += user.name + ":" + user.password + ":qel-studentd\n";
    passwd += user.name + ":x:" + id + ":" + id + "::/nonexistent:/bin/false\n";
    groups += user.name + ":x:" + id + ":\n";
    if (user.administrator) {
      administrators += (administrators.empty() ? "" : ",") + user.name;
    }
  }
  QelTest::WriteFile(folder + "/passdb", passdb);
  QelTest::WriteFile(folder + "/passwd", passwd);
  QelTest::WriteFile(folder + "/group", groups + "admin:x:3000:" + administrators + "\n");
}

// The gate line comes first, so pam_exec runs the script before pam_matrix checks the password.
// Both lines are required.
void WriteDaemonPam(const std::string& folder, const std::string& gateScript) {
  const std::string passdb = folder + "/passdb";
  std::string config;
  if (!gateScript.empty()) {
    QelTest::WriteFile(folder + "/gate.sh", gateScript);
    config = std::string("auth required ") + kPamExec + " quiet /bin/sh " + folder + "/gate.sh\n";
  }
  config += std::string("auth required ") + kPamMatrix + " passdb=" + passdb + "\n" +
            "account required " + kPamMatrix + " passdb=" + passdb + "\n";
  QelTest::WriteFile(folder + "/pam/qel-studentd", config);
}

}  // namespace StudentDaemonTest
