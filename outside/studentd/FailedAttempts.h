// Failed password checks per user id: after too many, that user's checks are refused until a
// quiet period has passed since the last failure.
#pragma once

#include <sys/types.h>

#include <map>

namespace StudentDaemon {

class FailedAttempts {
 public:
  FailedAttempts(int maxFailures, int lockoutSeconds);

  // nowSeconds: a monotonic clock in seconds.
  bool IsLockedOut(uid_t uid, long long nowSeconds);
  void RecordFailure(uid_t uid, long long nowSeconds);
  void Reset(uid_t uid);

 private:
  struct Record {
    int failures = 0;
    long long lastFailure = 0;
  };
  const int m_iMaxFailures;
  const int m_iLockoutSeconds;
  std::map<uid_t, Record> m_Records;
};

}  // namespace StudentDaemon
