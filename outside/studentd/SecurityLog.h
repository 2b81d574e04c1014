// The daemon's record for the administrator: refusals, password checks and authentications, in a
// file of their own next to the daemon's log. The daemon's log also holds the trace of every
// call, which a busy or hostile client turns over within minutes; this file holds only these
// lines, so a flood cannot push them out:
// - a password check (its outcome, the account, the caller) is always written; a user has few
//   of them, since checks are slowed after failures;
// - other refusals are rate-limited per user (kBurst at once, then one every kSecondsPerLine);
//   what is held back is counted and named in the user's next line.
// The file is turned over at kMaxBytes into one older generation (FILE.1). Every line also goes
// to the daemon's log at level 2, when it is written here.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace StudentDaemon {

class SecurityLog {
 public:
  // path: the file; "" for the default (root: QEL_ROOT/var/log/QEL/qel-studentd.security.log,
  // anyone else: their own state folder).
  explicit SecurityLog(const std::string& path);
  ~SecurityLog();
  SecurityLog(const SecurityLog&) = delete;
  SecurityLog& operator=(const SecurityLog&) = delete;

  void PasswordCheck(uid_t uid, const std::string& text);
  void Refusal(uid_t uid, const std::string& text);

  static constexpr int kBurst = 20;
  static constexpr int kSecondsPerLine = 1;
  static constexpr long kMaxBytes = 4 * 1024 * 1024;

 private:
  struct Budget {
    double lines = kBurst;
    long long updatedUs = 0;
    long heldBack = 0;
  };
  void Write(const std::string& text);
  bool Open();
  void TurnOver();

  std::string m_strPath;
  int m_fd = -1;
  bool m_bOpenReported = false;  // a file that cannot be opened is reported once
  std::map<uid_t, Budget> m_Budgets;
};

}  // namespace StudentDaemon
