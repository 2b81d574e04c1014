// The shell-settings editor's widgets: two lists (categories, and the applications of the chosen
// category), the fields that edit them, and their refresh from the edited settings.
#include <libintl.h>

#include "DialogUtil.h"
#include "GuiText.h"
#include "LibQELDataCommon.h"
#include "ShellSettingImpl.h"

namespace LibQELGUI {
namespace {

using Impl = CShellSettingForWardkit::Impl;

// Both lists load their row icons at this size.
constexpr int kIconSize = 24;

// Ties a button's widget name to what it does. A button is recognised only by the name given to it
// through NewNamedButton.
struct ButtonAction {
  const char* name;
  void (*run)(Impl&);
};

// Each name here must match a name passed to ButtonRow or AttachBrowseRow. A button whose name has
// no row here does nothing when clicked, and adding a button needs a row here as well.
const ButtonAction kActions[] = {
    {"shell-category-new", [](Impl& e) { e.NewCategory(); }},
    {"shell-category-add", [](Impl& e) { e.AddCategory(); }},
    {"shell-category-change", [](Impl& e) { e.ChangeCategory(); }},
    {"shell-category-remove", [](Impl& e) { e.RemoveCategory(); }},
    {"shell-category-up", [](Impl& e) { e.MoveCategory(-1); }},
    {"shell-category-down", [](Impl& e) { e.MoveCategory(+1); }},
    {"shell-category-icon-browse", [](Impl& e) { e.BrowseInto(e.categoryIcon, true); }},
    {"shell-app-new", [](Impl& e) { e.NewApplication(); }},
    {"shell-app-add", [](Impl& e) { e.AddApplication(); }},
    {"shell-app-change", [](Impl& e) { e.ChangeApplication(); }},
    {"shell-app-remove", [](Impl& e) { e.RemoveApplication(); }},
    {"shell-app-up", [](Impl& e) { e.MoveApplication(-1); }},
    {"shell-app-down", [](Impl& e) { e.MoveApplication(+1); }},
    {"shell-app-path-browse", [](Impl& e) { e.BrowseInto(e.appPath, false); }},
    {"shell-app-icon-browse", [](Impl& e) { e.BrowseInto(e.appIcon, true); }},
    {"shell-app-search", [](Impl& e) { e.OpenSearch(); }},
};

// ConnectButtons connects every button of the content area to this single handler. It looks up the
// clicked button's name in kActions. The loop does not stop at a match, so the names must be
// unique for exactly one action to run.
void button_clicked_cb(GtkButton* button, gpointer self) {
  const std::string name = gtk_widget_get_name(GTK_WIDGET(button));
  for (const ButtonAction& action : kActions) {
    if (name == action.name) {
      action.run(*static_cast<Impl*>(self));
    }
  }
}

// Reads the first index of the selected row's path, which for a flat list store is the row number.
// Returns -1 when nothing is selected.
int SelectedRow(GtkWidget* tree) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), &model,
                                       &iter)) {
    return -1;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  const int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

// A row of -1 clears the selection. Otherwise the row is selected and scrolled into view. Both
// cases emit the selection's "changed" signal, which is why the refresh methods set refreshing
// around this call.
void SelectRow(GtkWidget* tree, int row) {
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
  if (row < 0) {
    gtk_tree_selection_unselect_all(selection);
    return;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(selection, path);
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(tree), path, nullptr, FALSE, 0, 0);
  gtk_tree_path_free(path);
}

// When the user chooses a category, the application choice resets, the category fields fill, the
// application list is rebuilt for the new category, and the link is told. During a refresh this
// handler does nothing, because the refresh has already set selectedCategory itself.
void category_selection_changed_cb(GtkTreeSelection*, gpointer self) {
  Impl& editor = *static_cast<Impl*>(self);
  if (editor.refreshing) {
    return;
  }
  editor.selectedCategory = SelectedRow(editor.categoryTree);
  editor.selectedApplication = -1;
  editor.FillCategoryEntries();
  editor.RefreshApplications();
  EditorLink::Changed(&editor);
}

// Only fills the application fields. The list itself does not change when a row is chosen.
void app_selection_changed_cb(GtkTreeSelection*, gpointer self) {
  Impl& editor = *static_cast<Impl*>(self);
  if (editor.refreshing) {
    return;
  }
  editor.selectedApplication = SelectedRow(editor.appTree);
  editor.FillApplicationEntries();
}

// GTK passes the string form of the clicked row's tree path, which ToggleApplication parses.
void enabled_toggled_cb(GtkCellRendererToggle*, gchar* path, gpointer self) {
  static_cast<Impl*>(self)->ToggleApplication(path);
}

// Falls back to the default application icon when the file gives none. The result can still be
// nullptr if that fails, which is why callers test it before unref. Callers unref after
// gtk_list_store_set, because the store keeps its own reference.
GdkPixbuf* IconOrDefault(const std::string& file) {
  GdkPixbuf* pixbuf = LoadIconFile(file, kIconSize);
  return pixbuf != nullptr ? pixbuf : LoadIconFile(LibQELData::QEL_IMAGE_APP_DEFAULT_ICON, kIconSize);
}

// Long names and paths are cut with an ellipsis at the end instead of widening the column. The
// column stays resizable so the full text can be shown.
void AddTextColumn(GtkWidget* tree, const char* title, int column, bool expand, int minWidth) {
  GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
  g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  GtkTreeViewColumn* col =
      gtk_tree_view_column_new_with_attributes(title, renderer, "text", column, nullptr);
  gtk_tree_view_column_set_expand(col, expand);
  gtk_tree_view_column_set_min_width(col, minWidth);
  gtk_tree_view_column_set_resizable(col, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(tree), col);
}

void AddPixbufColumn(GtkWidget* tree, const char* title, int column) {
  GtkCellRenderer* renderer = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_append_column(
      GTK_TREE_VIEW(tree),
      gtk_tree_view_column_new_with_attributes(title, renderer, "pixbuf", column, nullptr));
}

// Each pair is a translated label and a widget name. The name is what button_clicked_cb matches
// against kActions.
GtkWidget* ButtonRow(const std::vector<std::pair<const char*, const char*>>& buttons) {
  GtkWidget* row = gtk_hbox_new(FALSE, 4);
  for (const auto& button : buttons) {
    gtk_box_pack_start(GTK_BOX(row), NewNamedButton(button.first, button.second), FALSE, FALSE, 0);
  }
  return row;
}

// An entry row with a "Browse…" button at its end.
GtkWidget* AttachBrowseRow(GtkTable* table, guint row, const char* caption, const char* entryName,
                           const char* buttonName) {
  // The entry takes the row's first columns, and the Browse button goes into column 2 to 3 of the
  // same row. That is why both field tables are made three columns wide.
  GtkWidget* entry = AttachEntryRow(table, row, caption, entryName);
  gtk_table_attach(table, NewNamedButton(dgettext(GuiTextDomain(), "Browse…"), buttonName), 2, 3,
                   row, row + 1, GTK_FILL, GTK_FILL, 2, 2);
  return entry;
}

// Walks the widget tree depth first and connects every button it finds; it does not descend into a
// button. Only the content area is walked, so the dialog's Save and Close buttons are never
// connected here and act through the response signal instead.
void ConnectButtons(GtkWidget* root, gpointer self) {
  if (GTK_IS_BUTTON(root)) {
    g_signal_connect(root, "clicked", G_CALLBACK(button_clicked_cb), self);
    return;
  }
  if (GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* l = children; l != nullptr; l = l->next) {
      ConnectButtons(GTK_WIDGET(l->data), self);
    }
    g_list_free(children);
  }
}

}  // namespace

// The weak pointer clears dialog when the dialog is destroyed, and the rest of the editor tests
// that pointer. Both panes must exist before RefreshCategories fills their stores and before
// ConnectSignals walks the content area. Only the content is shown here; the dialog window itself
// appears in ShowDialog.
void Impl::Build() {
  const char* domain = GuiTextDomain();
  dialog = gtk_dialog_new();
  g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
  gtk_window_set_title(GTK_WINDOW(dialog), dgettext(domain, "Shell Settings"));
  SetDialogIdentity(GTK_WINDOW(dialog), "Shell Settings", LibQELData::QEL_WARDKIT_ICON);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 900, 560);

  // Categories at the left, the chosen category's applications at the right.
  GtkWidget* panes = gtk_hbox_new(FALSE, 8);
  gtk_container_set_border_width(GTK_CONTAINER(panes), 6);
  gtk_box_pack_start(GTK_BOX(panes), BuildCategoryPane(), FALSE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(panes), BuildApplicationPane(), TRUE, TRUE, 0);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), panes, TRUE, TRUE, 0);

  // Load and save outcomes and the count of rows with warnings.
  statusLabel = gtk_label_new("");
  gtk_widget_set_name(statusLabel, "shell-status");
  gtk_misc_set_alignment(GTK_MISC(statusLabel), 0.0, 0.0);
  // Room for three lines from the start, so the buttons above never move as the text grows.
  PangoLayout* probe = gtk_widget_create_pango_layout(statusLabel, "X\nX\nX");
  int lines = 0;
  pango_layout_get_pixel_size(probe, nullptr, &lines);
  g_object_unref(probe);
  gtk_widget_set_size_request(statusLabel, -1, lines);
  gtk_box_pack_start(GTK_BOX(content), statusLabel, FALSE, FALSE, 4);

  // kResponseSave is a custom response, so response_cb saves and the dialog stays open.
  GtkWidget* save = gtk_dialog_add_button(GTK_DIALOG(dialog), dgettext(domain, "Save"),
                                          kResponseSave);
  gtk_widget_set_name(save, "shell-save");
  GtkWidget* close = gtk_dialog_add_button(GTK_DIALOG(dialog), dgettext(domain, "Close"),
                                           GTK_RESPONSE_CLOSE);
  gtk_widget_set_name(close, "shell-close");

  RefreshCategories();
  ConnectSignals();
  gtk_widget_show_all(content);
}

GtkWidget* Impl::BuildCategoryPane() {
  const char* domain = GuiTextDomain();
  GtkWidget* frame = gtk_frame_new(dgettext(domain, "Categories"));
  GtkWidget* box = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_container_add(GTK_CONTAINER(frame), box);

  // The column types follow the CategoryColumn enum order: icon, then name.
  categoryStore = gtk_list_store_new(CATEGORY_N_COLUMNS, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  categoryTree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(categoryStore));
  // After this unref the tree view holds the only reference. categoryStore stays valid for as long
  // as the view exists.
  g_object_unref(categoryStore);  // the view holds it
  gtk_widget_set_name(categoryTree, "shell-category-list");
  AddPixbufColumn(categoryTree, "", CATEGORY_COLUMN_ICON);
  AddTextColumn(categoryTree, dgettext(domain, "Category"), CATEGORY_COLUMN_NAME, true, 100);
  gtk_box_pack_start(GTK_BOX(box), NewScrolledTree(categoryTree, 260, 260), TRUE, TRUE, 0);

  // Two rows (name, icon) and three columns, leaving room for the Browse button.
  GtkWidget* fields = gtk_table_new(2, 3, FALSE);
  categoryName = AttachEntryRow(GTK_TABLE(fields), 0, dgettext(domain, "Name:"),
                                "shell-category-name");
  categoryIcon = AttachBrowseRow(GTK_TABLE(fields), 1, dgettext(domain, "Icon:"),
                                 "shell-category-icon", "shell-category-icon-browse");
  gtk_box_pack_start(GTK_BOX(box), fields, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box),
                     ButtonRow({{dgettext(domain, "New"), "shell-category-new"},
                                {dgettext(domain, "Add"), "shell-category-add"},
                                {dgettext(domain, "Change"), "shell-category-change"},
                                {dgettext(domain, "Remove"), "shell-category-remove"}}),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box),
                     ButtonRow({{dgettext(domain, "Move Up"), "shell-category-up"},
                                {dgettext(domain, "Move Down"), "shell-category-down"}}),
                     FALSE, FALSE, 0);
  return frame;
}

GtkWidget* Impl::BuildApplicationPane() {
  const char* domain = GuiTextDomain();
  appFrame = gtk_frame_new(dgettext(domain, "Applications"));
  GtkWidget* box = gtk_vbox_new(FALSE, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_container_add(GTK_CONTAINER(appFrame), box);

  // The column types follow the AppColumn order: the enabled flag, the icon, then four strings for
  // name, path, warning stock id and warning text.
  appStore = gtk_list_store_new(APP_N_COLUMNS, G_TYPE_BOOLEAN, GDK_TYPE_PIXBUF, G_TYPE_STRING,
                                G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
  appTree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(appStore));
  g_object_unref(appStore);  // the view holds it
  gtk_widget_set_name(appTree, "shell-app-list");
  gtk_tree_view_set_tooltip_column(GTK_TREE_VIEW(appTree), APP_COLUMN_PATH);  // paths are long
  GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
  // The toggle renderer is not a button, so it is connected here directly instead of through
  // ConnectButtons.
  g_signal_connect(toggle, "toggled", G_CALLBACK(enabled_toggled_cb), this);
  gtk_tree_view_append_column(
      GTK_TREE_VIEW(appTree),
      gtk_tree_view_column_new_with_attributes(dgettext(domain, "Shown"), toggle, "active",
                                               APP_COLUMN_ENABLED, nullptr));
  AddPixbufColumn(appTree, "", APP_COLUMN_ICON);
  AddTextColumn(appTree, dgettext(domain, "Name"), APP_COLUMN_NAME, false, 150);
  AddTextColumn(appTree, dgettext(domain, "Program"), APP_COLUMN_PATH, true, 120);
  // The stock icon and the warning text share one column. A null stock id shows no icon, which
  // RefreshApplications uses for rows with nothing to warn about.
  GtkTreeViewColumn* warning = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(warning, dgettext(domain, "Warning"));
  GtkCellRenderer* warningIcon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(warning, warningIcon, FALSE);
  gtk_tree_view_column_add_attribute(warning, warningIcon, "stock-id", APP_COLUMN_WARNING_ICON);
  GtkCellRenderer* warningText = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(warning, warningText, TRUE);
  gtk_tree_view_column_add_attribute(warning, warningText, "text", APP_COLUMN_WARNING);
  gtk_tree_view_append_column(GTK_TREE_VIEW(appTree), warning);
  gtk_box_pack_start(GTK_BOX(box), NewScrolledTree(appTree, 560, 260), TRUE, TRUE, 0);

  GtkWidget* fields = gtk_table_new(3, 3, FALSE);
  appName = AttachEntryRow(GTK_TABLE(fields), 0, dgettext(domain, "Name:"), "shell-app-name");
  appPath = AttachBrowseRow(GTK_TABLE(fields), 1, dgettext(domain, "Program:"), "shell-app-path",
                            "shell-app-path-browse");
  appIcon = AttachBrowseRow(GTK_TABLE(fields), 2, dgettext(domain, "Icon:"), "shell-app-icon",
                            "shell-app-icon-browse");
  gtk_box_pack_start(GTK_BOX(box), fields, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box),
                     ButtonRow({{dgettext(domain, "New"), "shell-app-new"},
                                {dgettext(domain, "Add"), "shell-app-add"},
                                {dgettext(domain, "Change"), "shell-app-change"},
                                {dgettext(domain, "Remove"), "shell-app-remove"}}),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box),
                     ButtonRow({{dgettext(domain, "Move Up"), "shell-app-up"},
                                {dgettext(domain, "Move Down"), "shell-app-down"},
                                {dgettext(domain, "Search Program…"), "shell-app-search"}}),
                     FALSE, FALSE, 0);
  return appFrame;
}

// Must run after both panes are built. It connects the buttons through their names and both list
// selections to the handlers that track the chosen rows.
void Impl::ConnectSignals() {
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  ConnectButtons(content, this);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(categoryTree)), "changed",
                   G_CALLBACK(category_selection_changed_cb), this);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(appTree)), "changed",
                   G_CALLBACK(app_selection_changed_cb), this);
}

// Rebuilds the whole category store from settings, then puts back the selection by index. An index
// past the end falls back to -1; for example, index 2 with only 2 categories. refreshing hides the
// selection signals, so the fields are filled explicitly afterwards. The application list and the
// status follow through RefreshApplications.
void Impl::RefreshCategories() {
  refreshing = true;
  gtk_list_store_clear(categoryStore);
  for (const ShellCategory& category : settings) {
    GdkPixbuf* icon = IconOrDefault(category.icon);
    GtkTreeIter iter;
    gtk_list_store_append(categoryStore, &iter);
    gtk_list_store_set(categoryStore, &iter, CATEGORY_COLUMN_ICON, icon, CATEGORY_COLUMN_NAME,
                       category.name.c_str(), -1);
    if (icon != nullptr) {
      g_object_unref(icon);
    }
  }
  if (selectedCategory >= static_cast<int>(settings.size())) {
    selectedCategory = -1;
  }
  SelectRow(categoryTree, selectedCategory);
  refreshing = false;
  FillCategoryEntries();
  RefreshApplications();
}

// Every application row's path is checked against the disk on each refresh, so the warnings show
// what existed at refresh time. Without a chosen category the list stays empty and the application
// pane turns insensitive, so its buttons cannot act.
void Impl::RefreshApplications() {
  refreshing = true;
  gtk_list_store_clear(appStore);
  const bool haveCategory = selectedCategory >= 0;
  if (haveCategory) {
    for (const ShellApp& app : settings[selectedCategory].apps) {
      GdkPixbuf* icon = IconOrDefault(app.icon);
      const std::string warning = PathWarning(CheckProgramPath(app.path));
      GtkTreeIter iter;
      gtk_list_store_append(appStore, &iter);
      gtk_list_store_set(appStore, &iter, APP_COLUMN_ENABLED, app.enabled, APP_COLUMN_ICON, icon,
                         APP_COLUMN_NAME, app.name.c_str(), APP_COLUMN_PATH, app.path.c_str(),
                         APP_COLUMN_WARNING_ICON,
                         warning.empty() ? nullptr : GTK_STOCK_DIALOG_WARNING, APP_COLUMN_WARNING,
                         warning.c_str(), -1);
      if (icon != nullptr) {
        g_object_unref(icon);
      }
    }
  }
  const int count = haveCategory ? static_cast<int>(settings[selectedCategory].apps.size()) : 0;
  // The same clamp as for categories: after a category switch, an old index that is too large
  // becomes -1.
  if (selectedApplication >= count) {
    selectedApplication = -1;
  }
  SelectRow(appTree, selectedApplication);
  refreshing = false;
  gtk_widget_set_sensitive(appFrame, haveCategory);
  FillApplicationEntries();
  UpdateStatus();
}

// Overwrites anything typed into the fields. With no category chosen, both fields are emptied.
void Impl::FillCategoryEntries() {
  const bool have = selectedCategory >= 0;
  gtk_entry_set_text(GTK_ENTRY(categoryName), have ? settings[selectedCategory].name.c_str() : "");
  gtk_entry_set_text(GTK_ENTRY(categoryIcon), have ? settings[selectedCategory].icon.c_str() : "");
}

// Empties all three fields unless both a category and an application are chosen.
void Impl::FillApplicationEntries() {
  const ShellApp* app = selectedCategory >= 0 && selectedApplication >= 0
                            ? &settings[selectedCategory].apps[selectedApplication]
                            : nullptr;
  gtk_entry_set_text(GTK_ENTRY(appName), app != nullptr ? app->name.c_str() : "");
  gtk_entry_set_text(GTK_ENTRY(appPath), app != nullptr ? app->path.c_str() : "");
  gtk_entry_set_text(GTK_ENTRY(appIcon), app != nullptr ? app->icon.c_str() : "");
}

// Counts the applications that cannot be started across all categories, not only the chosen one.
// dngettext picks the singular or plural line. For example, an empty statusText, 2 such
// applications and dirty set give two lines: the plural warning line and the unsaved-changes line.
void Impl::UpdateStatus() {
  const char* domain = GuiTextDomain();
  int unstartable = 0;
  for (const ShellCategory& category : settings) {
    for (const ShellApp& app : category.apps) {
      if (CheckProgramPath(app.path) != PathState::Ok) {
        ++unstartable;
      }
    }
  }
  std::string text = statusText;
  if (unstartable > 0) {
    gchar* line = g_strdup_printf(
        dngettext(domain, "%d application cannot be started: see the warning on its row.",
                  "%d applications cannot be started: see the warnings on their rows.",
                  unstartable),
        unstartable);
    text += (text.empty() ? "" : "\n") + std::string(line);
    g_free(line);
  }
  if (dirty) {
    text += (text.empty() ? "" : "\n") + std::string(dgettext(domain, "There are unsaved changes."));
  }
  gtk_label_set_text(GTK_LABEL(statusLabel), text.c_str());
}

}  // namespace LibQELGUI
