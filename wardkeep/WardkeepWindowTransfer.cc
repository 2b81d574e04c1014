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
  if (!chooser) {
    return "";
  }
  gtk_window_set_wmclass(GTK_WINDOW(chooser), title, "QEL");
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), g_get_home_dir());
  std::string folder;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    *chosen = true;
    // The folder the administrator chose: one typed into Location, else the one highlighted,
    // else the one being browsed.
    gchar* picked = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    if (!picked) {
      picked = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    }
    if (picked) {
      folder = picked;
    }
    g_free(picked);
  }
  gtk_widget_destroy(chooser);
  return folder;
}

void WardkeepWindow::ExportShellSettings() {
  QEL_TRACE();
  bool chosen = false;
  const std::string folder = ChooseFolder(N_("Export Shell Settings"), "gtk-save", &chosen);
  if (!chosen) {
    return;
  }
  bool failed = folder.empty();
  if (failed) {
    CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : the chooser gave no folder",
                       QEL_LOG_FAILURE, "", false);
  } else {
    CQELDataProvider* const objects[] = {&m_LumadeckData, &m_ShellLockSchedule, &m_SystemSetting};
    const std::string names[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING};
    bool unreadable = false;
    // All three are read before anything is written. A file this machine does not have exports
    // its empty settings, which is what the machine uses; one it has but cannot read stops the
    // export before a file is written, so no folder holds an export that is only partly this
    // machine's.
    for (int i = 0; i < 3; ++i) {
      const std::string source = CONFIG_FILE_DIR + names[i];
      if (objects[i]->LoadFromFile(source) != 0 && CQELDataTools::FileExist(source) == 1) {
        CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : cannot read " + source,
                           QEL_LOG_FAILURE, "", false);
        unreadable = true;
      }
    }
    failed = unreadable;
    // Each is written even when an earlier one could not be.
    for (int i = 0; i < 3 && !unreadable; ++i) {
      if (objects[i]->Save2File(folder + "/" + names[i]) != 0) {
        CQELLog::WriteLine("WardkeepWindow::ExportShellSettings : cannot write " + folder + "/" +
                               names[i],
                           QEL_LOG_FAILURE, "", false);
        failed = true;
      }
    }
  }
  if (failed) {
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                            GTK_BUTTONS_OK, gettext("Cannot Export Shell Settings!"));
  } else {
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                            GTK_BUTTONS_OK,
                            std::string(gettext("The shell settings were exported to:")) +
                                "\n" + folder);
  }
}

void WardkeepWindow::ImportShellSettings() {
  QEL_TRACE();
  bool chosen = false;
  const std::string folder = ChooseFolder(N_("Import Shell Settings"), "gtk-open", &chosen);
  if (!chosen) {
    return;
  }
  bool failed = folder.empty();
  CQELDataProvider* const objects[] = {&m_LumadeckData, &m_ShellLockSchedule, &m_SystemSetting};
  const std::string names[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING};
  if (failed) {
    CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : the chooser gave no folder",
                       QEL_LOG_FAILURE, "", false);
  } else {
    // Only a folder whose three files all load is sent, so nothing is half imported.
    for (int i = 0; i < 3; ++i) {
      if (objects[i]->LoadFromFile(folder + "/" + names[i]) != 0) {
        failed = true;
      }
    }
    if (failed) {
      CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : " + folder +
                             " does not hold three readable settings files",
                         QEL_LOG_FAILURE, "", false);
    }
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
      if (!window) {
        return;  // the session ended during a new login
      }
      if (!sent) {
        CQELLog::WriteLine("WardkeepWindow::ImportShellSettings : the student service did not "
                           "store " + names[i],
                           QEL_LOG_FAILURE, "", false);
        failed = true;
      }
    }
  }
  if (failed) {
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                            GTK_BUTTONS_OK, gettext("Cannot Import Shell Settings!"));
  } else {
    QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                            GTK_BUTTONS_OK,
                            std::string(gettext("The shell settings were imported from:")) +
                                "\n" + folder);
  }
}

}  // namespace Wardkit
