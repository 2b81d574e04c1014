#include "TutorseekApp.h"

#include <gtk/gtk.h>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"
#include "TutorseekWindow.h"

const char* GTKRC = "Blue/gtkrc";

TutorseekApp::TutorseekApp() : tutorseek_window(nullptr) { QEL_TRACE(); }

TutorseekApp::~TutorseekApp() {
  QEL_TRACE();
  TutorseekAppRelease();
}

int TutorseekApp::TutorseekAppInit() {
  QEL_TRACE();
  QELFrame::InitThreads(QELFrame::ThreadInit::IfNeeded);
  QELFrame::BindTextDomain(LibQELData::QEL_BIN_TUTORSEEK);
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + GTKRC);
  QELFrame::InitGtk();
  QELFrame::EndOnTerminateSignals();
  tutorseek_window = new TutorseekWindow();
  tutorseek_window->TutorseekWindowInit();
  QELFrame::SetMainWindow(tutorseek_window->GetWindow());
  return tutorseek_window->GetWindow() ? 0 : 1;
}

void TutorseekApp::TutorseekAppRun() {
  QEL_TRACE();
  if (!tutorseek_window) {
    return;
  }
  // Show registers the callback object; from then on a search answer may arrive on the IPC
  // library's thread, so the rest of Show (which sets the connected teacher the answer's
  // handler also reads and writes) runs under the GDK lock, as the main loop does.
  gdk_threads_enter();
  tutorseek_window->TutorseekWindowShow();
  gtk_main();
  gdk_threads_leave();
}

void TutorseekApp::TutorseekAppRelease() {
  QEL_TRACE();
  delete tutorseek_window;
  tutorseek_window = nullptr;
}
