/*
 * Holds the shell's start back while the machine is locked. WaitWhileLocked runs Run on a fresh
 * object. Run checks the lock schedule file and, when the IPC handle exists, asks it for the
 * status too. While locked, it runs a private GLib loop that ends through NotifyLockStatusChanged
 * from the IPC library, a once-a-second recheck, or SIGTERM or SIGHUP. A signal marks the session
 * as ending, so Run returns false.
 */
#include "LumadeckLockWait.h"

#include <glib-unix.h>

#include <csignal>

#include "LibQELDataCommon.h"
#include "LockScheduleData.h"
#include "QELLog.h"
#include "QELTrace.h"

using namespace LibQELData;

bool LumadeckLockWait::WaitWhileLocked() {
  QEL_TRACE();
  LumadeckLockWait wait;
  return wait.Run();
}

bool LumadeckLockWait::IsLocked() {
  CLockScheduleData schedule;
  schedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  bool locked = schedule.Islocked();
  if (m_pApi) {
    m_pApi->GetLockStatus(locked);
  }
  return locked;
}

bool LumadeckLockWait::Run() {
  QEL_TRACE();
  // After a failed init no handle remains, and the wait relies on the schedule file and the
  // one-second recheck alone.
  if (IPCAPI::InitializeQELLibrary(1, &m_pApi) != 0) {
    m_pApi = nullptr;
  }
  if (!IsLocked()) {
    IPCAPI::UninitializeQELLibrary(m_pApi);
    return true;
  }
  CQELLog::WriteLine("The machine is locked: the shell waits for the unlock", QEL_LOG_TRACE,
                     "Lumadeck", false);
  // A context of its own, pushed as the thread default, keeps these sources and the loop off the
  // default main context.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  m_pLoop = g_main_loop_new(context, FALSE);
  GSource* sources[] = {g_timeout_source_new_seconds(1), g_unix_signal_source_new(SIGTERM),
                        g_unix_signal_source_new(SIGHUP)};
  g_source_set_callback(sources[0], RecheckStatic, this, nullptr);
  g_source_set_callback(sources[1], EndingStatic, this, nullptr);
  g_source_set_callback(sources[2], EndingStatic, this, nullptr);
  for (GSource* source : sources) {
    g_source_attach(source, context);
  }
  if (m_pApi) {
    m_pApi->RegisterCallBack(this);
  }
  // Unlocked between the first answer and the registration: no notice comes for that.
  if (IsLocked()) {
    g_main_loop_run(m_pLoop);
  }
  // The handle's thread may still be in a callback that quits the loop: it goes first.
  IPCAPI::UninitializeQELLibrary(m_pApi);
  m_pApi = nullptr;
  // Each source was created here, so it is destroyed and its reference dropped before the loop and
  // the context are released.
  for (GSource* source : sources) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_loop_unref(m_pLoop);
  m_pLoop = nullptr;
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  CQELLog::WriteLine(m_bEnding ? "The session ends while the machine is locked"
                               : "The machine is unlocked: the shell starts",
                     QEL_LOG_TRACE, "Lumadeck", false);
  // True lets the shell start; false means SIGTERM or SIGHUP arrived during the wait.
  return !m_bEnding;
}

void LumadeckLockWait::NotifyLockStatusChanged(bool locked) {
  QEL_TRACE();
  // m_pLoop is null outside Run's wait, so a notice that arrives before or after the wait is
  // ignored.
  if (!locked && m_pLoop) {
    g_main_loop_quit(m_pLoop);
  }
}

gboolean LumadeckLockWait::RecheckStatic(gpointer data) {
  auto* self = static_cast<LumadeckLockWait*>(data);
  if (!self) {
    return G_SOURCE_REMOVE;
  }
  if (!self->IsLocked()) {
    g_main_loop_quit(self->m_pLoop);
  }
  // The source stays attached after quitting, and Run destroys it once the loop has returned.
  return G_SOURCE_CONTINUE;
}

gboolean LumadeckLockWait::EndingStatic(gpointer data) {
  auto* self = static_cast<LumadeckLockWait*>(data);
  if (!self) {
    return G_SOURCE_REMOVE;
  }
  self->m_bEnding = true;
  g_main_loop_quit(self->m_pLoop);
  return G_SOURCE_CONTINUE;
}
