/*
 * Passes a lock file and a callback to QELFrame::RunSingleInstance and returns its result; the
 * callback initialises, runs and releases one FavoriteEditorApp, in that order.
 */
#include "FavoriteEditorApp.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"

int main() {
  return QELFrame::RunSingleInstance("FavoriteEditor", " ",
                                     LibQELData::QEL_BIN_FAVORITE_EDITOR_LOCKFILE, [] {
                                       FavoriteEditorApp app;
                                       app.FavoriteEditorAppInit();
                                       app.FavoriteEditorAppRun();
                                       app.FavoriteEditorAppRelease();
                                     });
}
