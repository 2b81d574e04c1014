/*
 * Runs Lockveil under a single-instance lock file, calling Init, Run and Release in that order.
 */
#include "LibQELDataCommon.h"
#include "LockveilApp.h"
#include "QELFrame.h"

int main() {
  return QELFrame::RunSingleInstance("Lockveil", " ", LibQELData::QEL_BIN_LOCKVEIL_LOCKFILE, [] {
    Lockveil::LockveilApp app;
    app.Init();
    app.Run();
    app.Release();
  });
}
