/*
 * Asks for a student ID and name in a small dialog, pre-filled from the stored student information
 * file. Init must run before Show, which enters gtk_main; the destroy handler clears window, so
 * later calls see no window. OK passes both entries through TrimSpace, checks them in a fixed
 * order, and hands them to the daemon through the IPC student API before destroying the window.
 * Cancel and the close box close the dialog only when the file on disk already holds a non-empty
 * ID and name. Otherwise the student is warned and kept in the dialog.
 */
#include "StudentInitialInformationWindow.h"

#include <gdk/gdkkeysyms.h>
#include <libintl.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELText.h"
#include "QELTrace.h"

using namespace LibQELData;

// Appended to QEL_RESOURCE_THEME_PATH when Init parses the theme resource.
const char* GTKRC = "Blue/gtkrc";

namespace {
// The data library's input check accepts at most this many characters.
const int kMaxInputChars = 64;
}

// Owns m_pStudentInfo, which the destructor deletes. m_pIPCStudentAPI stays null when the library
// cannot be initialised, and SaveAndClose checks for that before any save.
StudentInitialInformationWindow::StudentInitialInformationWindow()
    : window(nullptr),
      m_pIDEntry(nullptr),
      m_pNameEntry(nullptr),
      m_pStudentInfo(new CStudentInfoData()),
      m_pIPCStudentAPI(nullptr) {
  QEL_TRACE();
  // A nonzero result resets the pointer, so nothing the call may have written into it is used
  // later.
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
  }
}

StudentInitialInformationWindow::~StudentInitialInformationWindow() {
  QEL_TRACE();
  delete m_pStudentInfo;
  // Uninitialises the library only if the constructor's initialisation succeeded.
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
  }
}

int StudentInitialInformationWindow::StudentInitialInformationWindowInit() {
  QEL_TRACE();
  // The text domain is bound and the theme parsed before InitGtk, and before any gettext call or
  // widget below.
  QELFrame::BindTextDomain(QEL_BIN_STUDENT_INFO);
  QELFrame::UseDesktopTheme();
  QELFrame::ParseThemeResource(QEL_RESOURCE_THEME_PATH + GTKRC);
  QELFrame::InitGtk();

  // The load's result is not checked. The entries show whatever the object's getters return
  // afterwards.
  m_pStudentInfo->LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO);
  window = CreateWindow();

  // A vertical box holds a row of fields above a row of buttons. In the fields row, captions are
  // packed at the start and entries at the end.
  GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  GtkWidget* fields = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), fields, FALSE, FALSE, 7);

  // Captions on the left
  GtkWidget* captions = gtk_vbox_new(FALSE, 17);
  gtk_box_pack_start(GTK_BOX(fields), captions, FALSE, FALSE, 3);
  GtkWidget* idLabel = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(idLabel), gettext("Student ID"));
  gtk_box_pack_start(GTK_BOX(captions), idLabel, FALSE, FALSE, 10);
  GtkWidget* nameLabel = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(nameLabel), gettext("Student Name"));
  gtk_box_pack_start(GTK_BOX(captions), nameLabel, FALSE, FALSE, 0);

  // Entries on the right, pre-filled from the stored information
  GtkWidget* entries = gtk_vbox_new(FALSE, 7);
  gtk_box_pack_end(GTK_BOX(fields), entries, FALSE, FALSE, 20);
  m_pIDEntry = gtk_entry_new();
  gtk_widget_set_size_request(m_pIDEntry, 230, 25);
  gtk_entry_set_text(GTK_ENTRY(m_pIDEntry), m_pStudentInfo->GetStudentID().c_str());
  gtk_box_pack_start(GTK_BOX(entries), m_pIDEntry, TRUE, FALSE, 7);
  m_pNameEntry = gtk_entry_new();
  gtk_widget_set_size_request(m_pNameEntry, 230, 25);
  gtk_entry_set_text(GTK_ENTRY(m_pNameEntry), m_pStudentInfo->GetStudentName().c_str());
  gtk_box_pack_start(GTK_BOX(entries), m_pNameEntry, TRUE, FALSE, 3);

  // OK and Cancel
  GtkWidget* buttons = gtk_hbox_new(FALSE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), buttons, FALSE, FALSE, 0);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  gtk_widget_set_size_request(ok, 100, 30);
  // Each button centred in its half; a fixed padding would only widen the window.
  gtk_box_pack_start(GTK_BOX(buttons), ok, TRUE, FALSE, 0);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  gtk_widget_set_size_request(cancel, 100, 30);
  gtk_box_pack_start(GTK_BOX(buttons), cancel, TRUE, FALSE, 0);

  // What people expect of a dialog: Enter goes on to the name, Enter there is OK, Escape is
  // Cancel; and no entry takes more than the stored information can hold.
  gtk_entry_set_max_length(GTK_ENTRY(m_pIDEntry), kMaxInputChars);
  gtk_entry_set_max_length(GTK_ENTRY(m_pNameEntry), kMaxInputChars);
  QELFrame::SetMinimumSize(ok, 100, 30);
  QELFrame::SetMinimumSize(cancel, 100, 30);
  // Uses the same 370 by 140 size that CreateWindow passes to NewToolWindow.
  QELFrame::FitToolWindow(window, 370, 140);

  g_signal_connect(ok, "clicked", G_CALLBACK(OKButtonClickedStatic), this);
  g_signal_connect(cancel, "clicked", G_CALLBACK(CancelButtonClickedStatic), this);
  g_signal_connect(m_pIDEntry, "activate", G_CALLBACK(IDEntryActivatedStatic), this);
  g_signal_connect(m_pNameEntry, "activate", G_CALLBACK(NameEntryActivatedStatic), this);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), ok, cancel);
  // Returns 0 on every path shown.
  return 0;
}

// Connects destroy, which clears window, and delete-event, whose handler keeps the window open
// unless the stored information is complete.
GtkWidget* StudentInitialInformationWindow::CreateWindow() {
  QEL_TRACE();
  GtkWidget* w = QELFrame::NewToolWindow("Student Information", gettext("Student Information"),
                                         QEL_RESOURCE_IMAGE_PATH + "studentinfo_main.png", 2, 370,
                                         140);
  g_signal_connect(w, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  g_signal_connect(w, "delete-event", G_CALLBACK(CloseWindowClickedStatic), this);
  return w;
}

// Does nothing without a window. Otherwise it shows everything and blocks in gtk_main until that
// loop ends.
void StudentInitialInformationWindow::StudentInitialInformationWindowShow() {
  QEL_TRACE();
  if (!window) {
    return;
  }
  gtk_widget_show_all(window);
  gtk_main();
}

void StudentInitialInformationWindow::StudentInitialInformationWindowHide() {
  QEL_TRACE();
  if (window && gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
  }
}

// Only forgets the pointer; the widget itself is not destroyed here.
void StudentInitialInformationWindow::StudentInitialInformationWindowClose() {
  QEL_TRACE();
  window = nullptr;
}

void StudentInitialInformationWindow::TrimSpace(std::string& text) {
  QEL_TRACE();
  QELFrame::TrimSpace(text);
}

void StudentInitialInformationWindow::ShowWarning(const std::string& text) {
  QEL_TRACE();
  QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                          GTK_BUTTONS_OK, text);
}

// Returns the data library's code, which is 0 for valid input. Only -2 and -3 bring up a warning,
// using the library's message. Any other nonzero code rejects the text silently.
int StudentInitialInformationWindow::CheckISInputValid(const std::string& text) {
  QEL_TRACE();
  std::string message;
  const int result = CQELDataTools::IsInputValid(text, message);
  if (result == -2 || result == -3) {
    ShowWarning(message);
  }
  return result;
}

// Checks in a fixed order so the student sees one warning at a time: an empty ID first, then the
// ID's validity, then the name's validity. For example, an invalid ID with an empty name shows
// only the ID's warning and focuses the ID entry. The handler saves and closes only when every
// check passes.
void StudentInitialInformationWindow::OKButtonClickedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  StudentInitialInformationWindow* w = static_cast<StudentInitialInformationWindow*>(self);
  if (!w) {
    return;
  }
  std::string id = gtk_entry_get_text(GTK_ENTRY(w->m_pIDEntry));
  std::string name = gtk_entry_get_text(GTK_ENTRY(w->m_pNameEntry));
  // Both texts go through TrimSpace before any check, and those results are what gets checked and
  // saved.
  TrimSpace(id);
  TrimSpace(name);

  if (id.empty()) {
    w->ShowWarning(gettext("The Student ID cannot be empty!"));
    gtk_widget_grab_focus(w->m_pIDEntry);
    return;
  }
  // The ID is checked before the empty-name test, so a problem with the ID takes priority.
  const int idResult = w->CheckISInputValid(id);
  if (name.empty()) {
    if (idResult == 0) {
      w->ShowWarning(gettext("The Student Name cannot be empty!"));
    }
    gtk_widget_grab_focus(idResult != 0 ? w->m_pIDEntry : w->m_pNameEntry);
    return;
  }
  if (idResult != 0) {
    gtk_widget_grab_focus(w->m_pIDEntry);
    return;
  }
  if (w->CheckISInputValid(name) != 0) {
    gtk_widget_grab_focus(w->m_pNameEntry);
    return;
  }
  w->SaveAndClose(id, name);
}

// Closes the window on every path, whether or not the save worked. Failures are only logged,
// except a missing daemon, which is also shown to the student.
void StudentInitialInformationWindow::SaveAndClose(const std::string& id, const std::string& name) {
  QEL_TRACE();
  if (!m_pIPCStudentAPI) {
    // Without the daemon nothing can be stored. Keeping the window would block the student's
    // whole session, so say why and let the session go on; the next start asks again.
    CQELLog::WriteLine("Cannot save the student information: no connection to the daemon",
                       QEL_LOG_FAILURE, "", false);
    ShowWarning(gettext("Your student information cannot be saved now because the student "
                        "service is not running. You will be asked again next time."));
    gtk_widget_destroy(window);
    return;
  }
  CStudentInfoData info;
  info.SetStudentID(id);
  info.SetStudentName(name);
  std::string xml;
  int result = 0;
  // If the information cannot be turned into a string, the daemon is not asked and saved becomes
  // -1. The logged pair is then -1/0, since result keeps its starting value.
  const int saved = info.Save2String(xml) == 0 ? m_pIPCStudentAPI->SaveStudentInfo(xml, result) : -1;
  if (saved != 0 || result != 0) {
    CQELLog::WriteLine("Cannot save the student information: the daemon answered " +
                           std::to_string(saved) + "/" + std::to_string(result),
                       QEL_LOG_FAILURE, "", false);
  }
  gtk_widget_destroy(window);
}

// Enter in the ID entry moves focus to the name entry without checking anything.
void StudentInitialInformationWindow::IDEntryActivatedStatic(GtkEntry*, gpointer self) {
  QEL_TRACE();
  StudentInitialInformationWindow* w = static_cast<StudentInitialInformationWindow*>(self);
  if (w) {
    gtk_widget_grab_focus(w->m_pNameEntry);
  }
}

void StudentInitialInformationWindow::NameEntryActivatedStatic(GtkEntry*, gpointer self) {
  QEL_TRACE();
  // The OK handler does not use its button argument, so null is passed.
  OKButtonClickedStatic(nullptr, self);
}

void StudentInitialInformationWindow::CancelButtonClickedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  StudentInitialInformationWindow* w = static_cast<StudentInitialInformationWindow*>(self);
  if (!w) {
    return;
  }
  w->CheckStudentInfoBeforeClose();
}

// Always returns TRUE, so GTK never destroys the window on its own. CheckStudentInfoBeforeClose
// destroys it when closing is allowed.
gboolean StudentInitialInformationWindow::CloseWindowClickedStatic(GtkWidget*, GdkEvent*,
                                                                   gpointer self) {
  QEL_TRACE();
  StudentInitialInformationWindow* w = static_cast<StudentInitialInformationWindow*>(self);
  if (w) {
    w->CheckStudentInfoBeforeClose();
  }
  return TRUE;
}

// Clears window so that Show and Hide skip the destroyed widget.
void StudentInitialInformationWindow::WindowDestroyedStatic(GtkWidget*, gpointer self) {
  QEL_TRACE();
  StudentInitialInformationWindow* w = static_cast<StudentInitialInformationWindow*>(self);
  if (w) {
    w->window = nullptr;
  }
}

// Judges the file on disk, not the entries. Closing is allowed only when the file loads and holds
// both a non-empty ID and a non-empty name. Text that was typed but not saved does not count, so a
// student with no stored information can leave only through OK.
void StudentInitialInformationWindow::CheckStudentInfoBeforeClose() {
  QEL_TRACE();
  CStudentInfoData stored;
  if (stored.LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO) != 0 || stored.GetStudentID().empty() ||
      stored.GetStudentName().empty()) {
    ShowWarning(gettext("The Student ID and Student Name cannot be empty in your system."));
    gtk_widget_grab_focus(m_pIDEntry);
    return;
  }
  gtk_widget_destroy(window);
}
