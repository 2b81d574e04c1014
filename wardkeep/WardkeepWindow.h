// Wardkeep's main window: who and what the machine is, whether the shell is locked, manual lock
// and unlock through the daemon, export and import of the shell settings, the student
// information, and the GUI library's dialogs.
//
// Threads: everything runs on the main thread under the GDK lock, except NotifyLockStatusChanged,
// which runs on the IPC library's thread and takes the GDK lock itself. Once it holds the lock it
// does nothing if the window is already gone.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "IPCStudentAPI.h"
#include "LibQELGUI.h"
#include "LockScheduleData.h"
#include "LumadeckData.h"
#include "QELSystemSettingData.h"
#include "StudentInfoData.h"

namespace Wardkit {

class WardkeepWindow : public LibQELGUI::CStudentAPICallbackBase {
 public:
  WardkeepWindow();
  ~WardkeepWindow() override;
  WardkeepWindow(const WardkeepWindow&) = delete;
  WardkeepWindow& operator=(const WardkeepWindow&) = delete;

  // IPC library thread.
  void NotifyLockStatusChanged(bool locked) override;

  // Builds the window and registers for notifications. Returns 0.
  int Init();
  // Shows the window and runs the main loop until it is destroyed. Returns 0.
  int Show();
  int Close();
  int Hidden();
  bool IsInited() const;
  bool IsShow() const;

  // File menu (export and import of the shell settings).
  void ExportShellSettings();
  void ImportShellSettings();
  void OnShellSettingMenuClicked();

  GtkWidget* GetWindow() const { return window; }
  LibQELGUI::CShellSettingForWardkit* GetShellSetting() const { return m_pShellSetting; }

 private:
  void BuildMenus();
  void BuildStatus(bool locked);
  void BuildButtons();
  void ShowLockState(bool locked, const char* text);
  // Runs the folder chooser; the folder it is browsing, or "" when cancelled or without one.
  // *chosen tells a cancelled chooser from one that gave no folder.
  std::string ChooseFolder(const char* title, const char* acceptButton, bool* chosen);
  // Sends the lock schedule with the manual lock fields set; true when the daemon stored it.
  bool SendManualLock(int manualLock, int lockStatus, bool setOption);
  // Runs send(result); when the daemon no longer knows this administrator, asks for the login
  // again (once per operation: loginAsked) and sends once more. True when the call returned 0
  // with result 0.
  bool SendGuarded(const std::function<int(int&)>& send, bool& loginAsked);
  // Says that the student service cannot be reached (no IPC object).
  void ShowNoService();

  static void OnExitClicked(GtkWidget* widget, gpointer self);
  static void OnAboutClicked(GtkWidget* widget, gpointer self);
  static void ShowSearchingProgramme(GtkWidget* widget, gpointer self);
  static void OnShellSettingClicked(GtkWidget* widget, gpointer self);
  static void OnManualLockClicked(GtkWidget* widget, gpointer self);
  static void OnManualUnlockClicked(GtkWidget* widget, gpointer self);
  static void ShowStuInfo(GtkWidget* widget, gpointer self);
  static void ImportShellSettingsStatic(GtkWidget* widget, gpointer self);
  static void ExportShellSettingsStatic(GtkWidget* widget, gpointer self);
  static void WindowDestroyedStatic(GtkWidget* widget, gpointer self);

  void ManualLock();
  void ManualUnlock();

  GtkWidget* window;
  GtkWidget* vbox;
  GtkWidget* m_pStatusVbox;
  GtkWidget* m_pButtonVbox;
  GtkWidget* hbox;
  GtkWidget* m_pLabel;
  GtkWidget* m_pRowHbox;
  GtkWidget* m_pImageHbox;
  GdkPixbuf* m_pStartupPixbuf;
  GdkPixbuf* m_pLockPixbuf;
  GdkPixbuf* m_pUnlockPixbuf;
  GtkWidget* m_pImage;
  GtkWidget* m_pMenuBar;
  GtkWidget *m_pFileMenu, *m_pFileItem, *m_pImportItem, *m_pExportItem, *m_pSeparatorItem,
      *m_pExitItem;
  GtkWidget *m_pToolsMenu, *m_pToolsItem, *m_pLockItem, *m_pUnlockItem;
  GtkWidget *m_pSettingsMenu, *m_pSettingsItem, *m_pShellSettingItem, *m_pStudentInfoItem,
      *m_pSearchProgramItem;
  GtkWidget *m_pHelpMenu, *m_pHelpItem, *m_pHelpContentItem, *m_pAboutItem;
  GtkWidget* m_pClientNameLabel;
  GtkWidget* m_pHostNameLabel;
  GtkWidget* m_pLockStatusLabel;
  GtkWidget* m_pLockButton;
  GtkWidget* m_pUnlockButton;
  GtkWidget* m_pShellSettingButton;
  std::string m_strIconPath;
  std::string m_strDefaultIconPath;
  LibQELData::CStudentInfoData m_StudentInfo;
  LibQELData::CLockScheduleData m_LockSchedule;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  LibQELData::CLumadeckData m_LumadeckData;
  LibQELData::CLockScheduleData m_ShellLockSchedule;
  LibQELData::CQELSystemSettingData m_SystemSetting;
  LibQELGUI::CSearchProgramForWardkit* m_pSearchProgram;  // the newest of m_SearchDialogs
  LibQELGUI::CShellSettingForWardkit* m_pShellSetting;
  // The program-search objects whose windows may still be open (each closes by itself).
  std::list<std::unique_ptr<LibQELGUI::CSearchProgramForWardkit>> m_SearchDialogs;
};

}  // namespace Wardkit
