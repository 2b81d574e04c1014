// The student daemon's answers that Wardkeep acts on (the int& result of the IPC library's save
// calls; outside/studentd/README.md lists them all), by the names of the daemon's protocol.
#pragma once

#include "QELStudentProtocol.h"

namespace Wardkit {
namespace WardkeepResults {

// Done as asked.
constexpr int OK = QELStudentProtocol::RESULT_OK;
// A guarded setting from a caller the daemon does not know as an administrator, for example
// because the daemon restarted since the login.
constexpr int NOT_AUTHORISED = QELStudentProtocol::RESULT_NOT_AUTHORISED;
// The student information is complete and only an administrator may change it.
constexpr int STUDENT_INFO_LOCKED = QELStudentProtocol::RESULT_STUDENT_INFO_LOCKED;
// Not an administrator's account and password.
constexpr int PASSWORD_REFUSED = QELStudentProtocol::RESULT_PASSWORD_REFUSED;

}  // namespace WardkeepResults
}  // namespace Wardkit
