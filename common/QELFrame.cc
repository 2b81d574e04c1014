#include "QELFrame.h"

#include <glib-unix.h>
#include <libintl.h>

#include <algorithm>
#include <csignal>

#include "LibQELDataCommon.h"
#include "QELDataTools.h"
#include "QELLog.h"

using LibQELData::CQELDataTools;
using LibQELData::CQELLog;

namespace QELFrame {

int RunSingleInstance(const std::string& traceName, const std::string& separator,
                      const std::string& lockFile, const std::function<void()>& body) {
  if (!traceName.empty()) {
    CQELLog::WriteLine(traceName + separator + ">>Start", LibQELData::QEL_LOG_TRACE, traceName,
                       false);
  }
  if (CQELDataTools::GetLock(lockFile)) {
    body();
  }
  if (!traceName.empty()) {
    CQELLog::WriteLine(traceName + separator + "<<End", LibQELData::QEL_LOG_TRACE, traceName,
                       false);
  }
  return 0;
}

void InitThreads(ThreadInit how) {
  if (how == ThreadInit::Always || !g_thread_supported())
    g_thread_init(nullptr);
  gdk_threads_init();
}

void BindTextDomain(const std::string& domain) {
  bindtextdomain(domain.c_str(), LibQELData::LOCALEDIR.c_str());
  bind_textdomain_codeset(domain.c_str(), "UTF-8");
  textdomain(domain.c_str());
}

void ParseThemeResource(const std::string& path) { gtk_rc_parse(path.c_str()); }

void InitGtk() { gtk_init(nullptr, nullptr); }

namespace {

GtkWidget* g_mainWindow = nullptr;
bool g_signalsInstalled = false;

// Answers every open dialog; true when one was still open.
bool AnswerOpenDialogs() {
  bool answered = false;
  // Held while we answer: a response can destroy other windows with its dialog.
  GList* toplevels = gtk_window_list_toplevels();
  g_list_foreach(toplevels, [](gpointer w, gpointer) { g_object_ref(w); }, nullptr);
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w)) {
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
      answered = true;
    }
  }
  g_list_free_full(toplevels, g_object_unref);
  return answered;
}

// Runs in the outer main loop once every message box has returned, so no handler goes on with
// widgets of a destroyed window. Returns TRUE (run again) while a box is still open.
gboolean CloseMainWindowIdle(gpointer) {
  if (AnswerOpenDialogs()) {
    return TRUE;
  }
  if (g_mainWindow) {
    gtk_widget_destroy(g_mainWindow);
  } else if (gtk_main_level() > 0) {
    gtk_main_quit();
  }
  return FALSE;
}

gboolean OnTerminateSignal(gpointer signalNumber) {
  LibQELData::CQELLog::WriteLine(
      std::string("Ending on signal ") + std::to_string(GPOINTER_TO_INT(signalNumber)),
      LibQELData::QEL_LOG_TRACE, "", false);
  gdk_threads_enter();
  AnswerOpenDialogs();
  gdk_threads_add_idle(CloseMainWindowIdle, nullptr);
  gdk_threads_leave();
  return TRUE;
}

}  // namespace

void EndOnTerminateSignals() {
  if (g_signalsInstalled) {
    return;
  }
  g_signalsInstalled = true;
  g_unix_signal_add(SIGTERM, OnTerminateSignal, GINT_TO_POINTER(SIGTERM));
  g_unix_signal_add(SIGHUP, OnTerminateSignal, GINT_TO_POINTER(SIGHUP));
}

void SetMainWindow(GtkWidget* window) {
  if (g_mainWindow) {
    g_object_remove_weak_pointer(G_OBJECT(g_mainWindow), (gpointer*)&g_mainWindow);
  }
  g_mainWindow = window;
  if (g_mainWindow) {
    g_object_add_weak_pointer(G_OBJECT(g_mainWindow), (gpointer*)&g_mainWindow);
  }
}

void SetToolWindowIdentity(GtkWindow* window, const char* wmName, const std::string& iconFile) {
  gtk_window_set_wmclass(window, wmName, "QEL");
  const std::string& icon =
      CQELDataTools::FileExist(iconFile) == 1 ? iconFile : LibQELData::QEL_IMAGE_APP_DEFAULT_ICON;
  gtk_window_set_icon_from_file(window, icon.c_str(), nullptr);
}

GtkWidget* NewToolWindow(const char* wmName, const char* title, const std::string& iconFile,
                         int border, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(gtk_main_quit), window);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(window), border);
  gtk_widget_set_size_request(window, width, height);
  gtk_window_set_title(GTK_WINDOW(window), title);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  SetToolWindowIdentity(GTK_WINDOW(window), wmName, iconFile);
  return window;
}

void FitToolWindow(GtkWidget* window, int width, int height) {
  // Only shown widgets take part in the measure; the window itself stays hidden. Measured once,
  // inside the window, where every widget has the style it is drawn with; the size then stays,
  // so a message shown later in the window does not make it jump.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window))) {
    gtk_widget_show_all(child);
  }
  gtk_widget_set_size_request(window, -1, -1);
  GtkRequisition natural;
  gtk_widget_size_request(window, &natural);
  gtk_widget_set_size_request(window, std::max(width, natural.width),
                              std::max(height, natural.height));
}

}  // namespace QELFrame
