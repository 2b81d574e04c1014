#include "LumadeckApp.h"

#include "LibQELDataCommon.h"
#include "LumadeckLockWait.h"
#include "QELFrame.h"
#include "QELTrace.h"

const char* GTKRC = "Blue/gtkrc";

LumadeckApp::LumadeckApp() : lumadeck_window(nullptr) {
  QEL_TRACE();
}

LumadeckApp::~LumadeckApp() {
  QEL_TRACE();
  LumadeckAppRelease();
}

int LumadeckApp::LumadeckAppInit() {
  QEL_TRACE();
  QELFrame::InitThreads(QELFrame::ThreadInit::IfNeeded);
  QELFrame::BindTextDomain(LibQELData::QEL_BIN_LUMADECK);
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + GTKRC);
  QELFrame::InitGtk();
  QELFrame::EndOnTerminateSignals();
  // Locked at login: nothing of the shell, and no first-login window, before the unlock.
  if (!LumadeckLockWait::WaitWhileLocked()) {
    return 1;
  }
  // The window registers for callbacks while it initialises; holding the GDK lock keeps them
  // from touching widgets until the main loop runs.
  gdk_threads_enter();
  lumadeck_window = new LumadeckWindow();
  lumadeck_window->LumadeckWindowInit();
  QELFrame::SetMainWindow(lumadeck_window->GetWindow());
  gdk_threads_leave();
  return lumadeck_window ? 0 : 1;
}

void LumadeckApp::LumadeckAppRun() {
  QEL_TRACE();
  if (!lumadeck_window || lumadeck_window->SessionEnding()) {
    return;
  }
  gdk_threads_enter();
  lumadeck_window->LumadeckWindowShow();
  gtk_main();
  gdk_threads_leave();
}

// Runs without the GDK lock: deleting the window joins the IPC library's thread.
void LumadeckApp::LumadeckAppRelease() {
  QEL_TRACE();
  if (!lumadeck_window) {
    return;
  }
  lumadeck_window->LumadeckWindowClose();
  delete lumadeck_window;
  lumadeck_window = nullptr;
}
