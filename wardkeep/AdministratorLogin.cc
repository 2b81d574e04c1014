/*
 * Shows the administrator login modally over the caller's window on the caller's own IPC
 * connection and reports whether it was accepted.
 */
#include "AdministratorLogin.h"

#include <libintl.h>

#include "InputAccountWindow.h"
#include "QELTrace.h"

namespace Wardkit {

bool LogInAgain(GtkWindow* parent, IPCAPI::IPCStudentAPI* api) {
  QEL_TRACE();
  InputAccountWindow login(api);
  login.Init();
  login.SetParent(parent, gettext("The student service no longer knows your login (it may have "
                                  "restarted). Please log in again."));
  login.Show();
  int result = -1;
  login.GetLoginResult(result);
  // Only 1 counts as accepted: 0 after three failures and -1 after Cancel or closing both give
  // false.
  return result > 0;
}

}  // namespace Wardkit
