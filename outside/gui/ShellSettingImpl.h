// Inside of the shell-settings editor (CShellSettingForWardkit).
//
// The C++ object owns its dialog: the destructor withdraws the editor from the search link,
// disconnects every handler and destroys the dialog. The dialog may also go first (Close, the
// window manager, or its parent's destruction); a weak pointer then clears `dialog` and the
// object stays harmless until it is deleted. Everything runs on the GTK main thread with the
// GDK lock held.
//
// The editor is modal for its parent only: the two share a window group of their own, so program
// search windows outside it stay usable while the editor is open.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "EditorLink.h"
#include "IPCStudentAPI.h"
#include "LibQELGUI.h"
#include "ShellSettingModel.h"

namespace LibQELGUI {

// Custom response of the Save button; the dialog stays open after it.
constexpr int kResponseSave = 1;

enum CategoryColumn { CATEGORY_COLUMN_ICON, CATEGORY_COLUMN_NAME, CATEGORY_N_COLUMNS };
enum AppColumn {
  APP_COLUMN_ENABLED,
  APP_COLUMN_ICON,
  APP_COLUMN_NAME,
  APP_COLUMN_PATH,
  APP_COLUMN_WARNING_ICON,
  APP_COLUMN_WARNING,
  APP_N_COLUMNS
};

struct CShellSettingForWardkit::Impl : public ProgramTarget {
  explicit Impl(IPCAPI::IPCAPIBase* api);
  ~Impl() override;

  // ProgramTarget, for the search dialogs.
  std::vector<std::string> CategoryNames() const override;
  int SelectedCategory() const override { return selectedCategory; }
  bool AddProgram(int category, const std::string& name, const std::string& path,
                  const std::string& icon, std::string& message) override;

  // ShellSettingWidgets.cc: building and refreshing.
  void Build();
  GtkWidget* BuildCategoryPane();
  GtkWidget* BuildApplicationPane();
  void ConnectSignals();
  void RefreshCategories();
  void RefreshApplications();
  void FillCategoryEntries();
  void FillApplicationEntries();
  void UpdateStatus();

  // ShellSettingActions.cc: what the buttons do.
  // "New": no row chosen, empty fields, ready for typing what "Add" adds.
  void NewCategory();
  void NewApplication();
  void AddCategory();
  void ChangeCategory();
  void RemoveCategory();
  void MoveCategory(int delta);
  void AddApplication();
  void ChangeApplication();
  void RemoveApplication();
  void MoveApplication(int delta);
  void ToggleApplication(const char* treePath);
  void BrowseInto(GtkWidget* entry, bool images);
  void OpenSearch();
  // Reads and checks the typed category (or application) fields; false after telling why.
  bool ReadCategoryFields(ShellCategory& category, int ignoreIndex);
  bool ReadApplicationFields(ShellApp& app);
  void Refuse(const std::string& primary, const std::string& reason);
  void Edited(bool categoriesChanged);

  // ShellSettingDialog.cc: life and saving.
  void Save();
  bool MayDiscard();
  void CloseDialog();
  void OnDialogDestroyed();
  // The parent and the dialog share a window group while the dialog is shown.
  void JoinGroup();
  void LeaveGroup();

  IPCAPI::IPCStudentAPI* api;
  ShellSettings settings;
  bool loadFailed = false;
  bool dirty = false;
  bool refreshing = false;  // selection signals from a refresh are not the user's
  int selectedCategory = -1;
  int selectedApplication = -1;
  std::string statusText;  // the latest save or load outcome

  GtkWidget* dialog = nullptr;  // weak: cleared when the dialog is destroyed
  GtkWidget* parent = nullptr;  // weak
  GtkWindowGroup* group = nullptr;
  GtkListStore* categoryStore = nullptr;
  GtkListStore* appStore = nullptr;
  GtkWidget* categoryTree = nullptr;
  GtkWidget* appTree = nullptr;
  GtkWidget* categoryName = nullptr;
  GtkWidget* categoryIcon = nullptr;
  GtkWidget* appName = nullptr;
  GtkWidget* appPath = nullptr;
  GtkWidget* appIcon = nullptr;
  GtkWidget* appFrame = nullptr;
  GtkWidget* statusLabel = nullptr;
};

}  // namespace LibQELGUI
