/*
 * Rate-limits calls per uid with token buckets: Take refills a user's bucket by elapsed time times
 * the rate, capped at the burst, and spends one token. A missing bucket counts as full, so full
 * ones are pruned on every call.
 */
#include "CallQuota.h"

#include <algorithm>

#include "QELTrace.h"

namespace StudentDaemon {

CallQuota::CallQuota(unsigned burst, unsigned perSecond)
    : m_dBurst(burst), m_dPerSecond(perSecond) {
  QEL_TRACE();
}

bool CallQuota::Take(uid_t uid, long long nowUs) {
  QEL_TRACE();
  if (uid == 0) {
    return true;
  }
  // A full bucket is the same as none: drop those, so the table holds only recent callers.
  for (auto it = m_Buckets.begin(); it != m_Buckets.end();) {
    const double refilled = it->second.tokens +
                            (nowUs - it->second.updatedUs) / 1e6 * m_dPerSecond;
    it = refilled >= m_dBurst ? m_Buckets.erase(it) : std::next(it);
  }
  auto found = m_Buckets.find(uid);
  // A new caller starts full: with a burst of 50, its first call leaves 49 tokens.
  Bucket bucket{m_dBurst, nowUs};
  if (found != m_Buckets.end()) {
    bucket = found->second;
    bucket.tokens = std::min(m_dBurst, bucket.tokens + (nowUs - bucket.updatedUs) / 1e6 * m_dPerSecond);
    bucket.updatedUs = nowUs;
  }
  if (bucket.tokens < 1) {
    m_Buckets[uid] = bucket;
    return false;
  }
  bucket.tokens -= 1;
  m_Buckets[uid] = bucket;
  return true;
}

}  // namespace StudentDaemon
