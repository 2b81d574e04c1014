// A rate quota per user: a bucket of `burst` calls that refills at `perSecond`. Root is not
// limited. Users who have not called for a while are forgotten, so the table stays small.
#pragma once

#include <sys/types.h>

#include <map>

namespace StudentDaemon {

class CallQuota {
 public:
  CallQuota(unsigned burst, unsigned perSecond);

  // Takes one call from uid's bucket; false when it is empty. nowUs: a monotonic clock.
  bool Take(uid_t uid, long long nowUs);

 private:
  struct Bucket {
    double tokens = 0;
    long long updatedUs = 0;
  };
  const double m_dBurst;
  const double m_dPerSecond;
  std::map<uid_t, Bucket> m_Buckets;
};

}  // namespace StudentDaemon
