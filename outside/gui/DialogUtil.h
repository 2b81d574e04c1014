// Widget helpers the library's dialogs share.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace LibQELGUI {

// The suite's window identity: WM class (the untranslated title, "QEL") and the icon file when it
// exists, else the default application icon.
void SetDialogIdentity(GtkWindow* dialog, const char* wmName, const std::string& iconFile);
// Transient for parent (when it is a window); x, y 0, 0 centres on the parent, else moves there.
void PlaceDialog(GtkWindow* dialog, GtkWidget* parent, int x, int y);

// A modal message box on parent: primary text, optional secondary text, shown literally. Returns
// the response.
int RunMessage(GtkWidget* parent, GtkMessageType type, GtkButtonsType buttons,
               const std::string& primary, const std::string& secondary = "");

// A button with a translated label and a widget name (tests and the theme find it by name).
GtkWidget* NewNamedButton(const char* label, const char* name);
// Row of a two-column table: a caption at the left, an entry (returned) filling the rest.
GtkWidget* AttachEntryRow(GtkTable* table, guint row, const char* caption, const char* entryName);
// A tree view inside a scrolled window with a frame; returns the scrolled window.
GtkWidget* NewScrolledTree(GtkWidget* tree, int width, int height);

// The image file at size x size, keeping its proportions; null when it cannot be read. New
// reference.
GdkPixbuf* LoadIconFile(const std::string& path, int size);

// Asks for a file to open; "" when cancelled. images limits the choice to pictures.
std::string ChooseFile(GtkWidget* parent, const char* title, bool images);

}  // namespace LibQELGUI
