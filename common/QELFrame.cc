#include "QELFrame.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "QELDataTools.h"
#include "QELLog.h"

using LibQELData::CQELDataTools;
using LibQELData::CQELLog;

namespace QELFrame {

int RunSingleInstance(const std::string& traceName, const std::string& separator,
                      const std::string& lockFile, const std::function<void()>& body) {
  if (!traceName.empty())
    CQELLog::WriteLine(traceName + separator + ">>Start", LibQELData::QEL_LOG_TRACE, traceName,
                       false);
  if (CQELDataTools::GetLock(lockFile)) body();
  if (!traceName.empty())
    CQELLog::WriteLine(traceName + separator + "<<End", LibQELData::QEL_LOG_TRACE, traceName,
                       false);
  return 0;
}

void InitThreads(ThreadInit how) {
  if (how == ThreadInit::Always || !g_thread_supported()) g_thread_init(NULL);
  gdk_threads_init();
}

void BindTextDomain(const std::string& domain) {
  bindtextdomain(domain.c_str(), LibQELData::LOCALEDIR.c_str());
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  textdomain(domain.c_str());
}

void ParseThemeResource(const std::string& path) { gtk_rc_parse(path.c_str()); }

void InitGtk() { gtk_init(NULL, NULL); }

void SetToolWindowIdentity(GtkWindow* window, const char* wmName, const std::string& iconFile) {
  gtk_window_set_wmclass(window, wmName, "QEL");
  const std::string& icon =
      CQELDataTools::FileExist(iconFile) == 1 ? iconFile : LibQELData::QEL_IMAGE_APP_DEFAULT_ICON;
  gtk_window_set_icon_from_file(window, icon.c_str(), NULL);
}

int RunMessageBox(GtkWindow* parent, GtkDialogFlags flags, GtkMessageType type,
                  GtkButtonsType buttons, const std::string& text, GtkWindowPosition position) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags, type, buttons, "%s", text.c_str());
  if (position != GTK_WIN_POS_NONE) gtk_window_set_position(GTK_WINDOW(dialog), position);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response;
}

}  // namespace QELFrame
