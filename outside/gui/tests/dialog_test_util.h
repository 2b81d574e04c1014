// What the tests of the GUI library's dialogs share: finding a dialog and its named widgets,
// acting on them as a person would, and reading what the lists show.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace DialogTest {

// The shown top-level window that holds a widget with this name, or null.
GtkWidget* ToplevelWith(const std::string& widgetName);
// The named widget below root; fails the test (and returns null) when there is none.
GtkWidget* Named(GtkWidget* root, const std::string& name);

void SetText(GtkWidget* root, const std::string& entryName, const std::string& text);
void Click(GtkWidget* root, const std::string& buttonName);
// Selects a row of a tree view (row of what the view shows).
void SelectRow(GtkWidget* root, const std::string& treeName, int row);
// The strings of one column, as the view shows them, top to bottom.
std::vector<std::string> ColumnTexts(GtkWidget* root, const std::string& treeName, int column);
std::string LabelText(GtkWidget* root, const std::string& labelName);

// Writes Lumadeck.xml into the staged configuration folder.
void WriteShellSettings(const std::string& categoriesXml);

}  // namespace DialogTest
