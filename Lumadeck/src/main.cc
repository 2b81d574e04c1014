/*
 * Runs Lumadeck as a single instance guarded by a lock file, calling the app's init, run and
 * release in order.
 */
#include "LibQELDataCommon.h"
#include "LumadeckApp.h"
#include "QELFrame.h"

int main() {
  return QELFrame::RunSingleInstance("Lumadeck", " ", LibQELData::QEL_BIN_LUMADECK_LOCKFILE, [] {
    LumadeckApp app;
    app.LumadeckAppInit();
    app.LumadeckAppRun();
    app.LumadeckAppRelease();
  });
}
