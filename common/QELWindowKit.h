// The parts of the suite's frame that need GTK alone (no settings, no log), so that programs
// outside the student package share them too: the desktop theme, minimum sizes, the keys of a
// dialog and a message box.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace QELFrame {

// A tool window's base look: the GTK 2 theme Adwaita of a current desktop (Debian's
// gnome-themes-extra), when it is installed. Call before ParseThemeResource, so that the Blue
// theme still styles the shell's named widgets; the shell itself does not call it.
void UseDesktopTheme();

// A widget at least width x height, and larger where its contents need it in the style it is
// drawn with, so that a button's label is never cut. The comparison is made at every size
// request, not once: a widget gets its theme's style only inside its window.
void SetMinimumSize(GtkWidget* widget, int width, int height);

// What people expect of a window: Enter is okButton (also in an entry, unless the entry's Enter
// already does something of its own), Escape is cancelButton. Either may be null. Call once
// the buttons are packed into the window.
void SetDialogKeys(GtkWindow* window, GtkWidget* okButton, GtkWidget* cancelButton);

// Runs a modal message box and destroys it; returns the response. The text is shown literally,
// never as a format.
int RunMessageBox(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                  GtkButtonsType buttons, const std::string& text,
                  GtkWindowPosition position = GTK_WIN_POS_NONE);
}  // namespace QELFrame
