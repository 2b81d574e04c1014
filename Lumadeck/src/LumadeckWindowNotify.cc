// What the student daemon tells the shell, and the tray icon.
//
// The IIPCStudentAPICallback operations run on the IPC library's thread. Those that change
// widgets hold the GDK lock for the whole change and, once they hold it, do nothing when the
// window is gone. The teacher-status balloon touches no widget and takes no lock.
#include "LumadeckWindow.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "QELTrace.h"

using namespace LibQELData;

// These four callbacks only write a trace entry; nothing in the window changes when the daemon
// calls them.
void LumadeckWindow::ConnectTeacherCallBack(std::string, int) {
  QEL_TRACE();
}

void LumadeckWindow::SearchTeacherCallBack(const std::list<std::string>&) {
  QEL_TRACE();
}

void LumadeckWindow::NotifySchedulePolicyChanged() {
  QEL_TRACE();
}

void LumadeckWindow::SearchLocalProgramCallBack(std::string) {
  QEL_TRACE();
}

// All six strings are built first and one title and text pair is picked by state. For example,
// CONNECTION_DENY from teacher "T1" gives the title "Cannot Connect to Teacher!" and the text
// "Cannot connect to teacher T1!Teacher denied your connection!", with no space after the first
// "!".
void LumadeckWindow::NotifyTeacherStatusChanged(std::string strTeacherID, int iState) {
  QEL_TRACE();
  const std::string successTitle = gettext("Connect To Teacher!");
  const std::string failureTitle = gettext("Cannot Connect to Teacher!");
  const std::string disconnectTitle = gettext("Disconnect From Teacher!");
  const std::string successText = gettext("Connected to teacher ") + strTeacherID + "!";
  const std::string failureText = gettext("Cannot connect to teacher ") + strTeacherID + "!";
  const std::string disconnectText = gettext("Disconnect from teacher ") + strTeacherID + "!";

  std::string title;
  std::string text;
  switch (iState) {
    case IPCAPI::CONNECTION_NETWORKERROR:
      title = failureTitle;
      text = failureText + gettext("Network Error!");
      break;
    case IPCAPI::CONNECTION_STUDENTCLOSE:
    case IPCAPI::CONNECTION_TEACHERCLOSE:
      title = disconnectTitle;
      text = disconnectText;
      break;
    case IPCAPI::CONNECTION_CONNECTED:
      title = successTitle;
      text = successText;
      break;
    case IPCAPI::CONNECTION_DENY:
      title = failureTitle;
      text = failureText + gettext("Teacher denied your connection!");
      break;
    case IPCAPI::CONNECTION_REPEATSTUDENTID:
      title = failureTitle;
      text = failureText + gettext("Invalid student ID!");
      break;
    case IPCAPI::CONNECTION_CAFAILED:
      title = failureTitle;
      text = failureText + gettext("CA certificate is failed!");
      break;
    case IPCAPI::CONNECTION_TIMEOUT:
      title = failureTitle;
      text = failureText + gettext("Time is out!");
      break;
    case IPCAPI::CONNECTION_INVALIDARG:
      title = failureTitle;
      text = failureText;
      break;
    default:  // CONNECTION_DISCONNECTED, CONNECTION_TEACHERINFOCHANGED and unknown states
      // Returning here means these states show no balloon at all.
      return;
  }
  // PopupBalloon fills error, but nothing reads it here, so a balloon that fails to show goes
  // unreported.
  std::string error;
  CQELDataTools::PopupBalloon(title, text, error);
}

// InitStatusIcon also runs under the GDK lock, so holding it here keeps the trayicon test and the
// pending-state write from interleaving with the icon's creation. When window is gone, the new
// state is dropped.
void LumadeckWindow::NotifyLockStatusChanged(bool bLock) {
  QEL_TRACE();
  gdk_threads_enter();
  if (window) {
    if (trayicon) {
      SetTrayIconImage(bLock);
    } else {
      // The icon is made after the callback is registered; it starts from this state.
      m_iPendingLock = bLock ? 1 : 0;
    }
  }
  gdk_threads_leave();
}

// The whole rebuild runs under the lock because ReInitGtkWidget replaces widgets that the GTK main
// loop also uses.
void LumadeckWindow::NotifyTabNavPolicyChanged() {
  QEL_TRACE();
  gdk_threads_enter();
  ReInitGtkWidget();
  gdk_threads_leave();
}

void LumadeckWindow::OnMessage(int MessageID, std::string Message) {
  QEL_TRACE();
  // Only message ID 0 that names the favourite editor or the theme setting program causes a
  // rebuild. ID 0 with any other name, or ID 1 with the editor's name, returns without taking the
  // lock.
  if (MessageID != 0 || (Message != QEL_BIN_FAVORITE_EDITOR && Message != QEL_BIN_THEME_SETTING)) {
    return;
  }
  gdk_threads_enter();
  ReInitGtkWidget();
  gdk_threads_leave();
}

void LumadeckWindow::SetTrayIconImage(bool bLock) {
  QEL_TRACE();
  // Callers must make sure trayicon exists. NotifyLockStatusChanged tests it first, and
  // InitStatusIcon creates it just before the call.
  const std::string image =
      QEL_RESOURCE_IMAGE_PATH + (bLock ? LUMADECK_TRAYICON_LOCK : LUMADECK_TRAYICON_UNLOCK);
  gtk_status_icon_set_from_file(trayicon, image.c_str());
}

// Call with the GDK lock held.
void LumadeckWindow::InitStatusIcon() {
  QEL_TRACE();
  if (trayicon) {
    return;
  }
  // The daemon holds the machine's one lock state; the schedule file answers without it.
  m_LockSchedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  bool locked = m_LockSchedule.Islocked();
  // locked already holds the schedule's answer when the daemon is queried.
  if (m_pIPCStudentAPI) {
    m_pIPCStudentAPI->GetLockStatus(locked);
  }
  // m_iPendingLock is -1 when nothing is pending. A state saved by NotifyLockStatusChanged before
  // the icon existed overrides both earlier answers and is used only once. For example, a pending
  // 0 shows the unlock image even when the schedule says locked.
  if (m_iPendingLock >= 0) {
    locked = m_iPendingLock == 1;
    m_iPendingLock = -1;
  }
  trayicon = gtk_status_icon_new();
  SetTrayIconImage(locked);

  m_pTrayMenu = gtk_menu_new();
  // The menu has no parent, so sinking its floating reference keeps it alive as m_pTrayMenu.
  g_object_ref_sink(m_pTrayMenu);
  GtkWidget* item = gtk_menu_item_new_with_label(gettext("Connect to teacher"));
  gtk_menu_shell_append(GTK_MENU_SHELL(m_pTrayMenu), item);
  g_signal_connect(item, "activate", G_CALLBACK(OnConnectTeacherMenuItemActive), this);
  // The menu itself is passed as user data, so TrayIconPopup needs no window pointer.
  g_signal_connect(trayicon, "popup-menu", G_CALLBACK(TrayIconPopup), m_pTrayMenu);
  gtk_widget_show(item);
  gtk_widget_show(m_pTrayMenu);
}

void LumadeckWindow::TrayIconPopup(GtkStatusIcon* status_icon, guint button,
                                   guint32 activate_time, gpointer popUpMenu) {
  QEL_TRACE();
  if (!popUpMenu) {
    return;
  }
  // gtk_status_icon_position_menu receives status_icon as its data and places the menu next to the
  // icon.
  gtk_menu_popup(GTK_MENU(popUpMenu), nullptr, nullptr, gtk_status_icon_position_menu,
                 status_icon, button, activate_time);
}

void LumadeckWindow::OnConnectTeacherMenuItemActive(GtkWidget*, gpointer data) {
  QEL_TRACE();
  if (!data) {
    return;
  }
  // tutorseek is started without waiting for it. If the file is missing, nothing is shown to the
  // user.
  const std::string tutorseek = QEL_BIN_PATH + QEL_BIN_TUTORSEEK;
  if (CQELDataTools::FileExist(tutorseek)) {
    CQELDataTools::StartupProgramAsynchronism(tutorseek);
  }
}
