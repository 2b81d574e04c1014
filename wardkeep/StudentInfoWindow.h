// The administrator's view of the stored student ID and name. A change goes to the daemon, which
// stores it; unchanged values close the window without a send.
//
// Main thread, GDK lock held (it runs from the main window's menu, in a nested main loop).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "IPCStudentAPI.h"

namespace Wardkit {

class StudentInfoWindow {
 public:
  // api is the main window's connection, borrowed; may be null.
  explicit StudentInfoWindow(IPCAPI::IPCStudentAPI* api);
  // Releases nothing: the window is gone once Show has returned.
  ~StudentInfoWindow();
  StudentInfoWindow(const StudentInfoWindow&) = delete;
  StudentInfoWindow& operator=(const StudentInfoWindow&) = delete;

  // Reads the stored information and builds the window. Returns 0.
  int Init();
  void LoadPreviousStudentInfo();
  // Shows the window and runs a nested main loop until it is destroyed. Returns 0.
  int Show();
  int Close();
  int Hidden();
  bool IsInited() const;
  bool IsShow() const;

  // s without leading and trailing blanks (0x20 only).
  static std::string TrimSpace(std::string s);

  static void OnOKBtnClicked(GtkWidget* widget, gpointer self);
  static void OnCancelBtnClicked(GtkWidget* widget, gpointer self);
  static void OnCloseBtnClicked(GtkWidget* widget, gpointer self);

  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetIDEntry() const { return m_pIDEntry; }
  GtkWidget* GetNameEntry() const { return m_pNameEntry; }

 private:
  void Save();
  // The data library's verdict on text; shows its message when it refuses.
  bool IsAccepted(const std::string& text);
  void ShowError(const std::string& text);
  static void WindowDestroyedStatic(GtkWidget* widget, gpointer self);

  GtkWidget* window;
  GtkWidget* vbox;
  GtkWidget* hbox;
  GtkWidget* m_pLabel;
  GtkWidget* m_pIDEntry;
  GtkWidget* m_pNameEntry;
  GtkWidget* m_pOKButton;
  GtkWidget* m_pCancelButton;
  std::string m_strStudentName;
  std::string m_strStudentID;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
};

}  // namespace Wardkit
