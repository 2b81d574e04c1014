/*
 * Starts a program without reaping it and waits for it in a private GMainContext, so the caller's
 * GTK sources are not dispatched meanwhile. The child watch (ChildEndedStatic) records the status
 * and quits the loop. The SIGTERM and SIGHUP sources (EndingStatic) forward SIGTERM to the child
 * once and arm a timer (KillStatic) that sends SIGKILL. Once the loop returns, Wait destroys every
 * source it made and copies m_bEnding into the caller's flag.
 */
#include "LumadeckChildWait.h"

#include <glib-unix.h>
#include <signal.h>
#include <sys/wait.h>

#include "LibQELDataCommon.h"
#include "QELLog.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace {
// Well inside the session script's grace time for the shell.
const guint kKillAfterSeconds = 4;

void LogFailure(const std::string& text) {
  CQELLog::WriteLine(text, QEL_LOG_FAILURE, "Lumadeck", false);
}
}  // namespace

int LumadeckChildWait::Run(const std::string& path, bool& sessionEnding) {
  QEL_TRACE();
  if (path.empty()) {
    LogFailure("Cannot start a program: empty path");
    return -1;
  }
  // The path is argv[0] and the program's only argument; without G_SPAWN_SEARCH_PATH it is used as
  // given, not looked up in PATH.
  gchar* argv[] = {const_cast<gchar*>(path.c_str()), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child unreaped, so the child watch can collect its exit
  // status.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                     &error)) {
    LogFailure("Cannot start " + path + ": " + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    return -1;
  }
  LumadeckChildWait wait(pid);
  const int status = wait.Wait(sessionEnding);
  // A signal death is reported as 128 plus the signal number; for example SIGKILL gives 137,
  // logged as signal 9.
  if (status > 128) {
    LogFailure(path + " ended by signal " + std::to_string(status - 128));
  }
  return status;
}

int LumadeckChildWait::Wait(bool& sessionEnding) {
  m_pContext = g_main_context_new();
  // Pushed while the loop runs and popped after, so thread-default lookups during the wait resolve
  // to this context.
  g_main_context_push_thread_default(m_pContext);
  m_pLoop = g_main_loop_new(m_pContext, FALSE);
  GSource* sources[] = {g_child_watch_source_new(m_pid), g_unix_signal_source_new(SIGTERM),
                        g_unix_signal_source_new(SIGHUP)};
  g_source_set_callback(sources[0], G_SOURCE_FUNC(ChildEndedStatic), this,
                        nullptr);
  g_source_set_callback(sources[1], EndingStatic, this, nullptr);
  g_source_set_callback(sources[2], EndingStatic, this, nullptr);
  for (GSource* source : sources) {
    g_source_attach(source, m_pContext);
  }
  g_main_loop_run(m_pLoop);
  // Attaching took the context's own reference; destroy removes each source and unref drops the
  // one creation gave.
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  // The timer exists only after a signal arrived; if the child ended first, destroying it here
  // keeps a SIGKILL from reaching a reused pid.
  if (m_pKillTimer) {
    g_source_destroy(m_pKillTimer);
    g_source_unref(m_pKillTimer);
    m_pKillTimer = nullptr;
  }
  g_main_loop_unref(m_pLoop);
  m_pLoop = nullptr;
  g_main_context_pop_thread_default(m_pContext);
  g_main_context_unref(m_pContext);
  m_pContext = nullptr;
  if (m_bEnding) {
    sessionEnding = true;
  }
  return m_iStatus;
}

void LumadeckChildWait::ChildEndedStatic(GPid pid, gint status, gpointer data) {
  auto* self = static_cast<LumadeckChildWait*>(data);
  // Releases the pid; the child watch fires once, after the child has been reaped.
  g_spawn_close_pid(pid);
  if (!self) {
    return;
  }
  if (WIFEXITED(status)) {
    self->m_iStatus = WEXITSTATUS(status);
  } else {
    // A status that is neither an exit nor a signal yields 128.
    self->m_iStatus = 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  g_main_loop_quit(self->m_pLoop);
}

gboolean LumadeckChildWait::EndingStatic(gpointer data) {
  auto* self = static_cast<LumadeckChildWait*>(data);
  if (!self) {
    return G_SOURCE_REMOVE;
  }
  // Only the first signal forwards SIGTERM and arms the timer; later ones are absorbed, and the
  // source stays installed.
  if (!self->m_bEnding) {
    self->m_bEnding = true;
    CQELLog::WriteLine("The session ends: ending the program the shell waits for",
                       QEL_LOG_TRACE, "Lumadeck", false);
    if (kill(self->m_pid, SIGTERM) != 0) {
      LogFailure("Cannot end the program the shell waits for");
    }
    // The timer runs on the wait's own context, so it fires only while the loop runs.
    self->m_pKillTimer = g_timeout_source_new_seconds(kKillAfterSeconds);
    g_source_set_callback(self->m_pKillTimer, KillStatic, self, nullptr);
    g_source_attach(self->m_pKillTimer, self->m_pContext);
  }
  return G_SOURCE_CONTINUE;
}

gboolean LumadeckChildWait::KillStatic(gpointer data) {
  auto* self = static_cast<LumadeckChildWait*>(data);
  if (!self) {
    return G_SOURCE_REMOVE;
  }
  LogFailure("The program the shell waits for did not end at logout; killing it");
  // The child watch then sees the death and quits the loop with status 137.
  kill(self->m_pid, SIGKILL);
  return G_SOURCE_REMOVE;
}
