/*
 * Builds Wardkeep's main window and turns its menu items and buttons into requests to the student
 * daemon. The constructor opens the IPC library. Init builds the menus, the status rows and the
 * buttons from the lock state the daemon, or else the schedule file, reports, and only then
 * registers for notifications. Show runs the GTK main loop under the GDK lock until the window is
 * destroyed. Manual lock and unlock go through SendGuarded, which repeats a refused call once
 * after a new administrator login. The destroy handler clears window, and the notification and
 * every path that runs a nested login or dialog check it before touching widgets.
 */
#include "WardkeepWindow.h"

#include <libintl.h>

#include "AdministratorLogin.h"
#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "QELTrace.h"
#include "WardkeepText.h"
#include "StudentInfoWindow.h"
#include "WardkeepResults.h"

using namespace LibQELData;

namespace Wardkit {

namespace {

// The picture is looked up under the resource image folder and scaled to 85 by 85. Errors are
// discarded, so a missing or unreadable file gives NULL. The caller owns the returned reference,
// and the destructor drops it.
GdkPixbuf* LoadPicture(const char* name) {
  return gdk_pixbuf_new_from_file_at_size((QEL_RESOURCE_IMAGE_PATH + name).c_str(), 85, 85,
                                          nullptr);
}

// An empty text also clears the tooltip, so an empty value shows no empty tooltip box.
void SetValueText(GtkWidget* label, const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label), text.c_str());
  gtk_widget_set_tooltip_text(label, text.empty() ? nullptr : text.c_str());
}

// text is a catalogue key marked with N_; it is translated here, where the menu shows it.
GtkWidget* AppendItem(GtkWidget* menu, const char* text) {
  GtkWidget* item = gtk_menu_item_new_with_label(gettext(text));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

// A status row's value: one line over the row's whole free width, shortened with an ellipsis
// only where the window is too narrow; the whole text is its tooltip.
GtkWidget* NewValueLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(nullptr);
  // The small size request lets the ellipsized label shrink below its text's width instead of
  // demanding room for the whole text.
  gtk_widget_set_size_request(label, 50, 10);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  SetValueText(label, text);
  return label;
}

}  // namespace

// m_strIconPath names the picture used both for the window's identity and for the About dialog.
WardkeepWindow::WardkeepWindow()
    : window(nullptr),
      vbox(nullptr),
      m_pStatusVbox(nullptr),
      m_pButtonVbox(nullptr),
      hbox(nullptr),
      m_pLabel(nullptr),
      m_pRowHbox(nullptr),
      m_pImageHbox(nullptr),
      m_pStartupPixbuf(nullptr),
      m_pLockPixbuf(nullptr),
      m_pUnlockPixbuf(nullptr),
      m_pImage(nullptr),
      m_pMenuBar(nullptr),
      m_pFileMenu(nullptr),
      m_pFileItem(nullptr),
      m_pImportItem(nullptr),
      m_pExportItem(nullptr),
      m_pSeparatorItem(nullptr),
      m_pExitItem(nullptr),
      m_pToolsMenu(nullptr),
      m_pToolsItem(nullptr),
      m_pLockItem(nullptr),
      m_pUnlockItem(nullptr),
      m_pSettingsMenu(nullptr),
      m_pSettingsItem(nullptr),
      m_pShellSettingItem(nullptr),
      m_pStudentInfoItem(nullptr),
      m_pSearchProgramItem(nullptr),
      m_pHelpMenu(nullptr),
      m_pHelpItem(nullptr),
      m_pHelpContentItem(nullptr),
      m_pAboutItem(nullptr),
      m_pClientNameLabel(nullptr),
      m_pHostNameLabel(nullptr),
      m_pLockStatusLabel(nullptr),
      m_pLockButton(nullptr),
      m_pUnlockButton(nullptr),
      m_pShellSettingButton(nullptr),
      m_strIconPath(QEL_RESOURCE_IMAGE_PATH + "wardkit_main.png"),
      m_strDefaultIconPath(QEL_IMAGE_APP_DEFAULT_ICON),
      m_pIPCStudentAPI(nullptr),
      m_pSearchProgram(nullptr),
      m_pShellSetting(nullptr) {
  QEL_TRACE();
  IPCAPI::IPCAPIBase* base = nullptr;
  // base stays null when the library gives no object. The dynamic_cast also yields null for an
  // object that is not an IPCStudentAPI. A null m_pIPCStudentAPI means no service: lock, unlock
  // and import then report failure instead of sending.
  IPCAPI::InitializeQELLibrary(1, &base);
  m_pIPCStudentAPI = base ? dynamic_cast<IPCAPI::IPCStudentAPI*>(base) : nullptr;
}

// Call without the GDK lock: releasing the IPC library joins its thread, which may be waiting
// for the lock in a notification.
WardkeepWindow::~WardkeepWindow() {
  QEL_TRACE();
  // This comes first so that the IPC thread is gone before the dialogs and pixbufs below are
  // freed.
  IPCAPI::UninitializeQELLibrary(m_pIPCStudentAPI);
  m_pIPCStudentAPI = nullptr;
  // No notification can run any more, so the dialogs and pictures are ours alone.
  delete m_pShellSetting;
  m_pShellSetting = nullptr;
  // m_pSearchProgram only points into m_SearchDialogs; clearing the list deletes the search
  // objects it owns.
  m_pSearchProgram = nullptr;
  m_SearchDialogs.clear();
  // Each pixbuf is null when LoadPicture could not load it, so each one is released only when
  // present.
  if (m_pLockPixbuf) {
    g_object_unref(m_pLockPixbuf);
  }
  if (m_pUnlockPixbuf) {
    g_object_unref(m_pUnlockPixbuf);
  }
  if (m_pStartupPixbuf) {
    g_object_unref(m_pStartupPixbuf);
  }
}

int WardkeepWindow::Init() {
  QEL_TRACE();
  // GTK and its threads are set up before any widget is made.
  QELFrame::InitGtk();
  QELFrame::InitThreads(QELFrame::ThreadInit::IfNeeded);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  QELFrame::SetToolWindowIdentity(GTK_WINDOW(window), "Administrative Settings", m_strIconPath);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Both destroy handlers run in the order they are connected: the first ends the main loop, the
  // second clears window.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(gtk_main_quit), window);
  // A notification that waits for the GDK lock while the window goes must find it gone.
  g_signal_connect(window, "destroy", G_CALLBACK(WindowDestroyedStatic), this);
  gtk_window_set_title(GTK_WINDOW(window), gettext("Administrative Settings"));
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

  vbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 1);
  gtk_container_add(GTK_CONTAINER(window), vbox);
  gtk_widget_show(vbox);

  BuildMenus();

  // Content: the status at the start, the buttons at the end
  hbox = gtk_hbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 1);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  gtk_widget_show(hbox);

  // The daemon holds the machine's one lock state (schedule, control tool, teacher); the
  // schedule file answers when there is no daemon.
  m_LockSchedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  bool locked = m_LockSchedule.Islocked();
  if (m_pIPCStudentAPI) {
    m_pIPCStudentAPI->GetLockStatus(locked);
  }
  BuildStatus(locked);
  BuildButtons();

  // Exactly one of lock and unlock is offered
  gtk_widget_set_sensitive(locked ? m_pLockButton : m_pUnlockButton, FALSE);
  gtk_widget_set_sensitive(locked ? m_pLockItem : m_pUnlockItem, FALSE);

  QELFrame::FitToolWindow(window, 340, 250);
  if (m_pIPCStudentAPI) {
    // Registering last means a notification never finds the widgets that ShowLockState touches
    // still unbuilt.
    m_pIPCStudentAPI->RegisterCallBack(this);
  }
  return 0;
}

void WardkeepWindow::BuildMenus() {
  QEL_TRACE();
  m_pFileMenu = gtk_menu_new();
  m_pToolsMenu = gtk_menu_new();
  m_pSettingsMenu = gtk_menu_new();
  m_pHelpMenu = gtk_menu_new();

  // Each text is a catalogue key; AppendItem translates it when it makes the item.
  m_pImportItem = AppendItem(m_pFileMenu, N_("Import Shell Settings"));
  m_pExportItem = AppendItem(m_pFileMenu, N_("Export Shell Settings"));
  m_pSeparatorItem = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(m_pFileMenu), m_pSeparatorItem);
  m_pExitItem = AppendItem(m_pFileMenu, N_("Exit"));
  m_pLockItem = AppendItem(m_pToolsMenu, N_("Lock"));
  m_pUnlockItem = AppendItem(m_pToolsMenu, N_("Unlock"));
  m_pShellSettingItem = AppendItem(m_pSettingsMenu, N_("Shell Settings"));
  m_pStudentInfoItem = AppendItem(m_pSettingsMenu, N_("Student Information"));
  m_pSearchProgramItem = AppendItem(m_pSettingsMenu, N_("Search Program"));
  m_pHelpContentItem = AppendItem(m_pHelpMenu, N_("Help Content"));
  m_pAboutItem = AppendItem(m_pHelpMenu, N_("About"));

  g_signal_connect(m_pImportItem, "activate", G_CALLBACK(ImportShellSettingsStatic), this);
  g_signal_connect(m_pExportItem, "activate", G_CALLBACK(ExportShellSettingsStatic), this);
  g_signal_connect(m_pExitItem, "activate", G_CALLBACK(OnExitClicked), this);
  g_signal_connect(m_pLockItem, "activate", G_CALLBACK(OnManualLockClicked), this);
  g_signal_connect(m_pUnlockItem, "activate", G_CALLBACK(OnManualUnlockClicked), this);
  g_signal_connect(m_pShellSettingItem, "activate", G_CALLBACK(OnShellSettingClicked), this);
  g_signal_connect(m_pStudentInfoItem, "activate", G_CALLBACK(ShowStuInfo), this);
  g_signal_connect(m_pSearchProgramItem, "activate", G_CALLBACK(ShowSearchingProgramme), this);
  g_signal_connect(m_pAboutItem, "activate", G_CALLBACK(OnAboutClicked), this);
  gtk_widget_show_all(m_pFileMenu);
  gtk_widget_show_all(m_pToolsMenu);
  gtk_widget_show_all(m_pSettingsMenu);
  gtk_widget_show_all(m_pHelpMenu);
  gtk_widget_set_sensitive(m_pHelpContentItem, FALSE);

  m_pMenuBar = gtk_menu_bar_new();
  // Each entry fills its member pointer through item, so the loop both creates the top item and
  // stores it.
  struct {
    GtkWidget** item;
    const char* text;
    GtkWidget* menu;
  } tops[] = {{&m_pFileItem, N_("File"), m_pFileMenu},
              {&m_pToolsItem, N_("Tools"), m_pToolsMenu},
              {&m_pSettingsItem, N_("Settings"), m_pSettingsMenu},
              {&m_pHelpItem, N_("Help"), m_pHelpMenu}};
  for (auto& top : tops) {
    *top.item = gtk_menu_item_new_with_label(gettext(top.text));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(*top.item), top.menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_pMenuBar), *top.item);
    gtk_widget_show(*top.item);
  }
  // BuildMenus runs before the content hbox is packed, so the menu bar sits above the content in
  // vbox.
  gtk_box_pack_start(GTK_BOX(vbox), m_pMenuBar, FALSE, FALSE, 2);
  gtk_widget_show(m_pMenuBar);
}

void WardkeepWindow::BuildStatus(bool locked) {
  QEL_TRACE();
  m_pStatusVbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(m_pStatusVbox), 20);
  // The free width of the window goes to the status, so a long name shows whole.
  gtk_box_pack_start(GTK_BOX(hbox), m_pStatusVbox, TRUE, TRUE, 1);
  gtk_widget_show(m_pStatusVbox);

  // Picture of the lock state, or an empty frame when the pictures cannot be loaded
  m_pLockPixbuf = LoadPicture("gui_lock.png");
  m_pUnlockPixbuf = LoadPicture("gui_unlock.png");
  m_pStartupPixbuf = LoadPicture(locked ? "gui_lock.png" : "gui_unlock.png");
  m_pImageHbox = gtk_hbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(m_pImageHbox), 0);
  gtk_widget_set_size_request(m_pImageHbox, 80, 80);
  gtk_box_pack_start(GTK_BOX(m_pStatusVbox), m_pImageHbox, FALSE, FALSE, 5);
  gtk_widget_show(m_pImageHbox);
  // Without a picture, m_pImage stays null, and ShowLockState then leaves the picture alone.
  if (m_pStartupPixbuf) {
    m_pImage = gtk_image_new_from_pixbuf(locked ? m_pLockPixbuf : m_pUnlockPixbuf);
    gtk_box_pack_start(GTK_BOX(m_pImageHbox), m_pImage, FALSE, FALSE, 5);
    gtk_widget_show(m_pImage);
  } else {
    GtkWidget* frame = gtk_frame_new("");
    gtk_widget_set_size_request(frame, 80, 80);
    gtk_frame_set_label_align(GTK_FRAME(frame), 1.0, 0.0);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    gtk_box_pack_start(GTK_BOX(m_pImageHbox), frame, FALSE, FALSE, 5);
    gtk_widget_show(frame);
  }

  // Three rows: client name, host name, lock state
  m_StudentInfo.LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO);
  // Each row's value text is taken when the table is built. The lock text is translated here, and
  // the captions are translated in the loop.
  struct {
    const char* caption;
    GtkWidget** value;
    std::string text;
  } rows[] = {
      {N_("Client Name:"), &m_pClientNameLabel, m_StudentInfo.GetStudentName()},
      {N_("System Information:"), &m_pHostNameLabel, g_get_host_name()},
      {N_("Lock Status:"), &m_pLockStatusLabel, gettext(locked ? N_("Locked.") : N_("Unlock."))},
  };
  for (auto& row : rows) {
    // m_pRowHbox and m_pLabel are reused for each row, so after the loop they hold the last row's
    // widgets.
    m_pRowHbox = gtk_hbox_new(FALSE, 1);
    gtk_box_pack_start(GTK_BOX(m_pStatusVbox), m_pRowHbox, FALSE, FALSE, 1);
    gtk_widget_show(m_pRowHbox);
    m_pLabel = gtk_label_new(gettext(row.caption));
    gtk_label_set_justify(GTK_LABEL(m_pLabel), GTK_JUSTIFY_LEFT);
    gtk_box_pack_start(GTK_BOX(m_pRowHbox), m_pLabel, FALSE, FALSE, 0);
    gtk_widget_show(m_pLabel);
    *row.value = row.value == &m_pLockStatusLabel ? gtk_label_new(row.text.c_str())
                                                   : NewValueLabel(row.text);
    gtk_label_set_justify(GTK_LABEL(*row.value), GTK_JUSTIFY_LEFT);
    const bool spread = row.value != &m_pLockStatusLabel;
    gtk_box_pack_start(GTK_BOX(m_pRowHbox), *row.value, spread, spread, 5);
    gtk_widget_show(*row.value);
  }
}

void WardkeepWindow::BuildButtons() {
  QEL_TRACE();
  m_pButtonVbox = gtk_vbox_new(FALSE, 1);
  gtk_container_set_border_width(GTK_CONTAINER(m_pButtonVbox), 1);
  // pack_end puts the button column at the far end of hbox, opposite the status.
  gtk_box_pack_end(GTK_BOX(hbox), m_pButtonVbox, FALSE, FALSE, 10);
  gtk_widget_show(m_pButtonVbox);
  struct {
    GtkWidget** button;
    const char* text;
    int padding;
    GCallback handler;
  } buttons[] = {
      {&m_pLockButton, N_("LOCK..."), 15, G_CALLBACK(OnManualLockClicked)},
      {&m_pUnlockButton, N_("UNLOCK"), 0, G_CALLBACK(OnManualUnlockClicked)},
      {&m_pShellSettingButton, N_("Shell Settings"), 35, G_CALLBACK(OnShellSettingClicked)},
  };
  for (auto& b : buttons) {
    *b.button = gtk_button_new_with_label(gettext(b.text));
    QELFrame::SetMinimumSize(*b.button, 100, 35);
    gtk_box_pack_start(GTK_BOX(m_pButtonVbox), *b.button, FALSE, FALSE, b.padding);
    g_signal_connect(*b.button, "clicked", b.handler, this);
    gtk_widget_show(*b.button);
  }
}

int WardkeepWindow::Show() {
  QEL_TRACE();
  gtk_widget_show(window);
  // Entering the GDK lock before gtk_main puts every handler under it, as the header's thread rule
  // requires.
  gdk_threads_enter();
  gtk_main();
  gdk_threads_leave();
  return 0;
}

int WardkeepWindow::Close() {
  QEL_TRACE();
  if (window) {
    gtk_widget_destroy(window);
  }
  // gtk_main_quit is called even when the window was already gone, so the loop still ends.
  gtk_main_quit();
  return 0;
}

int WardkeepWindow::Hidden() {
  QEL_TRACE();
  if (window) {
    gtk_widget_hide(window);
  }
  return 0;
}

bool WardkeepWindow::IsInited() const { return window != nullptr; }

bool WardkeepWindow::IsShow() const { return window && gtk_widget_get_visible(window); }

// Once window is null, the notification, SendGuarded, ShowStuInfo and import know the widgets are
// destroyed.
void WardkeepWindow::WindowDestroyedStatic(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->window = nullptr;
  }
}

// Lock state ------------------------------------------------------------------------------------

void WardkeepWindow::ShowLockState(bool locked, const char* text) {
  QEL_TRACE();
  gtk_widget_set_sensitive(m_pLockButton, !locked);
  gtk_widget_set_sensitive(m_pLockItem, !locked);
  gtk_widget_set_sensitive(m_pUnlockButton, locked);
  gtk_widget_set_sensitive(m_pUnlockItem, locked);
  gtk_label_set_text(GTK_LABEL(m_pLockStatusLabel), gettext(text));
  if (m_pImage) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(m_pImage), locked ? m_pLockPixbuf : m_pUnlockPixbuf);
  }
}

void WardkeepWindow::NotifyLockStatusChanged(bool locked) {
  QEL_TRACE();
  gdk_threads_enter();
  if (window) {
    // The key is passed untranslated because ShowLockState translates it.
    ShowLockState(locked, locked ? N_("Locked.") : N_("Unlocked."));
  }
  gdk_threads_leave();
}

// Example trace: the first send returns 0 with NOT_AUTHORISED, loginAsked is false, and the login
// is accepted, so the call is sent again; an OK answer then gives true. A second NOT_AUTHORISED
// gives false with no further login. A nonzero r is never retried.
bool WardkeepWindow::SendGuarded(const std::function<int(int&)>& send, bool& loginAsked) {
  QEL_TRACE();
  // result starts as OK, so a send that returns 0 without writing result counts as stored.
  int result = WardkeepResults::OK;
  int r = send(result);
  // The daemon keeps an administrator's login only while it runs: after a restart it refuses
  // until the administrator has logged in again on this connection.
  if (r == 0 && result == WardkeepResults::NOT_AUTHORISED && !loginAsked) {
    loginAsked = true;
    const bool again = LogInAgain(GTK_WINDOW(window), m_pIPCStudentAPI);
    // The main window went meanwhile (the session ends): its loop ends too.
    if (!window) {
      gtk_main_quit();
      return false;
    }
    if (!again) {
      return false;
    }
    // result is reset so that the answer read comes from the second send alone.
    result = WardkeepResults::OK;
    r = send(result);
  }
  return r == 0 && result == WardkeepResults::OK;
}

void WardkeepWindow::ShowNoService() {
  QEL_TRACE();
  QELFrame::RunMessageBox(GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                          GTK_BUTTONS_OK, gettext("The student service cannot be reached."));
}

bool WardkeepWindow::SendManualLock(int manualLock, int lockStatus, bool setOption) {
  QEL_TRACE();
  // The stored schedule is loaded, and only the manual lock fields and auto lock are changed, so
  // every other field reaches the daemon as the file has it.
  CLockScheduleData schedule;
  schedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  schedule.SetAutoLock(0);
  schedule.SetManualLock(manualLock);
  if (setOption) {
    schedule.SetManualLockOption(0);
  }
  schedule.SetLockStatus(lockStatus);
  std::string xml;
  // A schedule that cannot be serialized fails here without contacting the daemon.
  if (schedule.Save2String(xml) != 0) {
    return false;
  }
  // Each lock or unlock request is its own operation and may ask for at most one new login.
  bool loginAsked = false;
  // The lambda dereferences m_pIPCStudentAPI without checking it; both callers return before this
  // point when it is null.
  return SendGuarded(
      [&](int& result) { return m_pIPCStudentAPI->SaveLocalSchedulePolicy(xml, result); },
      loginAsked);
}

void WardkeepWindow::ManualLock() {
  QEL_TRACE();
  // No question: the display follows only when the daemon reports the new state.
  if (!m_pIPCStudentAPI) {
    CQELLog::WriteLine("Manual Local Lock Failure!", QEL_LOG_FAILURE, "", false);
    ShowNoService();
    return;
  }
  // A lock also clears the manual lock option; an unlock leaves it as stored.
  if (SendManualLock(1, LOCK_STATUS_LOCKED, true)) {
    CQELLog::WriteLine("Manual Local Lock Success!", QEL_LOG_TRACE, "", false);
  } else {
    CQELLog::WriteLine("Manual Local Lock Failure!", QEL_LOG_FAILURE, "", false);
  }
}

void WardkeepWindow::ManualUnlock() {
  QEL_TRACE();
  // The confirmation comes first. Cancel or closing the box returns before the service is checked
  // or contacted.
  const int answer = QELFrame::RunMessageBox(
      GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_OK_CANCEL,
      gettext("Are You sure you want to Unlock the students form the shell?"));
  if (answer != GTK_RESPONSE_OK) {
    return;
  }
  if (!m_pIPCStudentAPI) {
    CQELLog::WriteLine("Manual Local Unloock Failure!", QEL_LOG_FAILURE, "", false);
    ShowNoService();
    return;
  }
  if (SendManualLock(0, LOCK_STATUS_UNLOCKED, false)) {
    CQELLog::WriteLine("Manual Local Unlock Success!", QEL_LOG_TRACE, "", false);
  } else {
    CQELLog::WriteLine("Manual Local Unloock Failure!", QEL_LOG_FAILURE, "", false);
  }
}

void WardkeepWindow::OnManualLockClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->ManualLock();
  }
}

void WardkeepWindow::OnManualUnlockClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->ManualUnlock();
  }
}

// The GUI library's dialogs --------------------------------------------------------------------

void WardkeepWindow::OnShellSettingMenuClicked() {
  QEL_TRACE();
  // An open editor comes forward with what it holds; a closed one is replaced, so that the
  // editor starts from the settings as the daemon stored them.
  if (m_pShellSetting && m_pShellSetting->ShowDialog(window, 0, 0) == 0) {
    return;
  }
  // Deleting a null pointer is harmless. A null m_pIPCStudentAPI is handed to the new editor as
  // is.
  delete m_pShellSetting;
  m_pShellSetting = new LibQELGUI::CShellSettingForWardkit(m_pIPCStudentAPI);
  m_pShellSetting->InitDialog();
  m_pShellSetting->ShowDialog(window, 0, 0);
}

void WardkeepWindow::OnShellSettingClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->OnShellSettingMenuClicked();
  }
}

void WardkeepWindow::ShowSearchingProgramme(GtkWidget*, gpointer self) {
  if (!self) {
    return;
  }
  WardkeepWindow* me = static_cast<WardkeepWindow*>(self);
  // A closed search window leaves its object empty; those go before another is kept.
  me->m_SearchDialogs.remove_if([](const std::unique_ptr<LibQELGUI::CSearchProgramForWardkit>& d) {
    return !d->HasWindow();
  });
  // Each click opens one more search window, and the ones already open stay. The list's unique_ptr
  // owns the new object, and m_pSearchProgram only names the newest one.
  me->m_pSearchProgram = new LibQELGUI::CSearchProgramForWardkit();
  me->m_SearchDialogs.emplace_back(me->m_pSearchProgram);
  me->m_pSearchProgram->InitDialog();
  me->m_pSearchProgram->ShowDialog(me->window, 0, 0);
}

void WardkeepWindow::OnAboutClicked(GtkWidget*, gpointer self) {
  if (!self) {
    return;
  }
  WardkeepWindow* me = static_cast<WardkeepWindow*>(self);
  // Modal: the dialog is gone when ShowDialog returns, and its object with it.
  std::unique_ptr<LibQELGUI::CAboutDlg> about(
      new LibQELGUI::CAboutDlg(gettext("Wardkeep"), me->m_strIconPath, gettext("1.0")));
  about->InitDialog();
  about->ShowDialog(me->window, 0, 0);
}

void WardkeepWindow::OnExitClicked(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->Close();
  }
}

// Student information --------------------------------------------------------------------------

void WardkeepWindow::ShowStuInfo(GtkWidget*, gpointer self) {
  if (!self) {
    return;
  }
  WardkeepWindow* me = static_cast<WardkeepWindow*>(self);
  {
    // The braces destroy the student information window's object before the main window is looked
    // at again.
    StudentInfoWindow info(me->m_pIPCStudentAPI);
    info.Init();
    info.Show();
  }
  // The main window went meanwhile (the session ends): its loop ends too.
  if (!me->window) {
    gtk_main_quit();
    return;
  }
  // What the daemon has stored by now, which is what the machine will use.
  me->m_StudentInfo.LoadFromFile(CONFIG_FILE_DIR + STUDENT_INFO);
  // This refreshes both the label and its tooltip, and clears the tooltip when the stored name is
  // empty.
  SetValueText(me->m_pClientNameLabel, me->m_StudentInfo.GetStudentName());
}

// self is the WardkeepWindow given to g_signal_connect in BuildMenus; a null self does nothing, as
// in the other callbacks.
void WardkeepWindow::ImportShellSettingsStatic(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->ImportShellSettings();
  }
}

void WardkeepWindow::ExportShellSettingsStatic(GtkWidget*, gpointer self) {
  if (self) {
    static_cast<WardkeepWindow*>(self)->ExportShellSettings();
  }
}

}  // namespace Wardkit
