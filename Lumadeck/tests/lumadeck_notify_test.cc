// What the daemon tells the shell, delivered by the real daemon stand-in on the private bus:
// balloons for the teacher connection, rebuilds, and the tray icon.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "log_watch.h"
#include "lumadeck_shell_env.h"
#include "qel_test_util.h"

using namespace LumadeckTest;
using LibQELData::CQELLog;
using LibQELData::LUMADECK_TRAYICON_LOCK;
using LibQELData::LUMADECK_TRAYICON_UNLOCK;
using LibQELData::QEL_RESOURCE_IMAGE_PATH;

namespace {

// Full paths of the lock and unlock tray images, which the tests compare by signature.
const std::string kLockImage = QEL_RESOURCE_IMAGE_PATH + LUMADECK_TRAYICON_LOCK;
const std::string kUnlockImage = QEL_RESOURCE_IMAGE_PATH + LUMADECK_TRAYICON_UNLOCK;

// Returns 0 when there is no icon or the icon is not pixbuf-backed. Otherwise it wraps the pixbuf
// in an image so the same signature helper used for files can compare it.
guint64 TrayImage(LumadeckWindow& shell) {
  GtkStatusIcon* icon = shell.GetTrayIcon();
  if (!icon || gtk_status_icon_get_storage_type(icon) != GTK_IMAGE_PIXBUF) {
    return 0;
  }
  GtkWidget* image = gtk_image_new_from_pixbuf(gtk_status_icon_get_pixbuf(icon));
  // Owns the floating image so the unref below frees it.
  g_object_ref_sink(image);
  const guint64 signature = SignatureOfImage(image);
  g_object_unref(image);
  return signature;
}

// Counts rebuilds: each one ends with its trace line in the log (a rebuild keeps the widgets
// whose settings did not change, so the window's tree need not show it).
class RebuildCounter {
 public:
  // The shell argument is ignored. Counting relies only on the log watch.
  explicit RebuildCounter(LumadeckWindow&) {}
  // Counts the end trace of ReInitGtkWidget in what the log watch reports as written.
  int count() const {
    const std::string written = m_log.Written();
    const std::string line = "LumadeckWindow::ReInitGtkWidget <<End";
    int count = 0;
    // Restarting the search one character past each hit counts every occurrence once.
    for (size_t at = written.find(line); at != std::string::npos; at = written.find(line, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  QelTest::LogWatch m_log;
};

class ShellNotify : public ShellTest {
 protected:
  // Starts the daemon before the shell and waits for the shell to register, so control-tool
  // notifications reach it.
  LumadeckWindow& StartShell() {
    EXPECT_TRUE(StartDaemon());
    LumadeckWindow& shell = MakeShell();
    EXPECT_TRUE(WaitForClients(1));
    return shell;
  }
};

// A null summary marks a state that shows no balloon.
struct BalloonCase {
  int state;
  const char* summary;  // null: no balloon
  const char* body;
};

TEST_F(ShellNotify, TeacherConnectionStatesShowTheirBalloons) {
  WriteLumadeckXml({{"A", "", {}}});
  StartShell();
  const std::vector<BalloonCase> cases = {
      {0, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!Network Error!"},
      {1, "Disconnect From Teacher!", "Disconnect from teacher T1!"},
      {2, "Connect To Teacher!", "Connected to teacher T1!"},
      {3, nullptr, nullptr},
      {4, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!Teacher denied your connection!"},
      {5, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!Invalid student ID!"},
      {6, "Disconnect From Teacher!", "Disconnect from teacher T1!"},
      {7, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!CA certificate is failed!"},
      {8, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!Time is out!"},
      {9, "Cannot Connect to Teacher!", "Cannot connect to teacher T1!"},
      {10, nullptr, nullptr},
  };
  // Each state runs in turn against a cleared balloon list, so the single balloon found belongs to
  // that state.
  for (const BalloonCase& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state));
    ClearBalloons();
    // The control tool sends the teacher status to the shell, giving teacher "T1" and the state
    // number.
    Control({"teacher-status", "T1", std::to_string(c.state)});
    if (!c.summary) {
      // Notifications arrive in order: once the one after it has shown, the silent state is done.
      Control({"teacher-status", "Sentinel", "2"});
      ASSERT_TRUE(QelTest::PumpUntil([] { return !Balloons().empty(); }));
      std::vector<Balloon> shown = Balloons();
      ASSERT_EQ(1u, shown.size());
      EXPECT_EQ("Connected to teacher Sentinel!", shown[0].body);
      continue;
    }
    ASSERT_TRUE(QelTest::PumpUntil([] { return !Balloons().empty(); }));
    std::vector<Balloon> shown = Balloons();
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(c.summary, shown[0].summary);
    EXPECT_EQ(c.body, shown[0].body);
  }
}

// The configuration gains tab B first. Pinwell with 1, Datewell with 0 and Looksmith with 1 must
// not rebuild, and Pinwell with 0 does.
TEST_F(ShellNotify, OnlyMessageZeroFromPinwellOrLooksmithRebuilds) {
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = StartShell();
  RebuildCounter rebuilds(shell);
  WriteLumadeckXml({{"A", "", {}}, {"B", "", {}}});
  Control({"message", "1", "Pinwell"});
  Control({"message", "0", "Datewell"});
  Control({"message", "1", "Looksmith"});
  Control({"message", "0", "Pinwell"});
  // Waits for the first rebuild before checking that the new tab B is in place.
  ASSERT_TRUE(QelTest::PumpUntil([&] { return rebuilds.count() >= 1; }));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "Favorites"}), TabLabels(shell));
  Control({"message", "0", "Looksmith"});
  ASSERT_TRUE(QelTest::PumpUntil([&] { return rebuilds.count() >= 2; }));
  // Pumping the rest and requiring exactly two rebuilds shows none of the first three messages
  // rebuilt.
  QelTest::PumpPending();
  EXPECT_EQ(2, rebuilds.count());
}

// Tab 2 is selected, then renamed in the configuration. Both rebuilds must keep it as the current
// page with the selected name.
TEST_F(ShellNotify, TwoPolicyChangesInARowKeepTheCurrentTab) {
  WriteLumadeckXml({{"A", "", {}}, {"B", "", {}}, {"C", "", {}}});
  LumadeckWindow& shell = StartShell();
  gtk_button_clicked(shell.GetControl().GetButton(2));
  RebuildCounter rebuilds(shell);
  WriteLumadeckXml({{"A", "", {}}, {"B", "", {}}, {"C2", "", {}}});
  Control({"tabnav-changed"});
  Control({"tabnav-changed"});
  ASSERT_TRUE(QelTest::PumpUntil([&] { return rebuilds.count() >= 2; }));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "C2", "Favorites"}), TabLabels(shell));
  EXPECT_EQ(2, gtk_notebook_get_current_page(GTK_NOTEBOOK(shell.GetNotebook())));
  EXPECT_STREQ("tabnav-selected-button.GtkButton",
               gtk_widget_get_name(GTK_WIDGET(shell.GetControl().GetButton(2))));
}

TEST_F(ShellNotify, TrayIconFollowsTheLockState) {
  // Guards the test: equal signatures would make the image checks below pass whatever the icon
  // showed.
  ASSERT_NE(SignatureOfFile(kLockImage), SignatureOfFile(kUnlockImage));
  // A locked schedule means the shell starts with the lock image.
  WriteLockScheduleXml(true);
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = StartShell();
  EXPECT_EQ(SignatureOfFile(kLockImage), TrayImage(shell));

  Control({"lock", "off"});
  // Each lock change from the daemon switches the tray image, which the test polls for.
  EXPECT_TRUE(QelTest::PumpUntil([&] { return TrayImage(shell) == SignatureOfFile(kUnlockImage); }));
  Control({"lock", "on"});
  EXPECT_TRUE(QelTest::PumpUntil([&] { return TrayImage(shell) == SignatureOfFile(kLockImage); }));
}

TEST_F(ShellNotify, UnlockedScheduleStartsWithTheUnlockedImage) {
  WriteLockScheduleXml(false);
  WriteLumadeckXml({{"A", "", {}}});
  LumadeckWindow& shell = MakeShell();
  EXPECT_EQ(SignatureOfFile(kUnlockImage), TrayImage(shell));
}

// The daemon's one state decides at start, over the schedule file: locked by the control tool
// with an unlocked schedule, and the reverse.
TEST_F(ShellNotify, TrayIconStartsFromTheDaemonsLockState) {
  WriteLumadeckXml({{"A", "", {}}});
  // In each round the daemon's lock state contradicts the schedule file, and the icon must follow
  // the daemon.
  for (bool daemonLocked : {true, false}) {
    SCOPED_TRACE(daemonLocked ? "locked by the daemon" : "unlocked by the daemon");
    WriteLockScheduleXml(!daemonLocked);
    ASSERT_TRUE(StartDaemon());
    ASSERT_EQ(0, Control({"lock", daemonLocked ? "on" : "off"}).status);
    LumadeckWindow& shell = MakeShell();
    EXPECT_EQ(SignatureOfFile(daemonLocked ? kLockImage : kUnlockImage), TrayImage(shell));
    // The shell and daemon are both torn down, so the next round starts from a fresh daemon state.
    DeleteShell();
    m_daemon.reset();
  }
}

// A lock notification that comes before the icon exists is kept for it.
TEST_F(ShellNotify, LockStateFromBeforeTheIconIsApplied) {
  WriteLockScheduleXml(false);
  // Only the window is created, with no status icon yet. The notification below therefore arrives
  // before InitStatusIcon.
  m_shell = std::make_unique<LumadeckWindow>();
  m_shell->CreateTopLevelWindow();
  std::atomic<bool> delivered{false};
  // The lock notification is delivered from another thread while the main loop keeps pumping.
  std::thread ipc([&] {
    m_shell->NotifyLockStatusChanged(true);
    delivered = true;
  });
  EXPECT_TRUE(QelTest::PumpUntil([&] { return delivered.load(); }));
  ipc.join();
  // The icon created now must show the lock state the notification carried, not the unlocked
  // schedule.
  m_shell->InitStatusIcon();
  EXPECT_EQ(SignatureOfFile(kLockImage), TrayImage(*m_shell));
}

// The tray menu, as the window keeps it (it is a toplevel of its own even before it pops up).
GtkWidget* TrayMenu() {
  // Scans every toplevel for one whose child is a menu. If more than one matches, the last is
  // returned.
  GtkWidget* menu = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (GTK_IS_MENU(child)) {
      menu = child;
    }
  }
  // Frees only the list, not the widgets in it.
  g_list_free(toplevels);
  return menu;
}

TEST_F(ShellNotify, TrayIconEmbedsInATrayHostAndPopsUpItsMenu) {
  WriteLumadeckXml({{"A", "", {}}});
  // trayer provides a system tray the status icon can embed in.
  QelTest::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                "request", "--height", "28", "--heighttype", "pixel",
                                "--SetDockType", "true", "--transparent", "false"});
  ASSERT_TRUE(trayer.started());
  LumadeckWindow& shell = MakeShell();
  ASSERT_TRUE(QelTest::PumpUntil([&] { return gtk_status_icon_is_embedded(shell.GetTrayIcon()); }));

  // A right click on the icon: the menu appears next to it.
  g_signal_emit_by_name(shell.GetTrayIcon(), "popup-menu", 3, GDK_CURRENT_TIME);
  GtkWidget* menu = TrayMenu();
  ASSERT_NE(nullptr, menu);
  EXPECT_TRUE(QelTest::PumpUntil([&] { return gtk_widget_get_mapped(menu); }));
  // Closes the menu again so it does not stay up after the test.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

TEST_F(ShellNotify, ConnectToTeacherMenuStartsTutorseekWithoutWaiting) {
  WriteLumadeckXml({{"A", "", {}}});
  MakeShell();
  // The stand-in stays until the test lets it end: the menu must not wait for it.
  const std::string release = m_iconDir + "/release";
  const std::string ended = m_iconDir + "/ended";
  m_tutorseek->InstallRecorder("while [ ! -e '" + release + "' ]; do sleep 0.05; done; touch '" +
                               ended + "'");

  GtkWidget* menu = TrayMenu();
  ASSERT_NE(nullptr, menu);
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  // The tray menu holds a single item.
  ASSERT_EQ(1u, g_list_length(items));
  GtkWidget* item = GTK_WIDGET(items->data);
  g_list_free(items);
  EXPECT_EQ("Connect to teacher", LabelOf(item));
  gtk_menu_item_activate(GTK_MENU_ITEM(item));
  EXPECT_TRUE(QelTest::PumpUntil([&] { return m_tutorseek->Runs() == 1; }));
  QelTest::WriteFile(release, "");
  EXPECT_TRUE(QelTest::PumpUntil([&] { return QelTest::FileExists(ended); }));
}

TEST_F(ShellNotify, CloseDisconnectsFromTheTeacherAndLogsIt) {
  WriteLumadeckXml({{"A", "", {}}});
  StartShell();
  // A one-teacher list the daemon loads, so the shell can connect to that teacher over the system
  // bus.
  const std::string teachers = m_iconDir + "/teachers.xml";
  QelTest::WriteFile(teachers, "<TeacherInfo><Teacher Name=\"Ms Rowan\"/></TeacherInfo>\n");
  Control({"set-teachers", teachers});
  QelTest::CommandResult connect = QelTest::RunCommand(
      {"gdbus", "call", "--system", "--dest", "net.qelvane.QEL.Student", "--object-path",
       "/net/qelvane/QEL/Student", "--method", "net.qelvane.QEL.Student.ConnectTeacher",
       "Ms Rowan"});
  ASSERT_EQ(0, connect.status) << connect.err;
  // The connection's balloon confirms the shell saw the teacher become connected.
  ASSERT_TRUE(QelTest::PumpUntil([] { return !Balloons().empty(); }));

  const std::string heard = m_iconDir + "/heard";
  // A second client that writes the first notification it hears to a file, then exits.
  QelTest::ChildProcess listener({"sh", "-c", "'" + QelTest::StudentDaemonProcess::ControlPath() +
                                                  "' listen 1 > '" + heard + "'"});
  ASSERT_TRUE(WaitForClients(2));
  // Deleting the shell must disconnect it from the teacher. The listener then hears status 1 for
  // that teacher and ends.
  DeleteShell();
  EXPECT_TRUE(QelTest::PumpUntil([&] { return !listener.Running(); }));
  EXPECT_EQ("NotifyTeacherStatusChanged Ms Rowan 1\n", QelTest::ReadFile(heard));
  // The line carries the shell's tag.
  const std::string log = QelTest::ReadFile(CQELLog::GetLogFilePath());
  // Also shows the disconnect call reached the log.
  EXPECT_NE(std::string::npos, log.find("[Lumadeck] Call DisconnectStudent"));
}

}  // namespace
