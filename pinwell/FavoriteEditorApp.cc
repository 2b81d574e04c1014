/*
 * Sets up and runs the favorite editor's single window. Init binds the text domain, loads the
 * theme file, starts GTK and builds the window; Run shows the window and blocks in gtk_main;
 * Release, which the destructor also calls, closes and deletes the window. The calls belong in
 * that order.
 */
#include "FavoriteEditorApp.h"

#include <gtk/gtk.h>

#include "FavoriteEditorWindow.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"

const char* GTKRC = "Blue/gtkrc";

FavoriteEditorApp::FavoriteEditorApp() : favorite_editor_window(nullptr) { QEL_TRACE(); }

FavoriteEditorApp::~FavoriteEditorApp() {
  QEL_TRACE();
  FavoriteEditorAppRelease();
}

int FavoriteEditorApp::FavoriteEditorAppInit() {
  QEL_TRACE();
  // Pinwell is single-threaded: no GLib or GDK threads.
  QELFrame::BindTextDomain(LibQELData::QEL_BIN_FAVORITE_EDITOR);
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(LibQELData::QEL_RESOURCE_THEME_PATH + GTKRC);
  QELFrame::InitGtk();
  QELFrame::EndOnTerminateSignals();
  favorite_editor_window = new FavoriteEditorWindow();
  const int result = favorite_editor_window->FavoriteEditorWindowInit() == 0 ? 0 : 1;
  QELFrame::SetMainWindow(favorite_editor_window->GetWindow());
  return result;
}

void FavoriteEditorApp::FavoriteEditorAppRun() {
  QEL_TRACE();
  // Nothing to show when Init was never called or produced no window.
  if (!favorite_editor_window || !favorite_editor_window->GetWindow()) {
    return;
  }
  favorite_editor_window->FavoriteEditorWindowShow();
  // Without gdk_threads_init these do nothing; the bracket matches the other programs.
  gdk_threads_enter();
  gtk_main();
  gdk_threads_leave();
}

void FavoriteEditorApp::FavoriteEditorAppRelease() {
  QEL_TRACE();
  if (!favorite_editor_window) {
    return;
  }
  // The pointer is cleared after deleting, so the destructor's second call to Release returns
  // early instead of deleting twice.
  favorite_editor_window->FavoriteEditorWindowClose();
  delete favorite_editor_window;
  favorite_editor_window = nullptr;
}
