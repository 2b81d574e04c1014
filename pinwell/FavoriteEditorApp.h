// Pinwell's application object: the frame around its one window.
#pragma once

class FavoriteEditorWindow;

class FavoriteEditorApp {
 public:
  FavoriteEditorApp();
  ~FavoriteEditorApp();
  FavoriteEditorApp(const FavoriteEditorApp&) = delete;
  FavoriteEditorApp& operator=(const FavoriteEditorApp&) = delete;

  // Text domain, theme resource file, GTK, the window. 0 when the window exists and was
  // initialised, 1 otherwise.
  int FavoriteEditorAppInit();
  // Shows the window and runs the main loop until the window is destroyed.
  void FavoriteEditorAppRun();
  // Closes and deletes the window (its destructor releases the IPC library).
  void FavoriteEditorAppRelease();

 private:
  FavoriteEditorWindow* favorite_editor_window;
};
