// Pupilcard's window: asks for the student's ID and name and hands them to the daemon. It will
// not close while the stored information lacks either value.
//
// Single-threaded: everything runs on the main thread; no IPC callback is registered.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "IPCStudentAPI.h"
#include "StudentInfoData.h"

class StudentInitialInformationWindow {
 public:
  StudentInitialInformationWindow();
  virtual ~StudentInitialInformationWindow();
  StudentInitialInformationWindow(const StudentInitialInformationWindow&) = delete;
  StudentInitialInformationWindow& operator=(const StudentInitialInformationWindow&) = delete;

  // Text domain, theme, GTK, the window pre-filled from the stored information. Returns 0.
  int StudentInitialInformationWindowInit();
  // Shows the window and runs the main loop until it is destroyed.
  void StudentInitialInformationWindowShow();
  void StudentInitialInformationWindowHide();
  // Forgets the window, which is gone once the main loop has ended.
  void StudentInitialInformationWindowClose();

  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetIDEntry() const { return m_pIDEntry; }
  GtkWidget* GetNameEntry() const { return m_pNameEntry; }

  // Removes leading and trailing blanks (0x20 only).
  static void TrimSpace(std::string& text);

 private:
  GtkWidget* CreateWindow();
  // The data library's verdict on text; shows its message for -2 and -3.
  int CheckISInputValid(const std::string& text);
  void CheckStudentInfoBeforeClose();
  void ShowWarning(const std::string& text);
  void SaveAndClose(const std::string& id, const std::string& name);

  static void OKButtonClickedStatic(GtkWidget* widget, gpointer self);
  static void CancelButtonClickedStatic(GtkWidget* widget, gpointer self);
  static void IDEntryActivatedStatic(GtkEntry* entry, gpointer self);
  static void NameEntryActivatedStatic(GtkEntry* entry, gpointer self);
  static gboolean CloseWindowClickedStatic(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void WindowDestroyedStatic(GtkWidget* widget, gpointer self);

  GtkWidget* window;
  GtkWidget* m_pIDEntry;
  GtkWidget* m_pNameEntry;
  LibQELData::CStudentInfoData* m_pStudentInfo;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
};
