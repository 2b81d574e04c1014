/*
 * Runs the window in which the administrator edits the stored student ID and name. Init loads the
 * saved values from the configuration file into the two entries, and Show blocks in a nested
 * gtk_main until the window is destroyed. OK runs Save, which trims and validates both values and
 * closes at once when nothing changed. Otherwise it sends them as XML over the borrowed
 * connection, logging in again and retrying once when the daemon refuses for lack of
 * authorisation. Cancel and every success end in Close; any failure leaves the window open with an
 * error box.
 */
#include "StudentInfoWindow.h"

#include <libintl.h>

#include "AdministratorLogin.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELText.h"
#include "QELTrace.h"
#include "WardkeepText.h"
#include "WardkeepResults.h"

using namespace LibQELData;

namespace Wardkit {

namespace {

// Between a caption and its entry. The captions share one width (captions), so the entries line
// up below each other whatever the language makes of the captions.
constexpr guint kEntryPadding = 2;

// A row: caption and entry, packed into vbox.
GtkWidget* NewEntryRow(GtkWidget* vbox, GtkSizeGroup* captions, GtkWidget** row,
                       GtkWidget** caption, const char* text, const std::string& value) {
  *row = gtk_hbox_new(FALSE, 1);
  // Rows neither expand nor fill, so the window's height is the sum of its rows.
  gtk_box_pack_start(GTK_BOX(vbox), *row, FALSE, FALSE, 1);
  gtk_widget_show(*row);
  *caption = gtk_label_new(gettext(text));
  // Captions are left-aligned, so the width the size group adds to a shorter caption falls to its
  // right.
  gtk_misc_set_alignment(GTK_MISC(*caption), 0.0, 0.5);
  gtk_size_group_add_widget(captions, *caption);
  gtk_box_pack_start(GTK_BOX(*row), *caption, FALSE, FALSE, 10);
  gtk_widget_show(*caption);
  GtkWidget* entry = gtk_entry_new();
  gtk_widget_set_size_request(entry, 250, 30);
  // The entry is prefilled with the stored value, which Save later compares against.
  gtk_entry_set_text(GTK_ENTRY(entry), value.c_str());
  gtk_box_pack_start(GTK_BOX(*row), entry, FALSE, FALSE, kEntryPadding);
  gtk_widget_show(entry);
  return entry;
}

}  // namespace

StudentInfoWindow::StudentInfoWindow(IPCAPI::IPCStudentAPI* api)
    : window(nullptr),
      vbox(nullptr),
      hbox(nullptr),
      m_pLabel(nullptr),
      m_pIDEntry(nullptr),
      m_pNameEntry(nullptr),
      m_pOKButton(nullptr),
      m_pCancelButton(nullptr),
      m_strStudentName(""),
      m_strStudentID(""),
      m_pIPCStudentAPI(api) {
  QEL_TRACE();
}

StudentInfoWindow::~StudentInfoWindow() { QEL_TRACE(); }

void StudentInfoWindow::LoadPreviousStudentInfo() {
  QEL_TRACE();
  CStudentInfoData info;
  // The values read here are the baseline in Save, so submitting an unchanged form sends nothing.
  info.LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO);
  m_strStudentName = info.GetStudentName();
  m_strStudentID = info.GetStudentID();
}

int StudentInfoWindow::Init() {
  QEL_TRACE();
  LoadPreviousStudentInfo();
  QELFrame::InitGtk();

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_wmclass(GTK_WINDOW(window), "Student Information", "QEL");
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Destroy ends Show's nested loop, and the second handler nulls window so later calls return
  // early.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(gtk_main_quit), window);
  g_signal_connect(window, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  gtk_window_set_title(GTK_WINDOW(window), gettext("Student Information "));
  gtk_window_set_icon_from_file(GTK_WINDOW(window), QEL_WARDKIT_ICON.c_str(), nullptr);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 10);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  gtk_widget_show(vbox);

  GtkSizeGroup* captions = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  // row and caption are written through pointers, so after the second call hbox and m_pLabel hold
  // the name row's widgets.
  m_pIDEntry = NewEntryRow(vbox, captions, &hbox, &m_pLabel, N_("Student ID"), m_strStudentID);
  m_pNameEntry =
      NewEntryRow(vbox, captions, &hbox, &m_pLabel, N_("Student Name"), m_strStudentName);
  g_object_unref(captions);  // the captions hold it

  // OK and Cancel
  hbox = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, TRUE, 20);
  gtk_widget_show(hbox);
  m_pOKButton = gtk_button_new_with_label("OK");
  QELFrame::SetMinimumSize(m_pOKButton, 100, 30);
  gtk_box_pack_start(GTK_BOX(hbox), m_pOKButton, FALSE, FALSE, 60);
  gtk_widget_show(m_pOKButton);
  m_pCancelButton = gtk_button_new_with_label("Cancel");
  QELFrame::SetMinimumSize(m_pCancelButton, 100, 30);
  gtk_box_pack_start(GTK_BOX(hbox), m_pCancelButton, FALSE, FALSE, 10);
  gtk_widget_show(m_pCancelButton);
  g_signal_connect(m_pOKButton, "clicked", G_CALLBACK(OnOKBtnClicked), this);
  g_signal_connect(m_pCancelButton, "clicked", G_CALLBACK(OnCancelBtnClicked), this);
  QELFrame::FitToolWindow(window, 400, 130);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), m_pOKButton, m_pCancelButton);
  return 0;
}

int StudentInfoWindow::Show() {
  QEL_TRACE();
  if (!window) {
    return 0;
  }
  gtk_widget_show(window);
  gtk_main();
  return 0;
}

int StudentInfoWindow::Close() {
  QEL_TRACE();
  if (window) {
    // window is cleared before destruction, so the destroy handler and any later call already see
    // it gone; the destroy signal still ends Show's loop.
    GtkWidget* w = window;
    window = nullptr;
    gtk_widget_destroy(w);
  }
  return 0;
}

int StudentInfoWindow::Hidden() {
  QEL_TRACE();
  if (window) {
    // Hiding leaves the nested loop running; only destruction ends Show.
    gtk_widget_hide(window);
  }
  return 0;
}

bool StudentInfoWindow::IsInited() const { return window != nullptr; }

bool StudentInfoWindow::IsShow() const { return window && gtk_widget_get_visible(window); }

std::string StudentInfoWindow::TrimSpace(std::string s) {
  // s is a copy, trimmed in place and returned, so the caller's string is untouched.
  QELFrame::TrimSpace(s);
  return s;
}

void StudentInfoWindow::WindowDestroyedStatic(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<StudentInfoWindow*>(self)->window = nullptr;
  }
}

void StudentInfoWindow::OnOKBtnClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<StudentInfoWindow*>(self)->Save();
  }
}

void StudentInfoWindow::OnCancelBtnClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<StudentInfoWindow*>(self)->Close();
  }
}

void StudentInfoWindow::OnCloseBtnClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<StudentInfoWindow*>(self)->Close();
  }
}

void StudentInfoWindow::ShowError(const std::string& text) {
  QEL_TRACE();
  QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                          GTK_BUTTONS_OK, text);
}

bool StudentInfoWindow::IsAccepted(const std::string& text) {
  QEL_TRACE();
  std::string message;
  // Any non-negative verdict accepts the text; a negative one shows the library's message and
  // refuses.
  if (CQELDataTools::IsInputValid(text, message) >= 0) {
    return true;
  }
  ShowError(message);
  return false;
}

void StudentInfoWindow::Save() {
  QEL_TRACE();
  if (!window) {
    return;
  }
  // Blanks are trimmed before both the check and the comparison, so an ID typed as " 12 " equals a
  // stored "12" and nothing is sent.
  const std::string id = TrimSpace(gtk_entry_get_text(GTK_ENTRY(m_pIDEntry)));
  const std::string name = TrimSpace(gtk_entry_get_text(GTK_ENTRY(m_pNameEntry)));
  // The ID first; the name is checked only once the ID is accepted.
  if (!IsAccepted(id) || !IsAccepted(name)) {
    // An error box has already been shown, and the window stays open for correction.
    return;
  }
  if (id == m_strStudentID && name == m_strStudentName) {
    Close();
    return;
  }

  CStudentInfoData info;
  info.SetStudentID(id);
  info.SetStudentName(name);
  std::string xml;
  // r stays -1 when there is no connection or the XML could not be built, and the failure branch
  // below reports that.
  int r = -1;
  int result = WardkeepResults::OK;
  if (m_pIPCStudentAPI && info.Save2String(xml) == 0) {
    r = m_pIPCStudentAPI->SaveStudentInfo(xml, result);
    // After a restart the daemon has forgotten the administrator's login.
    if (r == 0 &&
        (result == WardkeepResults::NOT_AUTHORISED ||
         result == WardkeepResults::STUDENT_INFO_LOCKED) &&
        LogInAgain(GTK_WINDOW(window), m_pIPCStudentAPI)) {
      // The retry runs only after a reply of 0 carrying one of the two refusals, followed by an
      // accepted login. For example, NOT_AUTHORISED, then a successful login, then 0 and OK closes
      // the window. If the login fails, the refusal remains in result and is reported below.
      result = WardkeepResults::OK;
      r = m_pIPCStudentAPI->SaveStudentInfo(xml, result);
    }
  }
  if (r != 0 || result != WardkeepResults::OK) {
    // The window stays with what was typed, so nothing is lost.
    CQELLog::WriteLine("StudentInfoWindow::Save : the student service did not store the student "
                       "information (" + std::to_string(r) + ", " + std::to_string(result) + ")",
                       QEL_LOG_FAILURE, "", false);
    // Without a connection the message says the service is unreachable. Every other failure,
    // including an XML failure or a refused retry, gets the generic message.
    ShowError(m_pIPCStudentAPI ? gettext("Cannot save the student information!")
                               : gettext("The student service cannot be reached."));
    return;
  }
  // Close destroys the window, which also ends Show's nested loop.
  Close();
}

}  // namespace Wardkit
