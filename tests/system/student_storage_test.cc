// Student saves on a real installation: the staged root laid out by the install rules with the
// installation's owners and modes, the daemon on a bus that every user reaches, and real
// unprivileged users (not in "admin") who save through Pinwell's and Looksmith's windows and try
// to change or plant files where the settings live.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "ipc_daemon.h"
#include "other_user.h"
#include "private_bus.h"
#include "qel_test_util.h"

namespace {

using namespace LibQELData;

const std::string kSettings[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING, STUDENT_INFO,
                                 FAVORITE, QEL_THEME};
// Two real accounts of every Debian system, so that the bus knows them: students A and B.
const std::string kStudentA = "5";  // games
const std::string kStudentB = "65534";  // nobody

struct Snapshot {
  ino_t ino = 0;
  uid_t uid = 0;
  mode_t mode = 0;
  std::string content;
  bool operator==(const Snapshot& o) const {
    return ino == o.ino && uid == o.uid && mode == o.mode && content == o.content;
  }
};

std::map<std::string, Snapshot> SettingsFiles() {
  std::map<std::string, Snapshot> files;
  for (const std::string& name : kSettings) {
    struct stat st;
    Snapshot& s = files[name];
    if (lstat((CONFIG_FILE_DIR + name).c_str(), &st) == 0) {
      s.ino = st.st_ino;
      s.uid = st.st_uid;
      s.mode = st.st_mode;
    }
    s.content = QelTest::ReadFile(CONFIG_FILE_DIR + name);
  }
  return files;
}

std::vector<std::string> FavoriteNames() {
  CFavoriteData stored;
  std::vector<std::string> names;
  if (stored.LoadFromFile(CONFIG_FILE_DIR + FAVORITE) == 0) {
    for (const CApplicationInfo* a : *stored.GetPApplicationInfoList()) {
      names.push_back(a->GetName());
    }
  }
  return names;
}

class StudentStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests replace files of the shared staged root; the install rules lay it out again.
    QelTest::CommandResult install = QelTest::RunCommand(
        {"env", "DESTDIR=" + std::string(QEL_ROOT), "cmake", "-P", SETTINGS_INSTALL_SCRIPT});
    ASSERT_EQ(0, install.status) << install.err;
    QelTest::WriteFile(CONFIG_FILE_DIR + LUMADECK,
                       "<Lumadeck><Category Name=\"Tools\" CategoryIcon=\"\">"
                       "<Application Name=\"Notepad\" Path=\"/bin/notepad\" CustomIcon=\"\"/>"
                       "<Application Name=\"Clock\" Path=\"/bin/clock\" CustomIcon=\"\"/>"
                       "</Category></Lumadeck>\n");
    ASSERT_EQ(0, chmod((CONFIG_FILE_DIR + LUMADECK).c_str(), 0644));
    CFavoriteData none;
    ASSERT_EQ(0, none.Save2File(CONFIG_FILE_DIR + FAVORITE));
    CQELThemeData theme;
    theme.SetImagePath(QEL_IMAGE_APP_DEFAULT_ICON);
    theme.SetFontName("Sans");
    theme.SetFontSize(10);
    ASSERT_EQ(0, theme.Save2File(CONFIG_FILE_DIR + QEL_THEME));
    m_strDir = QelTest::MakeTempDir("student-storage");
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0755));  // students reach the bus's socket
    ASSERT_TRUE(m_Bus.Start(m_strDir));
    QelTest::StudentDaemonConfig config;
    config.busAddress = m_Bus.address();
    ASSERT_TRUE(m_Daemon.Start(config));
    m_before = SettingsFiles();
  }

  void TearDown() override {
    m_Daemon.Stop();
    m_Bus.Stop();
    QelTest::RemovePath(m_strDir);
  }

  // The student's part, in the programs' own windows. Empty uid: root.
  QelTest::CommandResult Save(const std::string& uid, const std::string& what,
                              const std::string& value) {
    std::vector<std::string> argv = {STUDENT_SAVES, what, value};
    if (uid.empty()) {
      argv.insert(argv.begin(), {"env", "DBUS_SYSTEM_BUS_ADDRESS=" + m_Bus.address()});
    }
    return QelTest::RunCommand(
        uid.empty() ? argv
                    : QelTest::AsOtherUser(uid, {"HOME=/nonexistent",
                                                 "DBUS_SYSTEM_BUS_ADDRESS=" + m_Bus.address()},
                                           argv));
  }

  void ExpectRootsOwn(const std::string& name) {
    struct stat st;
    ASSERT_EQ(0, lstat((CONFIG_FILE_DIR + name).c_str(), &st)) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(0u, st.st_uid) << name;
    EXPECT_EQ(0644u, st.st_mode & 07777) << name;
  }

  std::string m_strDir;
  QelTest::PrivateBus m_Bus;
  QelTest::StudentDaemonProcess m_Daemon;
  std::map<std::string, Snapshot> m_before;
};

TEST_F(StudentStorage, EveryFolderAndSettingsFileIsRootsAlone) {
  struct stat st;
  ASSERT_EQ(0, stat(CONFIG_FILE_DIR.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0755u, st.st_mode & 07777);
  for (const std::string& name : kSettings) {
    ExpectRootsOwn(name);
  }
  EXPECT_FALSE(QelTest::FileExists(std::string(QEL_ROOT) + "/var/lib/QEL/student"))
      << "no folder every user may write";
}

TEST_F(StudentStorage, EachStudentSavesThroughTheDaemonAndTheNextOneReplacesTheSave) {
  for (const std::string& uid : {kStudentA, kStudentB}) {
    SCOPED_TRACE("student " + uid);
    QelTest::CommandResult fav = Save(uid, "favorite", uid == kStudentA ? "Notepad" : "Clock");
    ASSERT_EQ(0, fav.status) << fav.out << fav.err;
    QelTest::CommandResult look = Save(uid, "theme", "Serif " + uid);
    ASSERT_EQ(0, look.status) << look.out << look.err;
    ExpectRootsOwn(FAVORITE);
    ExpectRootsOwn(QEL_THEME);
    CQELThemeData theme;
    ASSERT_EQ(0, theme.LoadFromFile(CONFIG_FILE_DIR + QEL_THEME));
    EXPECT_EQ("Serif " + uid, theme.GetFontName());
  }
  EXPECT_EQ(std::vector<std::string>({"Notepad", "Clock"}), FavoriteNames());
}

// Without the daemon a student's save fails in the window, which says so; nothing changes.
TEST_F(StudentStorage, WithoutTheDaemonAStudentsSaveFailsVisibly) {
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::CommandResult fav = Save(kStudentA, "favorite", "Notepad");
  EXPECT_EQ(1, fav.status) << fav.out << fav.err;
  EXPECT_NE("", fav.out) << "the window's message";
  EXPECT_TRUE(m_before == SettingsFiles());
}

// Whatever a student tries where the settings live fails, and root's and the next student's
// saves still work (a planted folder at a file's name once stopped every save).
TEST_F(StudentStorage, AStudentCanPlantOrChangeNothingWhereTheSettingsLive) {
  const std::string etc = CONFIG_FILE_DIR;
  std::vector<std::string> attacks;
  for (const std::string& name : kSettings) {
    attacks.push_back("echo '<x/>' > '" + etc + name + "'");
    attacks.push_back("chmod 0666 '" + etc + name + "'");
    attacks.push_back("rm -f '" + etc + name + "'");
    attacks.push_back("mv '" + etc + name + "' '" + etc + name + ".old'");
  }
  attacks.push_back("mkdir '" + etc + ".Favorite.xml.AAAAAA'");
  attacks.push_back("touch '" + etc + "new.xml'");
  attacks.push_back("ln -s '" + etc + LUMADECK + "' '" + etc + "planted.xml'");
  attacks.push_back("mkdir -p '" + std::string(QEL_ROOT) + "/var/lib/QEL/student'");
  for (const std::string& attack : attacks) {
    SCOPED_TRACE(attack);
    QelTest::CommandResult r =
        QelTest::RunCommand(QelTest::AsOtherUser(kStudentA, {}, {"sh", "-c", attack}));
    EXPECT_NE(0, r.status);
  }
  EXPECT_TRUE(m_before == SettingsFiles()) << "a settings file changed";
  for (const std::string& saver : {std::string(), kStudentB}) {
    SCOPED_TRACE(saver.empty() ? "root saves" : "a student saves");
    QelTest::CommandResult fav = Save(saver, "favorite", "Clock");
    EXPECT_EQ(0, fav.status) << fav.out << fav.err;
    QelTest::CommandResult look = Save(saver, "theme", "Serif");
    EXPECT_EQ(0, look.status) << look.out << look.err;
    ExpectRootsOwn(FAVORITE);
    ExpectRootsOwn(QEL_THEME);
  }
}

}  // namespace
