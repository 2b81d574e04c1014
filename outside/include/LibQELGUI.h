// The GUI library used by Wardkeep: the base of its main window (empty handlers for every
// notification it does not take) and the dialogs it opens.
//
// Every dialog is created with new, then InitDialog(), then ShowDialog(parent, x, y). All of them
// run on the GTK main thread with the GDK lock held, like any other widget code of the caller.
#pragma once

#include <list>
#include <string>

#include <gtk/gtk.h>

#include "IPCStudentAPI.h"

namespace LibQELGUI {

class CStudentAPICallbackBase : public IPCAPI::IIPCStudentAPICallback {
 public:
  CStudentAPICallbackBase();
  ~CStudentAPICallbackBase() override;

  void ConnectTeacherCallBack(std::string teacher, int status) override;
  void SearchTeacherCallBack(const std::list<std::string>& teachers) override;
  void NotifyLockStatusChanged(bool locked) override;
  void NotifyTabNavPolicyChanged() override;
  void NotifySchedulePolicyChanged() override;
  void NotifyTeacherStatusChanged(std::string teacher, int status) override;
  void SearchLocalProgramCallBack(std::string programsXML) override;
};

// The interface every dialog of the library shares, in this order.
class CQELDialog {
 public:
  virtual ~CQELDialog();
  // Builds the dialog's widgets; 0 on success.
  virtual int InitDialog() = 0;
  // Hides the dialog without destroying it.
  virtual void HideDialog() = 0;
  // Shows the dialog on parent (may be null). x and y place it on the screen; 0, 0 centres it
  // on the parent. Modal dialogs return when they close; the return value is 0 on success.
  virtual int ShowDialog(GtkWidget* parent, int x, int y) = 0;
};

// "About": program name, icon and version.
class CAboutDlg : public CQELDialog {
 public:
  CAboutDlg(const std::string& name, const std::string& iconPath, const std::string& version);
  ~CAboutDlg() override;
  int InitDialog() override;
  void HideDialog() override;
  int ShowDialog(GtkWidget* parent, int x, int y) override;

 private:
  std::string m_strName;
  std::string m_strIconPath;
  std::string m_strVersion;
  GtkWidget* m_pDialog = nullptr;
};

// "Shell Settings": edits the shell's categories and applications and saves them through the
// daemon. Destroying the object closes the dialog. ShowDialog brings an open dialog forward;
// once the dialog has closed it returns -1, and the object only waits to be destroyed.
class CShellSettingForWardkit : public CQELDialog {
 public:
  explicit CShellSettingForWardkit(IPCAPI::IPCAPIBase* api);
  ~CShellSettingForWardkit() override;
  int InitDialog() override;
  void HideDialog() override;
  int ShowDialog(GtkWidget* parent, int x, int y) override;

  struct Impl;

 private:
  Impl* m_pImpl;
};

// "Search Program": the programs installed on the machine, from their desktop entries.
// The window frees what is behind it when it closes; the object itself then holds nothing and
// may be deleted whenever its owner likes (deleting it earlier closes the window).
class CSearchProgramForWardkit : public CQELDialog {
 public:
  CSearchProgramForWardkit();
  ~CSearchProgramForWardkit() override;
  int InitDialog() override;
  void HideDialog() override;
  int ShowDialog(GtkWidget* parent, int x, int y) override;
  // Whether the object has a window: built by InitDialog and not closed since.
  bool HasWindow() const { return m_pImpl != nullptr; }

  struct Impl;

 private:
  Impl* m_pImpl;
};

}  // namespace LibQELGUI
