/*
 * Runs Looksmith as a single instance guarded by its lock file; the lambda takes the app through
 * Init, Run and Release in that order.
 */
#include "LibQELDataCommon.h"
#include "LooksmithApp.h"
#include "QELFrame.h"

int main() {
  return QELFrame::RunSingleInstance("Looksmith", " ", LibQELData::QEL_BIN_LOOKSMITH_LOCKFILE,
                                     [] {
                                       LooksmithApp app;
                                       app.LooksmithAppInit();
                                       app.LooksmithAppRun();
                                       app.LooksmithAppRelease();
                                     });
}
