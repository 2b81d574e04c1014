// Export and import of the shell settings: the shell's categories, the lock schedule and the
// machine settings, as three files in a folder of the administrator's choice. Export copies this
// machine's files there; import hands a folder's files to the daemon, which stores them.
#include <libintl.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"
#include "WardkeepText.h"
#include "WardkeepWindow.h"

using namespace LibQELData;

namespace Wardkit {

std::string WardkeepWindow::ChooseFolder(const char* title, const char* acceptButton,
                                         bool* chosen) {
  QEL_TRACE();
  *chosen = false;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      gettext(title), GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "gtk-cancel",
      GTK_RESPONSE_CANCEL, acceptButton, GTK_RESPONSE_ACCEPT, NULL);
  if (!chooser) return "";
  gtk_window_set_wmclass(GTK_WINDOW(chooser), title, "QEL");
  std::string folder;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    *chosen = true;
    // The folder being browsed, not an item highlighted in it.
    gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    if (current) folder = current;
    g_free(current);
  }
  gtk_widget_destroy(chooser);
  return folder;
}

void WardkeepWindow::ExportShellSettings() {
  QEL_TRACE();
  bool chosen = false;
  const std::string folder = ChooseFolder(N_("Export Shell Settings"), "gtk-save", &chosen);
  if (!chosen) return;
  bool failed = folder.empty();
  if (failed) {
    CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : the chooser gave no folder",
                       QEL_LOG_FAILURE, "", false);
  } else {
    CQELDataProvider* const objects[] = {&m_LumadeckData, &m_ShellLockSchedule, &m_SystemSetting};
    const std::string names[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING};
    for (int i = 0; i < 3; ++i) {
      const std::string source = CONFIG_FILE_DIR + names[i];
      // A file this machine does not have exports its empty settings, which is what the machine
      // uses; one it has but cannot read is not replaced by empty settings in the copy.
      if (objects[i]->LoadFromFile(source) != 0 && CQELDataTools::FileExist(source) == 1) {
        CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : cannot read " + source,
                           QEL_LOG_FAILURE, "", false);
        failed = true;
        continue;
      }
      if (objects[i]->Save2File(folder + "/" + names[i]) != 0) {
        CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : cannot write " + folder + "/" +
                               names[i],
                           QEL_LOG_FAILURE, "", false);
        failed = true;
      }
    }
  }
  if (failed)
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                            GTK_BUTTONS_OK, gettext("Cannot Export Shell Settings!"));
}

void WardkeepWindow::ImportShellSettings() {
  QEL_TRACE();
  bool chosen = false;
  const std::string folder = ChooseFolder(N_("Import Shell Settings"), "gtk-open", &chosen);
  if (!chosen) return;
  bool failed = folder.empty();
  CQELDataProvider* const objects[] = {&m_LumadeckData, &m_ShellLockSchedule, &m_SystemSetting};
  const std::string names[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING};
  if (failed) {
    CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : the chooser gave no folder",
                       QEL_LOG_FAILURE, "", false);
  } else {
    // Only a folder whose three files all load is sent, so nothing is half imported.
    for (int i = 0; i < 3; ++i)
      if (objects[i]->LoadFromFile(folder + "/" + names[i]) != 0) failed = true;
    if (failed)
      CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : " + folder +
                             " does not hold three readable settings files",
                         QEL_LOG_FAILURE, "", false);
  }
  if (!failed && !m_pIPCStudentAPI) {
    CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : no link to the student service",
                       QEL_LOG_FAILURE, "", false);
    failed = true;
  }
  if (!failed) {
    IPCAPI::IPCStudentAPI* api = m_pIPCStudentAPI;
    int (IPCAPI::IPCStudentAPI::*const sends[])(std::string, int&) = {
        &IPCAPI::IPCStudentAPI::SaveLocalTabNavPolicy,
        &IPCAPI::IPCStudentAPI::SaveLocalSchedulePolicy, &IPCAPI::IPCStudentAPI::HardWareControl};
    // All three are sent even when one fails; each counts by its own answer.
    bool loginAsked = false;
    for (int i = 0; i < 3; ++i) {
      std::string xml;
      const bool sent = objects[i]->Save2String(xml) == 0 &&
                        SendGuarded([&](int& result) { return (api->*sends[i])(xml, result); },
                                    loginAsked);
      if (!window) return;  // the session ended during a new login
      if (!sent) {
        CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : the student service did not "
                           "store " + names[i],
                           QEL_LOG_FAILURE, "", false);
        failed = true;
      }
    }
  }
  if (failed)
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                            GTK_BUTTONS_OK, gettext("Cannot Import Shell Settings!"));
}

}  // namespace Wardkit
