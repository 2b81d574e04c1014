// Life of the shell window: construction, start-up order, showing, closing and teardown.
#include "LumadeckWindow.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "LumadeckChildWait.h"
#include "QELTrace.h"

#include <sstream>

using namespace LibQELData;

namespace {
const char* const kWmName = "Lumadeck";
const char* const kWmClass = "B5DBFE5B-B484-4454-9D2B-902ACBBC5B9A";
}  // namespace

LumadeckWindow::LumadeckWindow()
    : window(nullptr),
      hbox(nullptr),
      m_iPreButtonNum(0),
      m_iCurButtonNum(0),
      trayicon(nullptr),
      notebook(nullptr),
      m_pstrVecFavorites(new std::vector<std::string>()),
      m_pThemeData(new CQELThemeData()),
      m_pThemeList(nullptr),
      m_pLumadeckData(new CLumadeckData()),
      m_pFavoriteData(new CFavoriteData()),
      m_pApplicationInfoList(new ApplicationInfoList()),
      m_pIPCStudentAPI(nullptr),
      m_bBackgroundLoaded(false),
      m_iPendingLock(-1),
      m_pTrayMenu(nullptr) {
  QEL_TRACE();
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
    CQELLog::WriteLine("No connection to the student daemon; running without it",
                       QEL_LOG_FAILURE, "", false);
  }
}

// Call without the GDK lock: releasing the IPC library joins its thread, which may be waiting
// for the lock in a callback.
LumadeckWindow::~LumadeckWindow() {
  QEL_TRACE();
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
    m_pIPCStudentAPI = nullptr;
  }
  // No callback can run any more, so the widgets are ours alone.
  if (window) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit),
                                         nullptr);
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
    window = nullptr;
  }
  delete m_pLumadeckData;
  delete m_pFavoriteData;
  delete m_pApplicationInfoList;
  delete m_pstrVecFavorites;
  delete m_pThemeData;
  m_LumadeckControl.Destroy();
  if (trayicon) {
    g_signal_handlers_disconnect_by_data(trayicon, m_pTrayMenu);
    g_object_unref(trayicon);
  }
  if (m_pTrayMenu) {
    gtk_widget_destroy(m_pTrayMenu);
    g_object_unref(m_pTrayMenu);
  }
  LumadeckImages::Clear(m_iconCache);
}

// Steps 1-3: the window itself, styled and placed for the window manager but not shown.
void LumadeckWindow::CreateTopLevelWindow() {
  QEL_TRACE();
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, "tabnav-window.GtkWindow");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(OnWindowDestroyStatic), this);
  // The shell is the desktop: a window-manager close must not end it.
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEventStatic), this);

  gtk_window_set_wmclass(GTK_WINDOW(window), kWmName, kWmClass);

  gtk_window_set_keep_below(GTK_WINDOW(window), TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_has_frame(GTK_WINDOW(window), FALSE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ALWAYS);
  gtk_window_maximize(GTK_WINDOW(window));
  // A second time on purpose: the construction order is fixed, and the call is idempotent.
  gtk_window_set_keep_below(GTK_WINDOW(window), TRUE);
  gtk_widget_realize(window);
}

// Call with the GDK lock held (the application object takes it); the callback registered in
// step 7 cannot act before the lock is released.
int LumadeckWindow::LumadeckWindowInit() {
  QEL_TRACE();
  CreateTopLevelWindow();
  InitGtkWidget();
  CheckStudentInfo();
  if (!m_bSessionEnding) {
    RunTutorseekAtStart();
  }
  // Logout came while a first-login window was open: the shell ends without showing itself.
  if (m_bSessionEnding) {
    return 1;
  }
  if (m_pIPCStudentAPI) {
    m_pIPCStudentAPI->RegisterCallBack(this);
  }
  InitStatusIcon();
  return 0;
}

void LumadeckWindow::RunTutorseekAtStart() {
  QEL_TRACE();
  const std::string tutorseek = QEL_BIN_PATH + QEL_BIN_TUTORSEEK;
  if (CQELDataTools::FileExist(tutorseek)) {
    LumadeckChildWait::Run(tutorseek, m_bSessionEnding);
  }
}

void LumadeckWindow::CheckStudentInfo() {
  QEL_TRACE();
  bool complete = false;
  CStudentInfoData studentInfo;
  if (studentInfo.LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO) == 0 && studentInfo.IsComplete()) {
    complete = true;
  }
  const std::string pupilcard = QEL_BIN_PATH + QEL_BIN_STUDENT_INFO;
  if (!complete && CQELDataTools::FileExist(pupilcard)) {
    LumadeckChildWait::Run(pupilcard, m_bSessionEnding);
  }
}

void LumadeckWindow::LumadeckWindowShow() {
  QEL_TRACE();
  if (window) {
    gtk_widget_show(window);
  }
}

// Call without the GDK lock; the window widget is already destroyed, since that ended the
// main loop.
void LumadeckWindow::LumadeckWindowClose() {
  QEL_TRACE();
  gdk_threads_enter();
  // Ended before its main loop ran (logout during a first-login window): never shown.
  if (window) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(gtk_main_quit),
                                         nullptr);
    gtk_widget_destroy(window);
  }
  window = nullptr;
  hbox = nullptr;
  notebook = nullptr;
  m_pages.clear();
  m_pLeftColumn = m_pNotebookMargin = nullptr;
  gdk_threads_leave();
  if (m_pIPCStudentAPI) {
    int err = 0;
    m_pIPCStudentAPI->DisconnectStudent(err);
  }
  CQELLog::WriteLine("Call DisconnectStudent", QEL_LOG_TRACE, "Lumadeck", false);
}

bool LumadeckWindow::ConvertInt2String(int iTemp, std::string& str) {
  QEL_TRACE();
  std::ostringstream stream;
  stream << iTemp;
  if (stream.fail()) {
    return false;
  }
  str = stream.str();
  return true;
}

gboolean LumadeckWindow::OnDeleteEventStatic(GtkWidget*, GdkEvent*, gpointer data) {
  QEL_TRACE();
  if (data) {
    CQELLog::WriteLine("Close request refused: the shell stays", QEL_LOG_TRACE, "", false);
  }
  return TRUE;
}

// The widget is going away with everything in it; a callback that gets the GDK lock later must
// find nothing to change.
void LumadeckWindow::OnWindowDestroyStatic(GtkWidget*, gpointer data) {
  QEL_TRACE();
  if (!data) {
    return;
  }
  auto* self = static_cast<LumadeckWindow*>(data);
  self->window = nullptr;
  self->hbox = nullptr;
  self->notebook = nullptr;
  self->m_pages.clear();
  self->m_pLeftColumn = self->m_pNotebookMargin = nullptr;
}
