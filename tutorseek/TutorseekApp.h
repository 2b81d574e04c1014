// Tutorseek's application object: the frame around its one window.
#pragma once

class TutorseekWindow;

class TutorseekApp {
 public:
  TutorseekApp();
  ~TutorseekApp();
  TutorseekApp(const TutorseekApp&) = delete;
  TutorseekApp& operator=(const TutorseekApp&) = delete;

  // 0 when the window exists and was initialised, 1 otherwise.
  int TutorseekAppInit();
  // Shows the window and runs the main loop until the window is destroyed.
  void TutorseekAppRun();
  // Deletes the window (its destructor releases the IPC library).
  void TutorseekAppRelease();

 private:
  TutorseekWindow* tutorseek_window;
};
