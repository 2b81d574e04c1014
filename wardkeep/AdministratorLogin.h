// Logging in again while the main window is open, when the daemon has forgotten the
// administrator (it keeps a login only for the life of its own process).
#pragma once

#include <gtk/gtk.h>

#include "IPCStudentAPI.h"

namespace Wardkit {

// Runs the login window over parent, on the main window's connection, with a prompt that says
// why. True when the login was accepted. Main thread, GDK lock held.
bool LogInAgain(GtkWindow* parent, IPCAPI::IPCStudentAPI* api);

}  // namespace Wardkit
