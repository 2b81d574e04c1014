/*
 * Tracks wrong passwords in two maps, one per connection and account for lockouts and one per user
 * for slowing. Both queries first expire records that have been quiet for lockoutSeconds;
 * RecordFailure feeds both maps, and RecordSuccess removes the account's record and takes one
 * failure back from the user.
 */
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
    // Age is measured from the latest failure: with lockoutSeconds 60, a record that last failed
    // at 100 is removed at 160.
    it = nowSeconds - it->second.lastFailure >= m_iLockoutSeconds ? m_Records.erase(it)
                                                                   : std::next(it);
  }
  for (auto it = m_Users.begin(); it != m_Users.end();) {
    it = nowSeconds - it->second.lastFailure >= m_iLockoutSeconds ? m_Users.erase(it)
                                                                   : std::next(it);
  }
}

size_t FailedAttempts::TargetsOf(const std::string& connection) const {
  size_t count = 0;
  // An empty account sorts first, so the walk starts at the connection's first key and counts its
  // adjacent entries.
  for (auto it = m_Records.lower_bound({connection, ""});
       it != m_Records.end() && it->first.first == connection; ++it) {
    ++count;
  }
  return count;
}

bool FailedAttempts::IsLockedOut(const std::string& connection, const std::string& target,
                                 long long nowSeconds) {
  QEL_TRACE();
  Expire(nowSeconds);
  auto it = m_Records.find({connection, target});
  if (it == m_Records.end()) {
    // An account with no record is refused once the connection already holds records for
    // kMaxTargetsPerCaller accounts.
    return TargetsOf(connection) >= kMaxTargetsPerCaller;
  }
  return it->second.failures >= m_iMaxFailures;
}

bool FailedAttempts::IsSlowed(uid_t user, long long nowSeconds) {
  QEL_TRACE();
  Expire(nowSeconds);
  auto it = m_Users.find(user);
  return it != m_Users.end() && it->second.failures >= m_iMaxFailures;
}

void FailedAttempts::RecordFailure(uid_t user, const std::string& connection,
                                   const std::string& target, long long nowSeconds) {
  QEL_TRACE();
  // operator[] creates a zeroed record on the first failure, so both counts start from one.
  for (Record* record : {&m_Records[{connection, target}], &m_Users[user]}) {
    ++record->failures;
    record->lastFailure = nowSeconds;
  }
}

void FailedAttempts::RecordSuccess(uid_t user, const std::string& connection,
                                   const std::string& target) {
  QEL_TRACE();
  m_Records.erase({connection, target});
  auto it = m_Users.find(user);
  // Only one failure is taken back and the timestamp stays, so earlier failures count until they
  // expire.
  if (it != m_Users.end() && --it->second.failures <= 0) {
    m_Users.erase(it);
  }
}

void FailedAttempts::ForgetConnection(const std::string& connection) {
  QEL_TRACE();
  // Keys order by connection first, so one range erase removes that connection's records.
  m_Records.erase(m_Records.lower_bound({connection, ""}),
                  m_Records.lower_bound({connection + '\x01', ""}));
}

}  // namespace StudentDaemon
