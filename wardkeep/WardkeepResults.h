// The student daemon's answers that Wardkeep acts on (the int& result of the IPC library's save
// calls; outside/studentd/README.md lists them all).
#pragma once

namespace Wardkit {
namespace WardkeepResults {

// A guarded setting from a caller the daemon does not know as an administrator, for example
// because the daemon restarted since the login.
const int NOT_AUTHORISED = 3;
// The student information is complete and only an administrator may change it.
const int STUDENT_INFO_LOCKED = 4;

}  // namespace WardkeepResults
}  // namespace Wardkit
