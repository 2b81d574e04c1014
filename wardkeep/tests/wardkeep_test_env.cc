/*
 * Helpers for the in-process Wardkeep tests. They stage the settings files the window and daemon
 * read, and read the lock schedule back. A timer-driven answerer finds file chooser dialogs among
 * the toplevels, records each one once, then cancels it or steers it to a folder. WardkeepFixture
 * stages files in SetUp, lets the test change them, and starts the daemon only in Open before
 * building the window. TearDown destroys the window, deletes it through Release, stops the daemon
 * and removes the scratch folder.
 */
#include "wardkeep_test_env.h"

#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "qel_test_util.h"
#include "screen_probe.h"

using namespace LibQELData;

namespace WardkeepTest {

std::string Stored(const std::string& name) { return CONFIG_FILE_DIR + name; }

void WriteLockSchedule(bool locked) {
  CLockScheduleData schedule;
  // Only the manual lock and the status follow locked, and auto lock is always off.
  schedule.SetAutoLock(0);
  schedule.SetManualLock(locked ? 1 : 0);
  schedule.SetLockStatus(locked ? LOCK_STATUS_LOCKED : LOCK_STATUS_UNLOCKED);
  schedule.SetManualLockOption(3);
  ASSERT_EQ(0, schedule.Save2File(Stored(LOCK_SCHEDULE)));
}

void WriteStudentInfo(const std::string& id, const std::string& name) {
  CStudentInfoData info;
  info.SetStudentID(id);
  info.SetStudentName(name);
  ASSERT_EQ(0, info.Save2File(Stored(STUDENT_INFO)));
}

Schedule StoredSchedule() {
  CLockScheduleData schedule;
  Schedule s;
  // An unreadable or missing file yields a Schedule whose four fields are all -1.
  if (schedule.LoadFromFile(Stored(LOCK_SCHEDULE)) != 0) {
    return s;
  }
  s.autoLock = schedule.GetAutoLock();
  s.lockStatus = schedule.GetLockStatus();
  s.manualLock = schedule.GetManualLock();
  s.manualLockOption = schedule.GetManualLockOption();
  return s;
}

namespace {

// "name/class" of a realised window, as the window manager reads it.
std::string WmClassOf(GtkWidget* widget) {
  XClassHint hint = {nullptr, nullptr};
  GdkWindow* window = gtk_widget_get_window(widget);
  // An unrealised widget, or one without a class hint, yields "". A realised one yields, for
  // example, "Export Shell Settings/QEL".
  if (!window || !XGetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint)) {
    return "";
  }
  const std::string wmClass = std::string(hint.res_name) + "/" + hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  return wmClass;
}

}  // namespace

// m_folder and m_how are declared before m_source, so both are set before the timeout exists. The
// timeout fires every 20 ms from the main loop.
FolderChooserAnswerer::FolderChooserAnswerer(const std::string& folder, FolderChoice how)
    : m_folder(folder), m_how(how), m_source(gdk_threads_add_timeout(20, TickStatic, this)) {}

// The timeout is removed so it never calls Tick on a destroyed object.
FolderChooserAnswerer::~FolderChooserAnswerer() { g_source_remove(m_source); }

gboolean FolderChooserAnswerer::TickStatic(gpointer self) {
  static_cast<FolderChooserAnswerer*>(self)->Tick();
  return TRUE;
}

// The per-dialog state (seen, opened, looked, browsed, answered) is kept as data on the dialog
// widget itself, so each dialog is recorded once and answered once even across many ticks.
void FolderChooserAnswerer::Tick() {
  for (GtkWidget* w : QelTest::ToplevelList()) {
    if (!GTK_IS_FILE_CHOOSER_DIALOG(w) || !gtk_widget_get_mapped(w)) {
      continue;
    }
    if (g_object_get_data(G_OBJECT(w), "qel-test-answered")) {
      continue;
    }
    if (!g_object_get_data(G_OBJECT(w), "qel-test-seen")) {
      g_object_set_data(G_OBJECT(w), "qel-test-seen", GINT_TO_POINTER(1));
      m_titles.push_back(gtk_window_get_title(GTK_WINDOW(w)));
      m_wmNames.push_back(WmClassOf(w));
    }
    // The folder it opens on, once it has one (it loads on its own time).
    if (!g_object_get_data(G_OBJECT(w), "qel-test-opened")) {
      // Until the chooser reports a folder, the tick moves on. No answer is given before the
      // opening folder has been recorded.
      gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(w));
      if (!current) {
        continue;
      }
      g_object_set_data(G_OBJECT(w), "qel-test-opened", GINT_TO_POINTER(1));
      m_openedOn.push_back(current);
      g_free(current);
    }
    if (m_folder.empty()) {
      // As a person does, it looks before it cancels: a chooser destroyed while it still loads
      // its folder's icons makes GTK 2 complain.
      const int looked = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qel-test-looked")) + 1;
      g_object_set_data(G_OBJECT(w), "qel-test-looked", GINT_TO_POINTER(looked));
      // looked is 1 on the first tick, so the cancel comes on the 25th tick, about 500 ms at 20 ms
      // per tick.
      if (looked < 25) {
        continue;
      }
      g_object_set_data(G_OBJECT(w), "qel-test-answered", GINT_TO_POINTER(1));
      gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
      continue;
    }
    // Choose can take many ticks. The dialog is marked answered only once Choose returns true.
    if (Choose(w)) {
      g_object_set_data(G_OBJECT(w), "qel-test-answered", GINT_TO_POINTER(1));
    }
  }
}

// One step towards the folder; true once the chooser has been answered.
bool FolderChooserAnswerer::Choose(GtkWidget* w) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
  // The Type path counts as answered once Ctrl+L, the typed path and Return have all been sent
  // successfully.
  if (m_how == FolderChoice::Type) {
    return QelTest::PressKeys(w, {"ctrl+l"}) &&
           QelTest::RunCommand({"xdotool", "type", "--delay", "15", m_folder}).status == 0 &&
           QelTest::PressKeys(w, {"Return"});
  }
  // The chooser changes folder on its own time; answer once it browses the one asked for.
  gchar* current = gtk_file_chooser_get_current_folder(chooser);
  const bool there = current && m_folder == current;
  g_free(current);
  if (!there) {
    // Asked again now and then: the chooser's own first folder can arrive after the request.
    const int waited = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "qel-test-browsed"));
    g_object_set_data(G_OBJECT(w), "qel-test-browsed", GINT_TO_POINTER(waited + 1));
    // waited is 0 on the first tick, so the folder is requested at once, then again at waited 25,
    // 50 and so on, until the chooser shows it.
    if (waited % 25 == 0) {
      gtk_file_chooser_set_current_folder(chooser, m_folder.c_str());
    }
    return false;
  }
  gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
  return true;
}

std::string LabelText(GtkWidget* label) {
  return GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// Only items inside a menu item's submenu are searched, and the first one whose label child
// matches text exactly is returned.
GtkWidget* FindMenuItem(GtkWidget* window, const std::string& text) {
  for (GtkWidget* w : QelTest::Descendants(window)) {
    if (!GTK_IS_MENU_ITEM(w)) {
      continue;
    }
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w));
    if (!sub) {
      continue;
    }
    for (GtkWidget* item : QelTest::Descendants(sub)) {
      if (GTK_IS_MENU_ITEM(item) && GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(item))) &&
          LabelText(gtk_bin_get_child(GTK_BIN(item))) == text) {
        return item;
      }
    }
  }
  return nullptr;
}

void WardkeepFixture::SetUp() {
  m_dir = QelTest::MakeTempDir("wardkeep");
  // The shell data and system setting files are removed, so a test only has them if it writes
  // them. The lock starts unlocked and the student starts as S-1 / Ada.
  QelTest::RemovePath(Stored(LUMADECK));
  QelTest::RemovePath(Stored(QEL_SYSTEM_SETTING));
  WriteLockSchedule(false);
  WriteStudentInfo("S-1", "Ada");
}

void WardkeepFixture::TearDown() {
  if (m_window && m_window->GetWindow()) {
    QelTest::DestroyToplevel(m_window->GetWindow());
  }
  Release();
  m_daemon.Stop();
  QelTest::RemovePath(m_dir);
}

void WardkeepFixture::Open() {
  // The daemon reads the lock state the test has stored.
  if (!m_daemon.Running()) {
    // A daemon left running by an earlier Open in the same test is reused, not started a second
    // time.
    ASSERT_TRUE(m_daemon.Start());
  }
  m_window.reset(new Wardkit::WardkeepWindow());
  ASSERT_EQ(0, m_window->Init());
  gtk_widget_show(m_window->GetWindow());
  // The window's own connection to the daemon must be registered before the test goes on.
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(1));
  QelTest::PumpUntil([&] { return gtk_widget_get_mapped(Window()); });
}

void WardkeepFixture::Release() {
  gdk_threads_leave();
  m_window.reset();
  gdk_threads_enter();
}

GtkWidget* WardkeepFixture::Button(const std::string& label) {
  return QelTest::FindButtonByLabel(Window(), label);
}

void WardkeepFixture::Click(const std::string& label) {
  GtkWidget* button = Button(label);
  ASSERT_NE(nullptr, button) << label;
  // The click runs in the main loop, so handlers that run dialogs work as they do for a real
  // click.
  QelTest::RunInMainLoop([button] { gtk_button_clicked(GTK_BUTTON(button)); });
}

void WardkeepFixture::Choose(const std::string& text) {
  GtkWidget* item = FindMenuItem(Window(), text);
  ASSERT_NE(nullptr, item) << text;
  QelTest::RunInMainLoop([item] { gtk_menu_item_activate(GTK_MENU_ITEM(item)); });
}

}  // namespace WardkeepTest
