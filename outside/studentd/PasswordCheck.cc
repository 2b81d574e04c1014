/*
 * Checks an administrator's password through PAM authentication and account management, then
 * confirms membership of the configured group through reentrant group and password lookups. The
 * conversation hands PAM the caller's password and user name, and PAM's failure delay is replaced
 * by a no-op.
 */
#include "PasswordCheck.h"

#include <grp.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QELLog.h"
#include "QELTrace.h"

namespace StudentDaemon {

using LibQELData::CQELLog;

namespace {

// Holds pointers to PamAccepts' arguments, which stay valid only for that PAM session.
struct Conversation {
  const std::string* user;
  const std::string* password;
};

// Answers PAM's prompts: the password for hidden ones, the user name for visible ones.
int Converse(int count, const struct pam_message** messages, struct pam_response** responses,
             void* data) {
  auto* conversation = static_cast<Conversation*>(data);
  if (count <= 0 || count > PAM_MAX_NUM_MSG || conversation == nullptr) {
    return PAM_CONV_ERR;
  }
  // PAM releases the replies with free, so they come from calloc and strdup; prompts of other
  // styles keep a null answer.
  auto* replies = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (replies == nullptr) {
    return PAM_BUF_ERR;
  }
  for (int i = 0; i < count; ++i) {
    const std::string* answer = nullptr;
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) {
      answer = conversation->password;
    }
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_ON) {
      answer = conversation->user;
    }
    if (answer != nullptr) {
      replies[i].resp = strdup(answer->c_str());
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// PAM's own failure delay would block the daemon; the daemon delays its answer instead.
void NoDelay(int, unsigned, void*) {}

bool PamAccepts(const PasswordCheckConfig& config, const std::string& user,
                const std::string& password) {
  Conversation conversation{&user, &password};
  struct pam_conv conv = {Converse, &conversation};
  pam_handle_t* pamh = nullptr;
  // An empty confDir passes null, which selects the system's PAM configuration.
  int rc = pam_start_confdir(config.service.c_str(), user.c_str(), &conv,
                             config.confDir.empty() ? nullptr : config.confDir.c_str(), &pamh);
  if (rc != PAM_SUCCESS) {
    CQELLog::WriteLine("qel-studentd: pam_start failed for service " + config.service,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    return false;
  }
  pam_set_item(pamh, PAM_FAIL_DELAY, reinterpret_cast<const void*>(&NoDelay));
  rc = pam_authenticate(pamh, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (rc == PAM_SUCCESS) {
    // Account checks run only when the password was accepted; either failure leaves rc
    // non-success.
    rc = pam_acct_mgmt(pamh, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  }
  if (rc != PAM_SUCCESS) {
    CQELLog::WriteLine("qel-studentd: PAM refused user " + user + ": " + pam_strerror(pamh, rc),
                       LibQELData::QEL_LOG_FAILURE, "", false);
  }
  // pam_end receives the final status so that modules see how the session ended.
  pam_end(pamh, rc);
  return rc == PAM_SUCCESS;
}

}  // namespace

// Reentrant lookups: checks run on worker threads, side by side.
bool IsGroupMember(const std::string& user, const std::string& group) {
  QEL_TRACE();
  std::vector<char> buffer(16384);
  struct group entry;
  struct group* found = nullptr;
  // The buffer starts at 16 KiB and doubles while the entry does not fit, up to 16 MiB; any other
  // error, or a missing group, leaves found null.
  while (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 24)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) {
    return false;
  }
  const gid_t gid = entry.gr_gid;
  // gr_mem lists explicit members only; a user whose primary group this is shows up through their
  // passwd entry instead, which is checked below.
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (user == *member) {
      return true;
    }
  }
  std::vector<char> accountBuffer(16384);
  struct passwd account;
  struct passwd* accountFound = nullptr;
  while (getpwnam_r(user.c_str(), &account, accountBuffer.data(), accountBuffer.size(),
                    &accountFound) == ERANGE &&
         accountBuffer.size() < (1u << 24)) {
    accountBuffer.resize(accountBuffer.size() * 2);
  }
  return accountFound != nullptr && account.pw_gid == gid;
}

bool CheckAdministratorPassword(const PasswordCheckConfig& config, const std::string& user,
                                const std::string& password) {
  QEL_TRACE();
  // Empty names or passwords are refused before PAM is started.
  if (user.empty() || password.empty()) {
    return false;
  }
  if (!PamAccepts(config, user, password)) {
    return false;
  }
  // Membership is looked up only after PAM accepts, so a wrong password never reaches the database
  // lookups.
  if (!IsGroupMember(user, config.adminGroup)) {
    CQELLog::WriteLine("qel-studentd: user " + user + " is not a member of " + config.adminGroup,
                       LibQELData::QEL_LOG_FAILURE, "", false);
    return false;
  }
  return true;
}

}  // namespace StudentDaemon
