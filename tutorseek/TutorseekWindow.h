// Tutorseek's window: the teachers the daemon can reach, the connected one marked, and a connect
// request for the chosen one.
//
// Threads: everything runs on the main thread under the GDK lock, except SearchTeacherCallBack
// and ConnectTeacherCallBack, which run on the IPC library's thread and take the GDK lock
// themselves. Once they hold it they do nothing if the window is already gone.
#pragma once

#include <gtk/gtk.h>

#include <list>
#include <string>

#include "IPCStudentAPI.h"

class TutorseekWindow : public IPCAPI::IIPCStudentAPICallback {
 public:
  TutorseekWindow();

  void ConnectTeacherCallBack(std::string teacher, int status) override;
  void SearchTeacherCallBack(const std::list<std::string>& teachers) override;
  void NotifyLockStatusChanged(bool) override {}
  void NotifyTabNavPolicyChanged() override {}
  void NotifySchedulePolicyChanged() override {}
  void NotifyTeacherStatusChanged(std::string, int) override {}
  void SearchLocalProgramCallBack(std::string) override {}

  ~TutorseekWindow() override;
  TutorseekWindow(const TutorseekWindow&) = delete;
  TutorseekWindow& operator=(const TutorseekWindow&) = delete;

  int TutorseekWindowInit();
  void TutorseekWindowShow();
  void TutorseekWindowHide();
  void TutorseekWindowClose();

  GtkWidget* GetWindow() const { return window; }
  GtkWidget* GetTreeView() const { return m_pTreeView; }
  GtkWidget* GetNoTeacherLabel() const { return m_pNoTeacherLabel; }

 private:
  GtkWidget* CreateWindow();
  void UpdateTreeView();
  GtkListStore* Store() const;
  void ClearTeachers();
  // Asks the daemon which teacher is connected; "NULL" when none.
  void QueryConnectedTeacher();

  static void WindowDestroyedStatic(GtkWidget* widget, gpointer self);
  static void SelectionChangedStatic(GtkTreeSelection* selection, gpointer self);
  static void RefreshButtonClickedStatic(GtkWidget* widget, gpointer self);
  static void OKButtonClickedStatic(GtkWidget* widget, gpointer self);
  static void CancelButtonClickedStatic(GtkWidget* widget, gpointer self);
  static void RowActivatedStatic(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn* column,
                                 gpointer self);
  // "No teacher found." in place of the list, or the list again.
  void ShowNoTeacher(bool none);

  GtkWidget* window;
  GtkWidget* m_pTreeView;
  std::list<std::string> m_TeacherList;
  GtkWidget* m_pRefreshButton;
  GtkWidget* m_pOKButton;
  std::string m_strConnectedTeacher;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI;
  // Shown only when there is no link to the daemon, so the student knows why the list is empty.
  GtkWidget* m_pNoServiceLabel;
  GtkWidget* m_pScrolled;
  GtkWidget* m_pNoTeacherLabel;
};
