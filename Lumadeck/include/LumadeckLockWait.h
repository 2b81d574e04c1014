// Locked at login: the shell waits before it starts anything the student could use (its window,
// the student information and the teacher selection), so the lock screen is all there is until
// the unlock.
//
// The wait asks the daemon (the schedule file without one), then follows the daemon's lock
// notices on a handle of its own and asks again every second, so a missed notice or a daemon
// restart cannot keep it waiting. It runs a main loop of its own context on the calling thread
// and touches no widget; it needs no GDK lock and must not be called holding it. SIGTERM or
// SIGHUP (logout) end the wait too; the frame's own handling of that signal then closes the
// program once its main loop runs.
#pragma once

#include <gio/gio.h>

#include "IPCStudentAPI.h"
#include "LockStateCallback.h"

class LumadeckLockWait : public LockStateCallback {
 public:
  // Returns true once the machine is unlocked (at once when it is not locked), false when the
  // session ends meanwhile.
  static bool WaitWhileLocked();

  // On the IPC library's thread.
  void NotifyLockStatusChanged(bool locked) override;

 private:
  LumadeckLockWait() = default;
  bool Run();
  bool IsLocked();
  static gboolean RecheckStatic(gpointer self);
  static gboolean EndingStatic(gpointer self);

  IPCAPI::IPCStudentAPI* m_pApi = nullptr;
  GMainLoop* m_pLoop = nullptr;
  bool m_bEnding = false;
};
