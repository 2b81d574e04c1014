// Looksmith's application object: the frame around its one window.
#pragma once

class LooksmithWindow;

class LooksmithApp {
 public:
  LooksmithApp();
  ~LooksmithApp();
  LooksmithApp(const LooksmithApp&) = delete;
  LooksmithApp& operator=(const LooksmithApp&) = delete;

  // Threads, text domain, theme resource file, GTK, the window. 0 when the window exists and
  // was initialised, 1 otherwise.
  int LooksmithAppInit();
  // Shows the window and runs the main loop under the GDK lock until the window is destroyed.
  void LooksmithAppRun();
  // Closes and deletes the window (its destructor releases the IPC library).
  void LooksmithAppRelease();

 private:
  LooksmithWindow* looksmith_window;
};
