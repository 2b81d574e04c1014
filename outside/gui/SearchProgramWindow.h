// A program-search window that the library opens for itself (from the shell-settings editor):
// no object is handed out, and the window frees everything behind it when it closes.
#pragma once

#include <gtk/gtk.h>

namespace LibQELGUI {

void OpenProgramSearch(GtkWidget* parent);

}  // namespace LibQELGUI
