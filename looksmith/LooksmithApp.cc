/*
 * Starts and stops the appearance-setting program. Init sets up threads, the text domain, the
 * theme and GTK, then creates and initializes the window and hands it to the frame. Run shows the
 * window and holds the main loop under the GDK lock. Release closes and deletes the window.
 */
#include "LooksmithApp.h"

#include <gtk/gtk.h>

#include "LibQELDataCommon.h"
#include "LooksmithWindow.h"
#include "QELFrame.h"
#include "QELTrace.h"

LooksmithApp::LooksmithApp() : looksmith_window(nullptr) { QEL_TRACE(); }

LooksmithApp::~LooksmithApp() {
  QEL_TRACE();
  // Release nulls the window pointer, so this call does nothing after an earlier Release.
  LooksmithAppRelease();
}

int LooksmithApp::LooksmithAppInit() {
  QEL_TRACE();
  QELFrame::InitThreads(QELFrame::ThreadInit::Always);
  QELFrame::BindTextDomain(LibQELData::QEL_BIN_THEME_SETTING);
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + "Blue" +
                               LibQELData::QEL_RESOURCE_FILE);
  QELFrame::InitGtk();
  QELFrame::EndOnTerminateSignals();
  looksmith_window = new LooksmithWindow();
  looksmith_window->LooksmithWindowInit();
  QELFrame::SetMainWindow(looksmith_window->GetWindow());
  // Returns 1 when the window produced no GTK window. Run then returns at once.
  return looksmith_window->GetWindow() ? 0 : 1;
}

void LooksmithApp::LooksmithAppRun() {
  QEL_TRACE();
  if (!looksmith_window || !looksmith_window->GetWindow()) {
    return;
  }
  looksmith_window->LooksmithWindowShow();
  gdk_threads_enter();
  gtk_main();
  gdk_threads_leave();
}

void LooksmithApp::LooksmithAppRelease() {
  QEL_TRACE();
  if (!looksmith_window) {
    return;
  }
  // The window is closed before it is deleted.
  looksmith_window->LooksmithWindowClose();
  delete looksmith_window;
  looksmith_window = nullptr;
}
