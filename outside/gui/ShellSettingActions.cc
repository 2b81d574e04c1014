// What the shell-settings editor's buttons do to the edited settings. Every refusal is told in a
// message box and leaves the settings as they were.
#include <libintl.h>

#include "DialogUtil.h"
#include "GuiText.h"
#include "SearchProgramWindow.h"
#include "ShellSettingImpl.h"

namespace LibQELGUI {

using Impl = CShellSettingForWardkit::Impl;

namespace {

// Copies the entry's text into a std::string, so later typing in the entry does not change what
// was read.
std::string EntryText(GtkWidget* entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }

}  // namespace

// Shows an error box over the editor dialog. Callers return right after it, so a refusal leaves
// settings untouched.
void Impl::Refuse(const std::string& primary, const std::string& reason) {
  RunMessage(dialog, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, primary, reason);
}

// Clears statusText so an earlier "saved" message is not shown next to new changes. Either refresh
// path ends in UpdateStatus, where dirty adds the unsaved-changes line. Only category edits reach
// EditorLink::Changed, because application edits leave the list of category names as it was.
void Impl::Edited(bool categoriesChanged) {
  dirty = true;
  statusText.clear();
  if (categoriesChanged) {
    RefreshCategories();
    EditorLink::Changed(this);
  } else {
    RefreshApplications();
  }
}

// ignoreIndex skips the category being changed, so keeping its own name does not count as a
// duplicate. AddCategory passes -1, so every existing name counts. The fields are written into
// category before the checks, but callers drop it when this returns false.
bool Impl::ReadCategoryFields(ShellCategory& category, int ignoreIndex) {
  const char* domain = GuiTextDomain();
  category.name = TrimBlanks(EntryText(categoryName));
  category.icon = TrimBlanks(EntryText(categoryIcon));
  std::string message;
  if (!CheckName(category.name, message)) {
    Refuse(dgettext(domain, "This category name cannot be used."), message);
    return false;
  }
  // Each category is one tab of the shell; two tabs with one name would confuse everyone.
  for (int i = 0; i < static_cast<int>(settings.size()); ++i) {
    if (i != ignoreIndex && settings[i].name == category.name) {
      Refuse(dgettext(domain, "This category name cannot be used."),
             dgettext(domain, "A category with this name already exists."));
      return false;
    }
  }
  return true;
}

// enabled is never read from the fields and stays at its default true. ChangeApplication puts the
// old value back.
bool Impl::ReadApplicationFields(ShellApp& app) {
  const char* domain = GuiTextDomain();
  app.name = TrimBlanks(EntryText(appName));
  app.path = TrimBlanks(EntryText(appPath));
  app.icon = TrimBlanks(EntryText(appIcon));
  std::string message;
  if (!CheckName(app.name, message)) {
    Refuse(dgettext(domain, "This application name cannot be used."), message);
    return false;
  }
  // A path that cannot be started is kept but flagged on its row; an empty one means nothing.
  if (app.path.empty()) {
    Refuse(dgettext(domain, "The application needs a program."),
           dgettext(domain, "Type the full path of the program, or choose it with the Browse button."));
    return false;
  }
  return true;
}

// With no category chosen, RefreshCategories clears the selection and the fields, and
// RefreshApplications makes the application pane insensitive. Settings are not touched, so dirty
// stays as it was.
void Impl::NewCategory() {
  selectedCategory = -1;
  selectedApplication = -1;
  RefreshCategories();
  gtk_widget_grab_focus(categoryName);
}

// Keeps the chosen category and only clears the application choice and its fields.
void Impl::NewApplication() {
  selectedApplication = -1;
  RefreshApplications();
  gtk_widget_grab_focus(appName);
}

void Impl::AddCategory() {
  ShellCategory category;
  if (!ReadCategoryFields(category, -1)) {
    return;
  }
  settings.push_back(category);
  // The new category becomes the chosen one: with 3 categories already, it is index 3.
  selectedCategory = static_cast<int>(settings.size()) - 1;
  selectedApplication = -1;
  Edited(true);
}

void Impl::ChangeCategory() {
  if (selectedCategory < 0) {
    return;
  }
  ShellCategory changed;
  if (!ReadCategoryFields(changed, selectedCategory)) {
    return;
  }
  // Only name and icon are copied, so the category keeps its applications.
  settings[selectedCategory].name = changed.name;
  settings[selectedCategory].icon = changed.icon;
  Edited(true);
}

void Impl::RemoveCategory() {
  if (selectedCategory < 0) {
    return;
  }
  const ShellCategory& category = settings[selectedCategory];
  // An empty category is removed without asking.
  if (!category.apps.empty()) {
    gchar* question = g_strdup_printf(
        dgettext(GuiTextDomain(), "Remove the category \"%s\" and its applications?"),
        category.name.c_str());
    const int answer = RunMessage(dialog, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, question);
    g_free(question);
    if (answer != GTK_RESPONSE_YES) {
      return;
    }
  }
  settings.erase(settings.begin() + selectedCategory);
  // When the last row is removed, the choice steps back. Removing index 2 of 3 leaves index 1
  // chosen, and removing the only category leaves -1.
  if (selectedCategory >= static_cast<int>(settings.size())) {
    --selectedCategory;
  }
  selectedApplication = -1;
  Edited(true);
}

void Impl::MoveCategory(int delta) {
  // MoveEntry returns -1 at an edge (index 0 with delta -1) or when nothing is chosen. Nothing is
  // then marked as edited.
  const int moved = MoveEntry(settings, selectedCategory, delta);
  if (moved < 0) {
    return;
  }
  selectedCategory = moved;
  Edited(true);
}

void Impl::AddApplication() {
  if (selectedCategory < 0) {
    return;
  }
  ShellApp app;
  if (!ReadApplicationFields(app)) {
    return;
  }
  auto& apps = settings[selectedCategory].apps;
  apps.push_back(app);
  selectedApplication = static_cast<int>(apps.size()) - 1;
  Edited(false);
}

void Impl::ChangeApplication() {
  if (selectedCategory < 0 || selectedApplication < 0) {
    return;
  }
  ShellApp changed;
  if (!ReadApplicationFields(changed)) {
    return;
  }
  ShellApp& app = settings[selectedCategory].apps[selectedApplication];
  // ReadApplicationFields leaves enabled at true, so without this line Change would show an
  // application again that had been hidden.
  changed.enabled = app.enabled;
  app = changed;
  Edited(false);
}

void Impl::RemoveApplication() {
  if (selectedCategory < 0 || selectedApplication < 0) {
    return;
  }
  auto& apps = settings[selectedCategory].apps;
  apps.erase(apps.begin() + selectedApplication);
  // Steps back in the same way as RemoveCategory, but within the chosen category's applications.
  if (selectedApplication >= static_cast<int>(apps.size())) {
    --selectedApplication;
  }
  Edited(false);
}

void Impl::MoveApplication(int delta) {
  if (selectedCategory < 0) {
    return;
  }
  const int moved = MoveEntry(settings[selectedCategory].apps, selectedApplication, delta);
  if (moved < 0) {
    return;
  }
  selectedApplication = moved;
  Edited(false);
}

void Impl::ToggleApplication(const char* treePath) {
  if (selectedCategory < 0) {
    return;
  }
  // A flat list's tree path is a single index such as "2". The range check below drops any row the
  // list no longer has.
  const int row = static_cast<int>(g_ascii_strtoll(treePath, nullptr, 10));
  auto& apps = settings[selectedCategory].apps;
  if (row < 0 || row >= static_cast<int>(apps.size())) {
    return;
  }
  apps[row].enabled = !apps[row].enabled;
  Edited(false);
}

// A cancelled chooser returns an empty name and leaves the entry as it was. The chosen file only
// reaches settings through Add or Change.
void Impl::BrowseInto(GtkWidget* entry, bool images) {
  const std::string file = ChooseFile(
      dialog, images ? dgettext(GuiTextDomain(), "Choose an Icon")
                     : dgettext(GuiTextDomain(), "Choose a Program"),
      images);
  if (!file.empty() && entry != nullptr) {
    gtk_entry_set_text(GTK_ENTRY(entry), file.c_str());
  }
}

void Impl::OpenSearch() { OpenProgramSearch(dialog); }

std::vector<std::string> Impl::CategoryNames() const {
  std::vector<std::string> names;
  for (const ShellCategory& category : settings) {
    names.push_back(category.name);
  }
  return names;
}

// A search window calls this with the category index it holds, and the first check covers a
// category removed since then. Only the name is trimmed and checked; path and icon are stored as
// given, and the program starts as shown. The reason goes back through message instead of a
// message box.
bool Impl::AddProgram(int category, const std::string& name, const std::string& path,
                      const std::string& icon, std::string& message) {
  if (category < 0 || category >= static_cast<int>(settings.size())) {
    message = dgettext(GuiTextDomain(), "The category no longer exists.");
    return false;
  }
  const std::string trimmed = TrimBlanks(name);
  if (!CheckName(trimmed, message)) {
    return false;
  }
  settings[category].apps.push_back({trimmed, path, icon, true});
  selectedCategory = category;
  selectedApplication = static_cast<int>(settings[category].apps.size()) - 1;
  dirty = true;
  statusText.clear();
  // Rebuilds both lists with the new application chosen. dirty makes the status show unsaved
  // changes.
  RefreshCategories();
  return true;
}

}  // namespace LibQELGUI
