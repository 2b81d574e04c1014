// Failed password checks, kept so that guessing is slow without shutting the administrator out
// of a student's seat.
//
// - A lockout belongs to the program that guessed: after maxFailures wrong passwords for one
//   account on one bus connection, that connection's checks of that account are refused until
//   a quiet period has passed. An administrator who opens a new program at the same seat is not
//   refused.
// - The user pays with time: once a user's programs together have maxFailures failures within
//   the quiet period, every further check of that user waits a few seconds before it runs, the
//   right password included. So a student guesses at most a few times a minute, and the
//   administrator's login at that seat still works after that short wait.
// A connection may have failures against at most kMaxTargetsPerCaller accounts at once; beyond
// that its checks of further accounts are refused too, so the table stays bounded (and goes with
// the connection).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace StudentDaemon {

class FailedAttempts {
 public:
  static constexpr size_t kMaxTargetsPerCaller = 16;

  FailedAttempts(int maxFailures, int lockoutSeconds);

  // nowSeconds: a monotonic clock in seconds.
  bool IsLockedOut(const std::string& connection, const std::string& target,
                   long long nowSeconds);
  // Whether the user's checks must wait first.
  bool IsSlowed(uid_t user, long long nowSeconds);
  void RecordFailure(uid_t user, const std::string& connection, const std::string& target,
                     long long nowSeconds);
  // A right password: the connection's record of the account goes, and the failure counted for
  // the user in advance is taken back.
  void RecordSuccess(uid_t user, const std::string& connection, const std::string& target);
  void ForgetConnection(const std::string& connection);

 private:
  struct Record {
    int failures = 0;
    long long lastFailure = 0;
  };
  using Key = std::pair<std::string, std::string>;  // connection, account
  void Expire(long long nowSeconds);
  size_t TargetsOf(const std::string& connection) const;

  const int m_iMaxFailures;
  const int m_iLockoutSeconds;
  std::map<Key, Record> m_Records;
  std::map<uid_t, Record> m_Users;
};

}  // namespace StudentDaemon
