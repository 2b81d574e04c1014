// Where a program's single-instance lock really lives.
#pragma once

#include <string>

namespace LibQELData {

// The lock file that stands for the lock path a program names (its lock constant, in the
// shared /tmp/). Locks are per user, so no other user can plant anything at them and a process
// left behind by another student holds nothing the next student needs: the same file name in the
// first usable of the user's runtime folder (QEL_ROOT/run/user/UID/QEL/), a QEL-UID folder of
// the user's own beside the named path, and the user's state folder (one folder per host, as a
// home may be shared between machines). Planted paths met on the way are logged at level 2.
// "" when there is no safe place at all.
std::string UserLockFile(const std::string& path);

}  // namespace LibQELData
