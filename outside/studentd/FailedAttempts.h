// Failed password checks per calling user and account tried: after too many, that caller's checks
// of that account are refused until a quiet period has passed since the last failure. Guesses at
// one account so never lock another (a student guessing at root's password does not lock the
// teacher out of the student's session). A caller may have failures against at most
// kMaxTargetsPerCaller accounts at once; beyond that its checks of further accounts are refused
// too, so the table stays bounded.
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
  bool IsLockedOut(uid_t caller, const std::string& target, long long nowSeconds);
  void RecordFailure(uid_t caller, const std::string& target, long long nowSeconds);
  void Reset(uid_t caller, const std::string& target);

 private:
  struct Record {
    int failures = 0;
    long long lastFailure = 0;
  };
  using Key = std::pair<uid_t, std::string>;
  void Expire(long long nowSeconds);
  size_t TargetsOf(uid_t caller) const;

  const int m_iMaxFailures;
  const int m_iLockoutSeconds;
  std::map<Key, Record> m_Records;
};

}  // namespace StudentDaemon
