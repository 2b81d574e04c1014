// The lock screen program: the frame, the link to the student daemon and the one window.
//
// At start it registers with the daemon, then asks it for the machine's lock state (the schedule
// file answers when there is no daemon) and covers the screen when locked. Afterwards it follows
// NotifyLockStatusChanged, which arrives on the IPC library's thread and changes the window
// under the GDK lock at once, so the cover comes and goes without waiting for the main loop.
#pragma once

#include <memory>
#include <string>

#include "IPCStudentAPI.h"
#include "LockStateCallback.h"
#include "LockveilWindow.h"

namespace Lockveil {

class LockveilApp : public LockStateCallback {
 public:
  LockveilApp() = default;
  ~LockveilApp() override;
  LockveilApp(const LockveilApp&) = delete;
  LockveilApp& operator=(const LockveilApp&) = delete;

  // Frame, window, daemon link and the state at start. Main thread, without the GDK lock.
  void Init();
  // The main loop, until the window is destroyed (SIGTERM or SIGHUP at logout).
  void Run();
  // Leaves the daemon and destroys the window; without the GDK lock (joins the IPC thread).
  void Release();

  LockveilWindow* GetWindow() const { return m_pWindow.get(); }

  // On the IPC library's thread.
  void NotifyLockStatusChanged(bool locked) override;
  // The linked teacher's messages to the class, shown as a balloon in this session.
  void OnMessage(int code, std::string text) override;

 private:
  bool LockedAtStart();

  std::unique_ptr<LockveilWindow> m_pWindow;
  IPCAPI::IPCStudentAPI* m_pIPCStudentAPI = nullptr;
};

}  // namespace Lockveil
