#include "FailedAttempts.h"

#include "QELTrace.h"

namespace StudentDaemon {

FailedAttempts::FailedAttempts(int maxFailures, int lockoutSeconds)
    : m_iMaxFailures(maxFailures), m_iLockoutSeconds(lockoutSeconds) {
  QEL_TRACE();
}

// Quiet long enough: a fresh start.
void FailedAttempts::Expire(long long nowSeconds) {
  for (auto it = m_Records.begin(); it != m_Records.end();) {
    it = nowSeconds - it->second.lastFailure >= m_iLockoutSeconds ? m_Records.erase(it)
                                                                   : std::next(it);
  }
}

size_t FailedAttempts::TargetsOf(uid_t caller) const {
  size_t count = 0;
  for (auto it = m_Records.lower_bound({caller, ""});
       it != m_Records.end() && it->first.first == caller; ++it) {
    ++count;
  }
  return count;
}

bool FailedAttempts::IsLockedOut(uid_t caller, const std::string& target, long long nowSeconds) {
  QEL_TRACE();
  Expire(nowSeconds);
  auto it = m_Records.find({caller, target});
  if (it == m_Records.end()) return TargetsOf(caller) >= kMaxTargetsPerCaller;
  return it->second.failures >= m_iMaxFailures;
}

void FailedAttempts::RecordFailure(uid_t caller, const std::string& target, long long nowSeconds) {
  QEL_TRACE();
  Record& record = m_Records[{caller, target}];
  ++record.failures;
  record.lastFailure = nowSeconds;
}

void FailedAttempts::Reset(uid_t caller, const std::string& target) {
  QEL_TRACE();
  m_Records.erase({caller, target});
}

}  // namespace StudentDaemon
