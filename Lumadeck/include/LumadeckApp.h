// Drives the shell: threads, text domain, theme resource file, GTK, then the window and the
// main loop.
#pragma once

#include "LumadeckWindow.h"

// The theme resource file of the "Blue" theme, relative to the theme folder.
extern const char* GTKRC;

class LumadeckApp {
 public:
  LumadeckApp();
  ~LumadeckApp();
  LumadeckApp(const LumadeckApp&) = delete;
  LumadeckApp& operator=(const LumadeckApp&) = delete;

  // 0 when the window exists and was initialised, 1 otherwise.
  int LumadeckAppInit();
  // Shows the window and runs the main loop until the window is destroyed.
  void LumadeckAppRun();
  // Closes and deletes the window.
  void LumadeckAppRelease();

 private:
  LumadeckWindow* lumadeck_window;
};
