// Wardkeep's application object: the login (unless the effective user is root), then the main
// window.
#pragma once

namespace Wardkit {

class InputAccountWindow;
class WardkeepWindow;

class WardkeepApp {
 public:
  WardkeepApp();
  ~WardkeepApp();
  WardkeepApp(const WardkeepApp&) = delete;
  WardkeepApp& operator=(const WardkeepApp&) = delete;

  // Prepares the login window unless the effective user is root. Returns 0.
  int Init();
  // Runs the login, if any, then the main window when the login was accepted or skipped.
  void Run();
  // Deletes the login window, then the main window.
  void Release();

  bool HasLoginWindow() const { return m_pLoginWindow != nullptr; }

 private:
  WardkeepWindow* m_pWindow;
  InputAccountWindow* m_pLoginWindow;
};

}  // namespace Wardkit
