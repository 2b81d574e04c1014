#include "FailedAttempts.h"

#include "QELTrace.h"

namespace StudentDaemon {

FailedAttempts::FailedAttempts(int maxFailures, int lockoutSeconds)
    : m_iMaxFailures(maxFailures), m_iLockoutSeconds(lockoutSeconds) {
  QEL_TRACE();
}

bool FailedAttempts::IsLockedOut(uid_t uid, long long nowSeconds) {
  QEL_TRACE();
  auto it = m_Records.find(uid);
  if (it == m_Records.end()) return false;
  if (nowSeconds - it->second.lastFailure >= m_iLockoutSeconds) {
    m_Records.erase(it);  // quiet long enough: a fresh start
    return false;
  }
  return it->second.failures >= m_iMaxFailures;
}

void FailedAttempts::RecordFailure(uid_t uid, long long nowSeconds) {
  QEL_TRACE();
  Record& record = m_Records[uid];
  ++record.failures;
  record.lastFailure = nowSeconds;
}

void FailedAttempts::Reset(uid_t uid) {
  QEL_TRACE();
  m_Records.erase(uid);
}

}  // namespace StudentDaemon
