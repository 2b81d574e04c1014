/*
 * Builds and runs the administrator login window and decides each attempt. Init creates the
 * widgets, SetParent can make the window modal over another one with a new prompt, and Show blocks
 * in a nested gtk_main until the window is destroyed; GetLoginResult then reads the outcome. OK,
 * or Enter in the password field, runs CheckLogin. It checks membership of the group "admin", the
 * data library's input check and the daemon's password verdict, and sends each refusal through
 * Failed. Destroying the window quits the nested loop and nulls window, which the later methods
 * test first.
 */
#include "InputAccountWindow.h"

#include <grp.h>
#include <libintl.h>

#include <cstring>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"
#include "WardkeepResults.h"

using namespace LibQELData;

namespace Wardkit {

namespace {

// Only the group's explicit member list counts, not a user's primary group.
bool IsAdminMember(const char* account) {
  // getgrnam returns shared static storage, so the member list is scanned at once; a missing group
  // or member list refuses every account.
  const struct group* admin = getgrnam("admin");
  if (!admin || !admin->gr_mem) {
    return false;
  }
  // gr_mem ends with a null pointer; the account name must match a member exactly, case included.
  for (char** member = admin->gr_mem; *member; ++member) {
    if (strcmp(*member, account) == 0) {
      return true;
    }
  }
  return false;
}

// A row of the window: a horizontal box packed into vbox.
GtkWidget* NewRow(GtkWidget* vbox, int spacing, gboolean fill, guint padding) {
  // Only the button row is packed with fill TRUE and padding 20; the other rows use FALSE and 1.
  GtkWidget* row = gtk_hbox_new(FALSE, spacing);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, fill, padding);
  gtk_widget_show(row);
  return row;
}

// Children never expand or fill, so each keeps its requested size; returning the child lets Init
// store it in a field in the same statement.
GtkWidget* PackStart(GtkWidget* box, GtkWidget* child, guint padding) {
  gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, padding);
  gtk_widget_show(child);
  return child;
}

}  // namespace

// Delegates first so every field starts initialised, then opens its own connection.
// m_pIPCStudentAPI stays null when no base object comes back or it is not a student API, and
// CheckLogin then reports the service as unreachable.
InputAccountWindow::InputAccountWindow() : InputAccountWindow(nullptr) {
  IPCAPI::InitializeQELLibrary(1, &m_pIPCAPIBase);
  m_pIPCStudentAPI = m_pIPCAPIBase ? dynamic_cast<IPCAPI::IPCStudentAPI*>(m_pIPCAPIBase) : nullptr;
}

InputAccountWindow::InputAccountWindow(IPCAPI::IPCStudentAPI* api)
    : m_iTryCount(0),
      window(nullptr),
      vbox(nullptr),
      hbox(nullptr),
      m_pAccountLabel(nullptr),
      m_pPasswordLabel(nullptr),
      m_pMessageLabel(nullptr),
      m_pAccountEntry(nullptr),
      m_pPasswordEntry(nullptr),
      m_pOKButton(nullptr),
      m_pCancelButton(nullptr),
      m_strMessage(""),
      m_strIconPath(QEL_RESOURCE_IMAGE_PATH + "wardkit_main.png"),
      m_strDefaultIconPath(QEL_IMAGE_APP_DEFAULT_ICON),
      m_iLoginResult(-1),
      m_pIPCStudentAPI(api),
      m_pIPCAPIBase(nullptr) {
  QEL_TRACE();
}

InputAccountWindow::~InputAccountWindow() {
  QEL_TRACE();
  // m_pIPCAPIBase is null here for a window built on a borrowed connection.
  IPCAPI::UninitializeQELLibrary(m_pIPCAPIBase);
}

int InputAccountWindow::Init() {
  QEL_TRACE();
  QELFrame::InitGtk();

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  QELFrame::SetToolWindowIdentity(GTK_WINDOW(window), "Input Account", m_strIconPath);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Destroy ends the nested gtk_main of Show, whether it comes from Cancel, from closing the
  // window, or from a decision in CheckLogin or Failed.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(gtk_main_quit), window);
  // This handler nulls window, so methods that run after destruction return early instead of
  // touching a dead widget.
  g_signal_connect(window, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  gtk_window_set_title(GTK_WINDOW(window), gettext("Input Account "));
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  gtk_widget_show(vbox);

  // Prompt, later the latest error
  hbox = NewRow(vbox, 1, FALSE, 1);
  m_pMessageLabel = gtk_label_new_with_mnemonic(
      gettext("Please input administrator's username and password."));
  // Long messages (other languages, the data library's) wrap instead of widening the window.
  gtk_label_set_line_wrap(GTK_LABEL(m_pMessageLabel), TRUE);
  gtk_widget_set_size_request(m_pMessageLabel, 340, -1);
  PackStart(hbox, m_pMessageLabel, 10);

  // Account
  hbox = NewRow(vbox, 1, FALSE, 1);
  m_pAccountLabel = PackStart(hbox, gtk_label_new(gettext("Account:")), 10);
  m_pAccountEntry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(m_pAccountEntry), "");
  gtk_editable_set_editable(GTK_EDITABLE(m_pAccountEntry), TRUE);
  gtk_widget_set_size_request(m_pAccountEntry, 280, 30);
  PackStart(hbox, m_pAccountEntry, 13);

  // Password, masked; Enter here acts as OK
  hbox = NewRow(vbox, 1, FALSE, 1);
  m_pPasswordLabel = PackStart(hbox, gtk_label_new(gettext("Password :")), 10);
  m_pPasswordEntry = gtk_entry_new();
  gtk_widget_set_size_request(m_pPasswordEntry, 280, 30);
  gtk_entry_set_visibility(GTK_ENTRY(m_pPasswordEntry), FALSE);
  PackStart(hbox, m_pPasswordEntry, 2);
  // Focus starts in the account field, and Failed puts it back there after each refusal.
  gtk_window_set_focus(GTK_WINDOW(window), m_pAccountEntry);
  g_signal_connect(m_pPasswordEntry, "activate", G_CALLBACK(OnOKBtnClicked), this);

  // OK and Cancel
  hbox = NewRow(vbox, 0, TRUE, 20);
  m_pOKButton = gtk_button_new_with_label("OK");
  QELFrame::SetMinimumSize(m_pOKButton, 100, 30);
  PackStart(hbox, m_pOKButton, 60);
  g_signal_connect(m_pOKButton, "clicked", G_CALLBACK(OnOKBtnClicked), this);
  m_pCancelButton = gtk_button_new_with_label("Cancel");
  QELFrame::SetMinimumSize(m_pCancelButton, 100, 30);
  PackStart(hbox, m_pCancelButton, 10);
  // Cancel only destroys the window, leaving m_iLoginResult at -1, so callers see the login as
  // undecided.
  g_signal_connect_swapped(m_pCancelButton, "clicked", G_CALLBACK(gtk_widget_destroy), window);
  QELFrame::FitToolWindow(window, 400, 150);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), m_pOKButton, m_pCancelButton);
  return 0;
}

// Only has an effect between Init and destruction, while window is set. The prompt replaces the
// label text that Init set.
void InputAccountWindow::SetParent(GtkWindow* parent, const std::string& prompt) {
  QEL_TRACE();
  if (!window) {
    return;
  }
  gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_label_set_text(GTK_LABEL(m_pMessageLabel), prompt.c_str());
}

int InputAccountWindow::Show() {
  QEL_TRACE();
  if (!window) {
    return 0;
  }
  gtk_widget_show(window);
  // Blocks until the destroy handler quits the loop; before Init, or once the window is gone, it
  // returns at once.
  gtk_main();
  return 0;
}

void InputAccountWindow::GetLoginResult(int& result) const { result = m_iLoginResult; }

int InputAccountWindow::Close() {
  QEL_TRACE();
  if (window) {
    gtk_widget_destroy(window);
  }
  gtk_main_quit();
  return 0;
}

int InputAccountWindow::Hidden() {
  QEL_TRACE();
  if (window) {
    gtk_widget_hide(window);
  }
  return 0;
}

bool InputAccountWindow::IsInited() const { return window != nullptr; }

bool InputAccountWindow::IsShow() const { return window && gtk_widget_get_visible(window); }

void InputAccountWindow::WindowDestroyedStatic(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<InputAccountWindow*>(self)->window = nullptr;
  }
}

void InputAccountWindow::OnOKBtnClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<InputAccountWindow*>(self)->CheckLogin();
  }
}

// The window may already be destroyed by a third failure when another activation arrives.
void InputAccountWindow::CheckLogin() {
  QEL_TRACE();
  if (!window) {
    return;
  }
  const std::string account = gtk_entry_get_text(GTK_ENTRY(m_pAccountEntry));
  const std::string password = gtk_entry_get_text(GTK_ENTRY(m_pPasswordEntry));

  // Membership is checked first and locally, so a non-member costs no IPC; this failure also
  // clears the account field.
  if (!IsAdminMember(account.c_str())) {
    Failed(gettext("You are not belong to the admin group !"), false);
    return;
  }
  // The verdict and its message are kept and consulted only after the daemon call. A non-zero
  // verdict takes precedence over the password result, and the typed account is kept.
  const int valid = CQELDataTools::IsInputValid(account, m_strMessage);
  if (!m_pIPCStudentAPI) {
    CQELLog::WriteLine("InputAccountWindow::CheckLogin : no link to the student service",
                       QEL_LOG_FAILURE, "", false);
    Failed(gettext("The student service cannot be reached. Please try again later."), true);
    return;
  }
  // Only the out-parameter decides; preset so that an unanswered call counts as refused.
  int result = WardkeepResults::PASSWORD_REFUSED;
  m_pIPCStudentAPI->VerifyUserPassword(account, password, result);
  if (valid != 0) {
    Failed(m_strMessage, true);
  } else if (result != WardkeepResults::OK) {
    Failed(gettext("The username or password is wrong,Please input again!"), false);
  } else {
    // The result is set before the window is destroyed, so it is in place when Show returns.
    m_iLoginResult = 1;
    gtk_widget_destroy(window);
    gtk_main_quit();
  }
}

void InputAccountWindow::Failed(const std::string& message, bool keepAccount) {
  QEL_TRACE();
  // The password is always cleared; the account is cleared only when it was the problem, as with a
  // non-member or a wrong password.
  gtk_entry_set_text(GTK_ENTRY(m_pPasswordEntry), "");
  if (!keepAccount) {
    gtk_entry_set_text(GTK_ENTRY(m_pAccountEntry), "");
  }
  gtk_window_set_focus(GTK_WINDOW(window), m_pAccountEntry);
  gtk_label_set_text(GTK_LABEL(m_pMessageLabel), message.c_str());
  // The counter is never reset. Failures 1 and 2 leave the window open with the message; on the
  // third the count is 3 > 2, so the result becomes 0 and the window is destroyed, whatever the
  // mix of causes.
  if (++m_iTryCount > 2) {
    m_iLoginResult = 0;
    gtk_widget_destroy(window);
    gtk_main_quit();
  }
}

}  // namespace Wardkit
