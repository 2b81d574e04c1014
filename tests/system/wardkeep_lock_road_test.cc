// The administrator's road with real processes: Wardkeep started by an ordinary member of "admin"
// (a real other user, setpriv; the user and the group from nss_wrapper, the password from
// pam_matrix) logs in through the X server, locks the machine, and the running shell's tray
// icon turns on the screen. When the daemon has restarted since the login, the lock is refused
// until the administrator logs in again, which Wardkeep asks for at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "lumadeck_shell_env.h"
#include "other_user.h"
#include "private_bus.h"
#include "screen_probe.h"

using namespace LumadeckTest;
using namespace LibQELData;

namespace {

constexpr const char* kPamMatrix = "/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so";
// The user who runs Wardkeep: anyone but root (the bus knows "nobody"). The account typed at
// the login, "teacher" of the nss files, a member of "admin", is what counts.
const char* const kAdminUid = "65534";

std::string FirstWindow(const char* wmName) {
  std::vector<std::string> ids = QelTest::FindWindowsByWmClass(wmName, "QEL");
  return ids.empty() ? "" : ids[0];
}

bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return QelTest::RunCommand(argv).status == 0;
}

class WardkeepLockRoad : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    m_dir = QelTest::MakeTempDir("wardkeep-road");
    // The other user reaches the files in here.
    ASSERT_EQ(0, chmod(m_dir.c_str(), 0755));
    // Everything of this process talks to the daemon on that bus, as the shell of a lab does.
    ASSERT_TRUE(m_bus.StartAsStudentBus());
    const std::string passdb = m_dir + "/passdb";
    QelTest::WriteFile(passdb, "teacher:goodpass:qel-studentd\n");
    QelTest::WriteFile(m_dir + "/pam/qel-studentd",
                       std::string("auth required ") + kPamMatrix + " passdb=" + passdb + "\n" +
                           "account required " + kPamMatrix + " passdb=" + passdb + "\n");
    // The lock file root's runs leave behind; an administrator opens it read-only.
    const std::string lock = QEL_BIN_WARDKIT_LOCKFILE;
    if (!QelTest::FileExists(lock)) {
      QelTest::WriteFile(lock, "");
    }
    WriteLockScheduleXml(false);
  }

  void TearDown() override {
    m_wardkeep.reset();
    m_trayer.reset();
    ShellTest::TearDown();
    m_studentd.Stop();
    m_bus.Stop();
    QelTest::RemovePath(m_dir);
  }

  // Wardkeep reads the users and groups as the administrator, who cannot enter the source tree.
  std::map<std::string, std::string> NssEnv() {
    return QelTest::NssWrapperEnv(QelTest::ReachableCopy(WARDKEEP_NSS_DIR));
  }

  bool StartStudentDaemon() {
    QelTest::StudentDaemonConfig config;
    config.busAddress = m_bus.address();
    config.extraArgs = {"--pam-config-dir", m_dir + "/pam"};
    config.env = NssEnv();
    return m_studentd.Start(config);
  }

  // The shell with its tray icon embedded in a tray bar.
  LumadeckWindow& StartShell() {
    m_trayer = std::make_unique<QelTest::ChildProcess>(std::vector<std::string>{
        "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
        "28", "--heighttype", "pixel", "--SetDockType", "true", "--transparent", "false"});
    LumadeckWindow& shell = MakeShell();
    EXPECT_TRUE(QelTest::PumpUntil([&] { return gtk_status_icon_is_embedded(shell.GetTrayIcon()); }));
    return shell;
  }

  QelTest::ScreenArea TrayOnScreen(LumadeckWindow& shell) {
    GdkRectangle area = {0, 0, 0, 0};
    gtk_status_icon_get_geometry(shell.GetTrayIcon(), nullptr, &area, nullptr);
    QelTest::WaitForDrawing();
    return QelTest::ReadScreen(area);
  }

  // The tray icon once it is drawn (embedding comes before the first drawing).
  QelTest::ScreenArea DrawnTray(LumadeckWindow& shell) {
    QelTest::ScreenArea area;
    EXPECT_TRUE(QelTest::PumpUntil([&] {
      area = TrayOnScreen(shell);
      return QelTest::DistinctColours(area) > 1;
    })) << QelTest::Describe(area);
    return area;
  }

  // Wardkeep as a real other user to the daemon, who logs in as the teacher.
  void StartWardkeep() {
    std::map<std::string, std::string> env = NssEnv();
    env["HOME"] = m_dir;
    m_wardkeep = std::make_unique<QelTest::ChildProcess>(
        QelTest::AsOtherUser(kAdminUid, {}, {QEL_BIN_PATH + QEL_BIN_ADMIN_SETTING}), env);
    ASSERT_TRUE(m_wardkeep->started());
  }

  // Types the account and the password into the login window, as the administrator does.
  void LogIn(const std::string& password) {
    std::string login;
    ASSERT_TRUE(QelTest::PumpUntil([&] {
      return !(login = FirstWindow("Input Account")).empty() || !m_wardkeep->Running();
    }));
    ASSERT_TRUE(m_wardkeep->Running()) << "Wardkeep ended at its start: " << m_wardkeep->status();
    ASSERT_TRUE(QelTest::FocusWindow(login));
    ASSERT_TRUE(Xdotool({"type", "--delay", "20", "teacher"}));
    ASSERT_TRUE(Xdotool({"key", "Tab"}));
    ASSERT_TRUE(Xdotool({"type", "--delay", "20", password}));
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    ASSERT_TRUE(QelTest::PumpUntil([&] { return FirstWindow("Input Account").empty(); }));
  }

  // Tools > Lock from the keyboard: the menu bar, its second menu, its one usable item.
  void PressLock() {
    const std::string main = FirstWindow("Administrative Settings");
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(QelTest::FocusWindow(main));
    ASSERT_TRUE(Xdotool({"key", "--delay", "100", "F10", "Right", "Down", "Return"}));
  }

  bool StoredLocked() {
    CLockScheduleData schedule;
    return schedule.LoadFromFile(CONFIG_FILE_DIR + LOCK_SCHEDULE) == 0 &&
           schedule.GetManualLock() == 1 && schedule.GetLockStatus() == LOCK_STATUS_LOCKED;
  }

  std::string m_dir;
  QelTest::PrivateBus m_bus;
  QelTest::StudentDaemonProcess m_studentd;
  std::unique_ptr<QelTest::ChildProcess> m_trayer;
  std::unique_ptr<QelTest::ChildProcess> m_wardkeep;
};

TEST_F(WardkeepLockRoad, AnAdministratorLocksAndTheTrayIconTurns) {
  ASSERT_TRUE(StartStudentDaemon());
  LumadeckWindow& shell = StartShell();
  const QelTest::ScreenArea unlocked = DrawnTray(shell);

  StartWardkeep();
  LogIn("goodpass");
  ASSERT_TRUE(QelTest::PumpUntil([&] { return !FirstWindow("Administrative Settings").empty(); }));
  PressLock();
  ASSERT_TRUE(QelTest::PumpUntil([&] { return StoredLocked(); }));
  QelTest::ScreenArea locked;
  EXPECT_TRUE(QelTest::PumpUntil([&] {
    locked = TrayOnScreen(shell);
    return locked.rgb != unlocked.rgb;
  })) << "the tray icon did not turn: " << QelTest::Describe(locked);
  EXPECT_GT(QelTest::DistinctColours(locked), 1u) << QelTest::Describe(locked);
}

TEST_F(WardkeepLockRoad, AfterADaemonRestartTheAdministratorLogsInAgainAndTheLockGoesThrough) {
  ASSERT_TRUE(StartStudentDaemon());
  LumadeckWindow& shell = StartShell();
  const QelTest::ScreenArea unlocked = DrawnTray(shell);
  StartWardkeep();
  LogIn("goodpass");
  ASSERT_TRUE(QelTest::PumpUntil([&] { return !FirstWindow("Administrative Settings").empty(); }));

  // The daemon forgets every login when it restarts.
  ASSERT_TRUE(m_studentd.Stop());
  ASSERT_TRUE(StartStudentDaemon());
  ASSERT_TRUE(QelTest::StudentDaemonProcess::WaitForClients(2, QelTest::Millis(10000),
                                                            m_bus.address()));
  PressLock();
  // Refused: the login comes back instead of a silent failure, and nothing is stored yet.
  ASSERT_TRUE(QelTest::PumpUntil([&] { return !FirstWindow("Input Account").empty(); }));
  EXPECT_FALSE(StoredLocked());
  LogIn("goodpass");
  ASSERT_TRUE(QelTest::PumpUntil([&] { return StoredLocked(); }));
  EXPECT_TRUE(QelTest::PumpUntil([&] { return TrayOnScreen(shell).rgb != unlocked.rgb; }));
}

}  // namespace
