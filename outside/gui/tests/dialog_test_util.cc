/*
 * Helpers through which the dialog tests find a shown top-level window by the name of a widget it
 * holds, look up named widgets below it, and drive or read them. Each helper that takes a root and
 * a name looks the widget up through Named. A missing widget therefore fails the test once, and
 * the helper then does nothing or returns an empty value. Click pumps pending events after
 * clicking, so handlers have run before the test reads what they changed.
 */
#include "dialog_test_util.h"

#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "qel_test_util.h"

namespace DialogTest {

GtkWidget* ToplevelWith(const std::string& widgetName) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  // The loop stops at the first match. Hidden windows are passed over, so a dialog that is hidden
  // but not yet destroyed is not found.
  for (GList* l = toplevels; l != nullptr && found == nullptr; l = l->next) {
    GtkWidget* window = GTK_WIDGET(l->data);
    if (gtk_widget_get_visible(window) && QelTest::FindWidgetByName(window, widgetName)) {
      found = window;
    }
  }
  // Only the list is freed; its windows were not referenced for it.
  g_list_free(toplevels);
  return found;
}

GtkWidget* Named(GtkWidget* root, const std::string& name) {
  GtkWidget* widget = root != nullptr ? QelTest::FindWidgetByName(root, name) : nullptr;
  EXPECT_NE(nullptr, widget) << "no widget named " << name;
  return widget;
}

void SetText(GtkWidget* root, const std::string& entryName, const std::string& text) {
  if (GtkWidget* entry = Named(root, entryName)) {
    gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
  }
}

void Click(GtkWidget* root, const std::string& buttonName) {
  GtkWidget* button = Named(root, buttonName);
  if (button == nullptr) {
    return;
  }
  // gtk_button_clicked emits the signal even on an insensitive button, so this check keeps a test
  // from pressing what a person could not.
  EXPECT_TRUE(gtk_widget_is_sensitive(button)) << buttonName << " cannot be clicked";
  gtk_button_clicked(GTK_BUTTON(button));
  QelTest::PumpPending();
}

void SelectRow(GtkWidget* root, const std::string& treeName, int row) {
  GtkWidget* tree = Named(root, treeName);
  if (tree == nullptr) {
    return;
  }
  // The -1 ends the index list, so the path names a top-level row of the view.
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), path);
  gtk_tree_path_free(path);
}

std::vector<std::string> ColumnTexts(GtkWidget* root, const std::string& treeName, int column) {
  GtkWidget* tree = Named(root, treeName);
  if (tree == nullptr) {
    return {};
  }
  return QelTest::TreeColumnTexts(tree, column);
}

std::string LabelText(GtkWidget* root, const std::string& labelName) {
  GtkWidget* label = Named(root, labelName);
  return label != nullptr ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

void WriteShellSettings(const std::string& categoriesXml) {
  // categoriesXml goes between the root tags as given, and the whole file is replaced.
  QelTest::WriteFile(LibQELData::CONFIG_FILE_DIR + LibQELData::LUMADECK,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lumadeck>\n" + categoriesXml +
                         "</Lumadeck>\n");
}

}  // namespace DialogTest
