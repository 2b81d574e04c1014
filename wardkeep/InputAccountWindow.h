// Wardkeep's administrator login: an account from the explicit member list of the group "admin",
// accepted by the data library's input check, whose password the student daemon confirms. Three
// failures of any kind end it.
//
// Main thread only; no IPC callback is registered on its connection.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "IPCStudentAPI.h"

namespace Wardkit {

class InputAccountWindow {
 public:
  // Opens a connection of its own to the IPC library.
  InputAccountWindow();
  // Borrows api (which may be null) instead; the caller keeps it.
  explicit InputAccountWindow(IPCAPI::IPCStudentAPI* api);
  ~InputAccountWindow();
  InputAccountWindow(const InputAccountWindow&) = delete;
  InputAccountWindow& operator=(const InputAccountWindow&) = delete;

  // Builds the window without showing it. Returns 0.
  int Init();
  // Shows the window and runs a nested main loop until it is destroyed. Returns 0.
  int Show();
  // -1 undecided (also after Cancel or closing), 0 refused after the third failure, 1 accepted.
  void GetLoginResult(int& result) const;
  int Close();
  int Hidden();
  bool IsInited() const;
  bool IsShow() const;
  // Places the window over parent, modal, with prompt instead of the first prompt.
  void SetParent(GtkWindow* parent, const std::string& prompt);

  static void OnOKBtnClicked(GtkWidget* widget, gpointer self);

  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetAccountEntry() const { return m_pAccountEntry; }
  GtkWidget* GetPasswordEntry() const { return m_pPasswordEntry; }
  GtkWidget* GetMessageLabel() const { return m_pMessageLabel; }

 private:
  void CheckLogin();
  // Counts a failed attempt; the third one ends the login.
  void Failed(const std::string& message, bool keepAccount);
  static void WindowDestroyedStatic(GtkWidget* widget, gpointer self);

  int m_iTryCount;
  GtkWidget* window;
  GtkWidget* vbox;
  GtkWidget* hbox;
  GtkWidget* m_pAccountLabel;
  GtkWidget* m_pPasswordLabel;
  GtkWidget* m_pMessageLabel;
  GtkWidget* m_pAccountEntry;
  GtkWidget* m_pPasswordEntry;
  GtkWidget* m_pOKButton;
  GtkWidget* m_pCancelButton;
  std::string m_strMessage;
  std::string m_strIconPath;
  std::string m_strDefaultIconPath;
  int m_iLoginResult;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  IPCAPI::IPCAPIBase* m_pIPCAPIBase;  // null when the connection is borrowed
};

}  // namespace Wardkit
