/*
 * Decides whether the administrator must log in, then runs the main window. Init creates the login
 * window unless the effective user is root. Run shows the login first and opens WardkeepWindow
 * only after an accepted login.
 */
#include "WardkeepApp.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>

#include "InputAccountWindow.h"
#include "QELFrame.h"
#include "QELTrace.h"
#include "WardkeepWindow.h"

namespace Wardkit {

WardkeepApp::WardkeepApp() : m_pWindow(nullptr), m_pLoginWindow(nullptr) { QEL_TRACE(); }

WardkeepApp::~WardkeepApp() {
  QEL_TRACE();
  Release();
}

int WardkeepApp::Init() {
  QEL_TRACE();
  // A user without a password entry is not root: the login decides.
  const struct passwd* user = getpwuid(geteuid());
  if (!user || !user->pw_name || strcmp(user->pw_name, "root") != 0) {
    // This window opens its own IPC connection, separate from the main window's.
    m_pLoginWindow = new InputAccountWindow();
    m_pLoginWindow->Init();
    QELFrame::SetMainWindow(m_pLoginWindow->GetWindow());
  }
  return 0;
}

void WardkeepApp::Run() {
  QEL_TRACE();
  if (m_pLoginWindow) {
    m_pLoginWindow->Show();
    int result = -1;
    m_pLoginWindow->GetLoginResult(result);
    // Both a refusal (0) and a cancel (-1) end Run without creating the main window.
    if (result <= 0) {
      return;
    }
  }
  m_pWindow = new WardkeepWindow();
  m_pWindow->Init();
  QELFrame::SetMainWindow(m_pWindow->GetWindow());
  m_pWindow->Show();
}

void WardkeepApp::Release() {
  QEL_TRACE();
  // The pointers are nulled, so the destructor's call after an explicit Release deletes nothing a
  // second time.
  delete m_pLoginWindow;
  m_pLoginWindow = nullptr;
  delete m_pWindow;
  m_pWindow = nullptr;
}

}  // namespace Wardkit
