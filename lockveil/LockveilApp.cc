/*
 * Drives the lock screen through its life. Init prepares the frame and the window, links to the
 * student daemon and sets the first lock state while it holds the GDK lock. Run holds the main
 * loop. Release unlinks and destroys the window. Between Init and Release, the daemon link calls
 * NotifyLockStatusChanged and OnMessage from its own thread. NotifyLockStatusChanged reaches the
 * window only under the GDK lock.
 */
#include "LockveilApp.h"

#include <libintl.h>

#include "LibQELDataCommon.h"
#include "LockScheduleData.h"
#include "QELDataTools.h"
#include "QELFrame.h"
#include "QELLog.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace Lockveil {

// Release nulls each pointer it frees, so this call does nothing after main's own Release.
LockveilApp::~LockveilApp() { Release(); }

void LockveilApp::Init() {
  QEL_TRACE();
  QELFrame::InitThreads(QELFrame::ThreadInit::IfNeeded);
  QELFrame::BindTextDomain(QEL_BIN_LOCKVEIL);
  QELFrame::ParseThemeResource(QEL_RESOURCE_THEME_PATH + "Blue" + QEL_RESOURCE_FILE);
  QELFrame::InitGtk();
  QELFrame::EndOnTerminateSignals();
  // Callbacks wait for the GDK lock until the state at start is shown, so the newest wins.
  gdk_threads_enter();
  m_pWindow = std::make_unique<LockveilWindow>();
  QELFrame::SetMainWindow(m_pWindow->GetWindow());
  // A nonzero result leaves no link. The pointer is reset, so LockedAtStart and Release skip the
  // daemon.
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
    CQELLog::WriteLine("Lockveil: no link to the student daemon; following the schedule file",
                       QEL_LOG_FAILURE, "", false);
  } else {
    // Registered before asking, so no change between the answer and the registration is lost.
    m_pIPCStudentAPI->RegisterCallBack(this);
  }
  m_pWindow->SetLocked(LockedAtStart());
  gdk_threads_leave();
}

// The schedule file's Islocked gives the first value. When there is a link, GetLockStatus answers
// into the same variable, and a nonzero result is only logged.
bool LockveilApp::LockedAtStart() {
  QEL_TRACE();
  CLockScheduleData schedule;
  schedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  bool locked = schedule.Islocked();
  if (m_pIPCStudentAPI && m_pIPCStudentAPI->GetLockStatus(locked) != 0) {
    CQELLog::WriteLine("Lockveil: the daemon did not answer; the schedule file decides",
                       QEL_LOG_FAILURE, "", false);
  }
  return locked;
}

void LockveilApp::Run() {
  QEL_TRACE();
  // Returns at once when Init made no window.
  if (!m_pWindow || !m_pWindow->GetWindow()) {
    return;
  }
  // The loop runs holding the GDK lock, which GDK gives up while it waits, so the IPC thread can
  // take it between events.
  gdk_threads_enter();
  gtk_main();
  gdk_threads_leave();
}

void LockveilApp::Release() {
  QEL_TRACE();
  // Unlinks before the window goes, so no callback can reach a window that is being destroyed.
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
    m_pIPCStudentAPI = nullptr;
  }
  if (m_pWindow) {
    // Release runs without the GDK lock, so it takes the lock for the widget teardown.
    gdk_threads_enter();
    m_pWindow.reset();
    gdk_threads_leave();
  }
}

void LockveilApp::NotifyLockStatusChanged(bool locked) {
  QEL_TRACE();
  gdk_threads_enter();
  // The GTK window can be gone while the LockveilWindow object remains, for example after a
  // terminate signal destroys it, so both are checked.
  if (m_pWindow && m_pWindow->GetWindow()) {
    m_pWindow->SetLocked(locked);
  }
  gdk_threads_leave();
}

void LockveilApp::OnMessage(int code, std::string text) {
  QEL_TRACE();
  // Every other code is ignored.
  if (code != QELStudentProtocol::TEACHER_MESSAGE_CODE) {
    return;
  }
  // The balloon shows the text as plain characters (the data library escapes the body).
  std::string error;
  // A failed balloon is only logged with its error text and is not retried.
  if (LibQELData::CQELDataTools::PopupBalloon(gettext("Message from your teacher"), text,
                                              error) != 0) {
    LibQELData::CQELLog::WriteLine("LockveilApp::OnMessage: " + error,
                                   LibQELData::QEL_LOG_FAILURE, "Lockveil", false);
  }
}

}  // namespace Lockveil
