/*
 * Edits the shell's theme settings: the background picture, the current theme, and the font name
 * and size. The constructor opens the IPC library and creates the theme data. LooksmithWindowInit
 * builds the widgets and has InitUISetting fill them from the settings file. After that, the
 * button callbacks drive everything. OK runs CheckFields, then StoreFields copies the fields into
 * the theme data, and Save2File writes it back to the file that was loaded; only a successful save
 * posts the reload message and destroys the window. Cancel and the close box destroy the window
 * without writing, and the destroy handler clears `window`. Every callback receives `this` as user
 * data, so the object must outlive the window's signals.
 */
#include "LooksmithWindow.h"

#include <libintl.h>

#include <sstream>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELText.h"
#include "QELTrace.h"

using namespace LibQELData;

namespace {

// Built once, on the first call, as a function-local static; loading in InitUISetting and saving
// in OKButtonClickedStatic both go through here, so they use the same path.
const std::string& ThemeFile() {
  static const std::string path = CONFIG_FILE_DIR + QEL_THEME;
  return path;
}

// The text entry inside a combo made with gtk_combo_box_text_new_with_entry; a typed theme name is
// read from here, not from the list.
GtkWidget* ComboEntry(GtkWidget* combo) { return gtk_bin_get_child(GTK_BIN(combo)); }

// Packs a translated label into row.
void PackLabel(GtkWidget* row, const char* text, guint padding) {
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(gettext(text)), FALSE, FALSE, padding);
}

// Each row is an hbox with 12 pixels between its children, packed into vbox at its natural height
// with padding above and below.
GtkWidget* NewRow(GtkWidget* vbox, guint padding) {
  GtkWidget* row = gtk_hbox_new(FALSE, 12);
  gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, padding);
  return row;
}

}  // namespace

LooksmithWindow::LooksmithWindow()
    : window(nullptr),
      m_pImageEntry(nullptr),
      m_pThemeCombo(nullptr),
      m_pFontNameEntry(nullptr),
      m_pFontSizeEntry(nullptr),
      m_pThemeList(nullptr),
      m_pIPCStudentAPI(nullptr),
      m_pThemeData(nullptr) {
  QEL_TRACE();
  // When the library cannot be initialised, the pointer is nulled. The window still works, but OK
  // then posts no reload message and the destructor skips uninitialising.
  if (IPCAPI::InitializeQELLibrary(1, &m_pIPCStudentAPI) != 0) {
    m_pIPCStudentAPI = nullptr;
  }
  // Created empty here; it is filled only when InitUISetting loads the file.
  m_pThemeData = new CQELThemeData();
}

// Only the library and the theme data are released here; no widget is destroyed, so the window
// must already be gone or be destroyed by the owner.
LooksmithWindow::~LooksmithWindow() {
  QEL_TRACE();
  if (m_pIPCStudentAPI) {
    IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
  }
  delete m_pThemeData;
}

GtkWidget* LooksmithWindow::CreateWindow() {
  QEL_TRACE();
  GtkWidget* w = QELFrame::NewToolWindow("Theme Setting", gettext("Theme Setting"),
                                         QEL_RESOURCE_IMAGE_PATH + "uisetting_main.png", 3, 450,
                                         230);
  // No delete-event handler: the close box leaves without saving and without asking.
  g_signal_connect(w, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  return w;
}

int LooksmithWindow::LooksmithWindowInit() {
  QEL_TRACE();
  window = CreateWindow();
  GtkWidget* vbox = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 8);
  gtk_container_add(GTK_CONTAINER(window), vbox);

  // Background image
  GtkWidget* row = NewRow(vbox, 8);
  PackLabel(row, "Image:", 2);
  m_pImageEntry = gtk_entry_new();
  // 255 pixels, the same width as the theme combo, so the two fields line up.
  gtk_widget_set_size_request(m_pImageEntry, 255, -1);
  gtk_box_pack_start(GTK_BOX(row), m_pImageEntry, FALSE, FALSE, 0);
  GtkWidget* browse = gtk_button_new_with_label(gettext("Browse..."));
  // The only child packed with expand, so Browse takes whatever width the row has left.
  gtk_box_pack_start(GTK_BOX(row), browse, TRUE, TRUE, 0);
  // How the shell shows the picture, so a student is not surprised by cut edges.
  GtkWidget* hint = gtk_label_new(
      gettext("The picture is scaled to fill the page, its shape kept; what lies beyond the "
              "page's edges is cut off."));
  gtk_label_set_line_wrap(GTK_LABEL(hint), TRUE);
  gtk_widget_set_size_request(hint, 420, -1);
  gtk_misc_set_alignment(GTK_MISC(hint), 0, 0.5);
  gtk_box_pack_start(GTK_BOX(vbox), hint, FALSE, FALSE, 0);

  // Theme, picked from the list or typed
  row = NewRow(vbox, 8);
  PackLabel(row, "Theme:", 0);
  m_pThemeCombo = gtk_combo_box_text_new_with_entry();
  gtk_widget_set_size_request(m_pThemeCombo, 255, -1);
  gtk_box_pack_start(GTK_BOX(row), m_pThemeCombo, FALSE, FALSE, 0);

  // Font name and size
  row = NewRow(vbox, 8);
  PackLabel(row, "Font:", 8);
  m_pFontNameEntry = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(m_pFontNameEntry), 64);
  gtk_box_pack_start(GTK_BOX(row), m_pFontNameEntry, FALSE, FALSE, 0);
  gtk_widget_set_size_request(m_pFontNameEntry, 150, -1);
  PackLabel(row, "Size:", 0);
  m_pFontSizeEntry = gtk_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(m_pFontSizeEntry), 64);
  gtk_box_pack_start(GTK_BOX(row), m_pFontSizeEntry, FALSE, FALSE, 0);
  gtk_widget_set_size_request(m_pFontSizeEntry, 50, -1);
  GtkWidget* change = gtk_button_new_with_label(gettext("Change..."));
  gtk_box_pack_start(GTK_BOX(row), change, TRUE, TRUE, 0);

  // OK left of Cancel at the right edge
  row = NewRow(vbox, 0);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  QELFrame::SetMinimumSize(cancel, 80, 30);
  // gtk_box_pack_end places the first child packed at the far right, so Cancel ends up right of
  // OK, which is packed next.
  gtk_box_pack_end(GTK_BOX(row), cancel, FALSE, FALSE, 0);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  QELFrame::SetMinimumSize(ok, 80, 30);
  gtk_box_pack_end(GTK_BOX(row), ok, FALSE, FALSE, 0);

  g_signal_connect(browse, "clicked", G_CALLBACK(BrowseButtonClickedStatic), this);
  g_signal_connect(change, "clicked", G_CALLBACK(ChangeButtonClickedStatic), this);
  g_signal_connect(cancel, "clicked", G_CALLBACK(CancelButtonClickedStatic), this);
  g_signal_connect(ok, "clicked", G_CALLBACK(OKButtonClickedStatic), this);

  // Called after the signals are connected, which does no harm: setting entry text and the active
  // combo item fires no clicked signal.
  InitUISetting();
  gtk_widget_show_all(vbox);
  // Longer translated labels widen the window rather than being cut off.
  QELFrame::FitToolWindow(window, 450, 230);
  QELFrame::SetDialogKeys(GTK_WINDOW(window), ok, cancel);
  return 0;
}

// Fills the fields from the settings file. When LoadFromFile fails it still returns 0, leaving
// every entry empty, the combo without items and m_pThemeList null, so StoreFields later marks no
// theme.
int LooksmithWindow::InitUISetting() {
  QEL_TRACE();
  if (m_pThemeData->LoadFromFile(ThemeFile()) != 0) {
    return 0;
  }
  gtk_entry_set_text(GTK_ENTRY(m_pImageEntry), m_pThemeData->GetImagePath().c_str());

  m_pThemeList = m_pThemeData->GetPThemeList();
  int index = 0;
  // index counts only non-null entries, as StoreFields does, so a combo position maps back to the
  // same theme in both places.
  for (const CTheme* theme : *m_pThemeList) {
    if (!theme) {
      continue;
    }
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m_pThemeCombo),
                                   theme->GetThemeName().c_str());
    // With several flagged, the last one stays active.
    if (theme->GetIsCurrentTheme() == 1) {
      gtk_combo_box_set_active(GTK_COMBO_BOX(m_pThemeCombo), index);
    }
    ++index;
  }

  gtk_entry_set_text(GTK_ENTRY(m_pFontNameEntry), m_pThemeData->GetFontName().c_str());
  std::string size;
  // ConvertInt2String always succeeds, so in practice the size entry is always set.
  if (ConvertInt2String(m_pThemeData->GetFontSize(), size)) {
    gtk_entry_set_text(GTK_ENTRY(m_pFontSizeEntry), size.c_str());
  }
  return 0;
}

void LooksmithWindow::LooksmithWindowShow() {
  QEL_TRACE();
  if (window) {
    gtk_widget_show_all(window);
  }
}

void LooksmithWindow::LooksmithWindowHide() {
  QEL_TRACE();
  if (window && gtk_widget_get_visible(window)) {
    gtk_widget_hide(window);
  }
}

// Only forgets the pointer; it does not destroy the widget.
void LooksmithWindow::LooksmithWindowClose() {
  QEL_TRACE();
  window = nullptr;
}

char* LooksmithWindow::GetSelectFileName() {
  QEL_TRACE();
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      gettext("File Choose"), GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, "gtk-cancel",
      GTK_RESPONSE_CANCEL, "gtk-open", GTK_RESPONSE_ACCEPT, NULL);
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "File Choose", "QEL");
  // It opens in a folder, the chosen picture's or the home folder: on "Recently Used" its
  // Location box has no folder to complete in, and clearing it made GTK complain.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  // Starts in the folder of the current picture path. For "/usr/share/pics/a.png" that is
  // "/usr/share/pics". An empty entry gives ".", which is not absolute, so the home folder is used
  // instead.
  gchar* folder = g_path_get_dirname(gtk_entry_get_text(GTK_ENTRY(m_pImageEntry)));
  if (!g_path_is_absolute(folder) || !g_file_test(folder, G_FILE_TEST_IS_DIR)) {
    g_free(folder);
    folder = g_strdup(g_get_home_dir());
  }
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
  g_free(folder);
  char* chosen = nullptr;
  // gtk_dialog_run blocks in a nested main loop until a response arrives; any answer other than
  // accept leaves chosen null.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  }
  // The dialog is destroyed on both paths, while the filename string returned by GTK passes to the
  // caller.
  gtk_widget_destroy(dialog);
  return chosen;
}

void LooksmithWindow::BrowseButtonClicked(GtkWidget*) {
  QEL_TRACE();
  char* chosen = GetSelectFileName();
  if (!chosen) {
    return;
  }
  gtk_entry_set_text(GTK_ENTRY(m_pImageEntry), chosen);
  g_free(chosen);
}

// Presets the chooser with the entries joined as "name size", e.g. "Sans" and "10" give "Sans 10".
// On OK, the chosen description is split at its last space, so "DejaVu Sans Bold 14" gives name
// "DejaVu Sans Bold" and size "14". If the description has no space, size keeps the entry's old
// text.
void LooksmithWindow::ChangeButtonClicked(GtkWidget*) {
  QEL_TRACE();
  std::string size = gtk_entry_get_text(GTK_ENTRY(m_pFontSizeEntry));
  const std::string preset =
      std::string(gtk_entry_get_text(GTK_ENTRY(m_pFontNameEntry))) + " " + size;
  GtkWidget* dialog = gtk_font_selection_dialog_new(gettext("Font Choose"));
  gtk_window_set_wmclass(GTK_WINDOW(dialog), "Font Choose", "QEL");
  gtk_font_selection_dialog_set_font_name(GTK_FONT_SELECTION_DIALOG(dialog), preset.c_str());
  gtk_widget_show(dialog);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    gchar* chosen = gtk_font_selection_dialog_get_font_name(GTK_FONT_SELECTION_DIALOG(dialog));
    std::string font = chosen ? chosen : "";
    g_free(chosen);
    ParseFontString(font, size);
    // An empty description leaves both entries untouched.
    if (!font.empty()) {
      gtk_entry_set_text(GTK_ENTRY(m_pFontNameEntry), font.c_str());
      gtk_entry_set_text(GTK_ENTRY(m_pFontSizeEntry), size.c_str());
    }
  }
  gtk_widget_destroy(dialog);
}

// Uses rfind, so only the last space splits the string. "Sans  12" becomes "Sans " and "12", and
// "Sans " becomes "Sans" with an empty size.
int LooksmithWindow::ParseFontString(std::string& font, std::string& size) {
  QEL_TRACE();
  if (font.empty()) {
    return 0;
  }
  const std::string::size_type space = font.rfind(' ');
  if (space == std::string::npos) {
    return 0;
  }
  size = font.substr(space + 1);
  font.erase(space);
  return 0;
}

void LooksmithWindow::TrimSpace(std::string& text) {
  QEL_TRACE();
  QELFrame::TrimSpace(text);
}

// The stream has no way to fail for an int, so the result is always true.
bool LooksmithWindow::ConvertInt2String(int value, std::string& text) {
  QEL_TRACE();
  std::ostringstream out;
  out << value;
  text = out.str();
  return !out.fail();
}

// value is reset to 0 first, so every failure leaves 0. The read stops at the first character that
// cannot continue a number and does not check what follows: "12pt" gives 12 and "10.5" gives 10,
// both reported as success.
bool LooksmithWindow::ConvertString2Int(std::string& text, int& value) {
  QEL_TRACE();
  value = 0;
  std::istringstream in(text);
  int read = 0;
  in >> read;
  // Since C++11 a failed or overflowing read stores 0 or the limit; only a clean read counts.
  if (!in.fail()) {
    value = read;
  }
  return !in.fail();
}

void LooksmithWindow::ShowWarning(const std::string& text, GtkWindowPosition position) {
  QEL_TRACE();
  // Modal and parented to the window, so the dialog blocks it until the student answers.
  QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                          GTK_BUTTONS_OK, text, position);
}

// Works through owner rather than this; every caller passes this.
int LooksmithWindow::CheckISInputValid(const std::string& text, LooksmithWindow* owner) {
  QEL_TRACE();
  std::string message;
  const int result = CQELDataTools::IsInputValid(text, message);
  if (result != 0) {
    owner->ShowWarning(message);
  }
  return result;
}

// Checks run in a fixed order: path empty, path missing or a folder, theme text, font name, size
// text, and finally size range. The first failure shows its message, moves the focus and stops. On
// success, path, fontName and fontSize hold the trimmed text.
bool LooksmithWindow::CheckFields(std::string& path, std::string& fontName,
                                  std::string& fontSize) {
  QEL_TRACE();
  path = gtk_entry_get_text(GTK_ENTRY(m_pImageEntry));
  TrimSpace(path);
  if (path.empty()) {
    ShowWarning(gettext("The image path can not be empty!"));
    gtk_widget_grab_focus(m_pImageEntry);
    return false;
  }
  // A folder passes FileExist, so it is rejected separately. Both cases show the same "Cannot
  // find" message, centred on screen.
  if (CQELDataTools::FileExist(path) == 0 || g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    ShowWarning(gettext("Cannot find ") + path + "!", GTK_WIN_POS_CENTER);
    gtk_widget_grab_focus(m_pImageEntry);
    return false;
  }
  std::string theme = gtk_entry_get_text(GTK_ENTRY(ComboEntry(m_pThemeCombo)));
  TrimSpace(theme);
  // The theme text is checked but not returned; StoreFields uses only the combo's active index.
  if (CheckISInputValid(theme, this) != 0) {
    gtk_widget_grab_focus(m_pThemeCombo);
    return false;
  }
  fontName = gtk_entry_get_text(GTK_ENTRY(m_pFontNameEntry));
  TrimSpace(fontName);
  if (CheckISInputValid(fontName, this) != 0) {
    gtk_widget_grab_focus(m_pFontNameEntry);
    return false;
  }
  fontSize = gtk_entry_get_text(GTK_ENTRY(m_pFontSizeEntry));
  TrimSpace(fontSize);
  if (CheckISInputValid(fontSize, this) != 0) {
    gtk_widget_grab_focus(m_pFontSizeEntry);
    return false;
  }
  // A size the theme settings cannot store would only make the save fail.
  int size = 0;
  // The conversion result is ignored, so unreadable text becomes 0 and is judged only by the range
  // check. "1001pt" reads 1001 and is rejected if the maximum is smaller, while "abc" passes as 0
  // whenever 0 is within range.
  ConvertString2Int(fontSize, size);
  if (size < QEL_FONT_SIZE_MIN || size > QEL_FONT_SIZE_MAX) {
    gchar* text = g_strdup_printf(gettext("The font size must be a number from %d to %d!"),
                                  QEL_FONT_SIZE_MIN, QEL_FONT_SIZE_MAX);
    ShowWarning(text);
    g_free(text);
    gtk_widget_grab_focus(m_pFontSizeEntry);
    return false;
  }
  return true;
}

// Writes the checked fields into the theme data only; nothing reaches the file until Save2File.
void LooksmithWindow::StoreFields(const std::string& path, const std::string& fontName,
                                  std::string& fontSize) {
  QEL_TRACE();
  m_pThemeData->SetImagePath(path);
  m_pThemeData->SetFontName(fontName);
  // Only a theme picked from the list becomes current; a typed name marks none.
  const int active = gtk_combo_box_get_active(GTK_COMBO_BOX(m_pThemeCombo));
  if (m_pThemeList) {
    int index = 0;
    for (CTheme* theme : *m_pThemeList) {
      if (!theme) {
        continue;
      }
      theme->SetIsCurrentTheme(index == active ? 1 : 0);
      ++index;
    }
  }
  int size = 0;
  // The same conversion CheckFields used, so the stored number is the one that was checked: " 12pt
  // " stores 12.
  ConvertString2Int(fontSize, size);
  m_pThemeData->SetFontSize(size);
}

// Trampoline from the GTK signal to the member function; a null self is ignored.
void LooksmithWindow::BrowseButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<LooksmithWindow*>(self)->BrowseButtonClicked(button);
  }
}

void LooksmithWindow::ChangeButtonClickedStatic(GtkWidget* button, void* self) {
  if (self) {
    static_cast<LooksmithWindow*>(self)->ChangeButtonClicked(button);
  }
}

// Only destroys the window; WindowDestroyedStatic then clears the pointer. Nothing is written or
// posted.
void LooksmithWindow::CancelButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  LooksmithWindow* w = static_cast<LooksmithWindow*>(self);
  if (w && w->window) {
    gtk_widget_destroy(w->window);
  }
}

void LooksmithWindow::OKButtonClickedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  LooksmithWindow* w = static_cast<LooksmithWindow*>(self);
  if (!w) {
    return;
  }
  std::string path, fontName, fontSize;
  if (!w->CheckFields(path, fontName, fontSize)) {
    return;
  }
  w->StoreFields(path, fontName, fontSize);
  // On failure, the fields have already been copied into m_pThemeData, and the window stays open
  // with the student's entries.
  if (w->m_pThemeData->Save2File(ThemeFile()) != 0) {
    // Keep the window and what the student chose, so they can try again or cancel.
    CQELLog::WriteLine("Cannot save the theme settings to " + ThemeFile(), QEL_LOG_FAILURE, "",
                       false);
    w->ShowWarning(gettext("The theme settings could not be saved. Please try again."));
    return;
  }
  // Posted only after a successful save and only when the IPC library was initialised in the
  // constructor.
  if (w->m_pIPCStudentAPI) {
    w->m_pIPCStudentAPI->PostMessage(0, QEL_BIN_THEME_SETTING);
  }
  // Destroying the window ends it; its destroy handler then nulls `window`.
  gtk_widget_destroy(w->window);
}

// The only place `window` is cleared on destruction, so Show, Hide, Cancel and GetWindow all see
// null afterwards.
void LooksmithWindow::WindowDestroyedStatic(GtkWidget*, void* self) {
  QEL_TRACE();
  LooksmithWindow* w = static_cast<LooksmithWindow*>(self);
  if (w) {
    w->window = nullptr;
  }
}
