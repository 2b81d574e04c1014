/*
 * Runs Tutorseek as a single instance guarded by its lock file. The lambda creates the app,
 * initialises it, runs the main loop, then releases the window.
 */
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELLog.h"
#include "TutorseekApp.h"

int main() {
  return QELFrame::RunSingleInstance("Tutorseek", "", LibQELData::QEL_BIN_TUTORSEEK_LOCKFILE, [] {
    LibQELData::CQELLog::WriteLine("Tutorseek : Single running", LibQELData::QEL_LOG_TRACE, "",
                                   false);
    TutorseekApp app;
    app.TutorseekAppInit();
    app.TutorseekAppRun();
    app.TutorseekAppRelease();
  });
}
