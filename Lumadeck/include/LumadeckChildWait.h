// The first-login windows (student information, teacher selection) run as programs of their own
// while the shell waits for them. Logout must not find the shell deaf in that wait: SIGTERM or
// SIGHUP are passed on to the program waited for, which closes the normal way, and the shell
// then ends too. A program that does not end within a few seconds of the signal is killed, so
// the shell always ends within the session's grace time.
//
// The wait runs a main loop of its own context on the calling thread and touches no widget; the
// caller may hold the GDK lock. The frame's own handling of the same signal still closes the
// program once its main loop runs.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <string>

class LumadeckChildWait {
 public:
  // Runs the program (no shell, no arguments) and waits until it has ended. Returns its exit
  // status, 128 + the signal number when a signal ended it, or -1 when it could not be started.
  // sessionEnding becomes true when logout came during the wait (it is never reset).
  static int Run(const std::string& path, bool& sessionEnding);

 private:
  explicit LumadeckChildWait(GPid pid) : m_pid(pid) {}
  int Wait(bool& sessionEnding);
  static void ChildEndedStatic(GPid pid, gint status, gpointer self);
  static gboolean EndingStatic(gpointer self);
  static gboolean KillStatic(gpointer self);

  GPid m_pid;
  GMainContext* m_pContext = nullptr;
  GMainLoop* m_pLoop = nullptr;
  GSource* m_pKillTimer = nullptr;
  int m_iStatus = -1;
  bool m_bEnding = false;
};
