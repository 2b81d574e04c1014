/*
 * Starts Wardkeep only if no other copy holds the lock file, then sets its text domain, desktop
 * theme and Blue theme resource, and runs the app from Init through Release.
 */
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "WardkeepApp.h"

int main() {
  return QELFrame::RunSingleInstance(
      "Wardkeep", " ", LibQELData::QEL_BIN_WARDKIT_LOCKFILE, [] {
        QELFrame::BindTextDomain(LibQELData::QEL_BIN_ADMIN_SETTING);
        QELFrame::UseDesktopTheme();
        QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + "Blue" +
                                     LibQELData::QEL_RESOURCE_FILE);
        QELFrame::EndOnTerminateSignals();
        Wardkit::WardkeepApp app;
        app.Init();
        app.Run();
        app.Release();
      });
}
