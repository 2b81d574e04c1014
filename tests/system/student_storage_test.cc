// Student saves on a real installation: the staged root laid out by the install rules with the
// installation's owners and modes, and real unprivileged users (not in "admin") who save through
// Pinwell's and Looksmith's windows and try to change the guarded files, directly or by planting
// links for the next save.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "other_user.h"
#include "qel_test_util.h"

namespace {

using namespace LibQELData;

const std::string kStudentDir = QEL_STUDENT_DIR_PATH;
const std::string kGuarded[] = {LUMADECK, LOCK_SCHEDULE, QEL_SYSTEM_SETTING, STUDENT_INFO};
const std::string kStudentA = "65533";
const std::string kStudentB = "65534";

struct Snapshot {
  ino_t ino = 0;
  uid_t uid = 0;
  mode_t mode = 0;
  std::string content;
  bool operator==(const Snapshot& o) const {
    return ino == o.ino && uid == o.uid && mode == o.mode && content == o.content;
  }
};

std::map<std::string, Snapshot> GuardedFiles() {
  std::map<std::string, Snapshot> files;
  for (const std::string& name : kGuarded) {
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

std::vector<std::string> AsUser(const std::string& uid, const std::vector<std::string>& argv) {
  return QelTest::AsOtherUser(uid, {"HOME=/nonexistent"}, argv);
}

// The student's part, in the programs' own windows. Empty uid: root.
QelTest::CommandResult Save(const std::string& uid, const std::string& what,
                            const std::string& value) {
  std::vector<std::string> argv = {STUDENT_SAVES, what, value};
  return QelTest::RunCommand(uid.empty() ? argv : AsUser(uid, argv));
}

uid_t OwnerOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> FavoriteNames() {
  CFavoriteData stored;
  std::vector<std::string> names;
  if (stored.LoadFromFile(CONFIG_FILE_DIR + FAVORITE) == 0)
    for (const CApplicationInfo* a : *stored.GetPApplicationInfoList()) names.push_back(a->GetName());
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
    m_before = GuardedFiles();
  }

  void ExpectGuardedUntouched() {
    EXPECT_TRUE(m_before == GuardedFiles()) << "a guarded file changed";
    for (const std::string& name : {FAVORITE, QEL_THEME}) {
      struct stat st;
      ASSERT_EQ(0, lstat((CONFIG_FILE_DIR + name).c_str(), &st));
      EXPECT_TRUE(S_ISLNK(st.st_mode) && st.st_uid == 0) << name << " is still root's link";
    }
  }

  std::map<std::string, Snapshot> m_before;
};

TEST_F(StudentStorage, TheInstallationKeepsEtcQELRootsAndTheStudentFilesInTheirFolder) {
  struct stat st;
  ASSERT_EQ(0, stat(CONFIG_FILE_DIR.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0755u, st.st_mode & 07777);
  for (const std::string& name : kGuarded) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, lstat((CONFIG_FILE_DIR + name).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(0u, st.st_mode & (S_IWGRP | S_IWOTH));
  }
  for (const std::string& name : {FAVORITE, QEL_THEME}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(0, lstat((CONFIG_FILE_DIR + name).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(0u, st.st_uid);
    char* real = realpath((CONFIG_FILE_DIR + name).c_str(), nullptr);
    char* dir = realpath(kStudentDir.c_str(), nullptr);
    ASSERT_TRUE(real && dir);
    EXPECT_EQ(std::string(dir) + "/" + name, real);
    free(real);
    free(dir);
  }
  ASSERT_EQ(0, stat(kStudentDir.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  EXPECT_EQ(0777u, st.st_mode & 07777) << "everyone may write; no sticky bit, so saves replace";
  ASSERT_EQ(0, stat((kStudentDir + "..").c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 07777);
}

TEST_F(StudentStorage, EachStudentSavesAndTheNextOneReplacesTheSave) {
  for (const std::string& uid : {kStudentA, kStudentB}) {
    SCOPED_TRACE("student " + uid);
    QelTest::CommandResult fav = Save(uid, "favorite", uid == kStudentA ? "Notepad" : "Clock");
    ASSERT_EQ(0, fav.status) << fav.out << fav.err;
    QelTest::CommandResult look = Save(uid, "theme", "Serif " + uid);
    ASSERT_EQ(0, look.status) << look.out << look.err;
    EXPECT_EQ(static_cast<uid_t>(std::stoul(uid)), OwnerOf(kStudentDir + FAVORITE));
    EXPECT_EQ(static_cast<uid_t>(std::stoul(uid)), OwnerOf(kStudentDir + QEL_THEME));
    CQELThemeData theme;
    ASSERT_EQ(0, theme.LoadFromFile(CONFIG_FILE_DIR + QEL_THEME));
    EXPECT_EQ("Serif " + uid, theme.GetFontName());
  }
  EXPECT_EQ(std::vector<std::string>({"Notepad", "Clock"}), FavoriteNames());
  ExpectGuardedUntouched();
}

TEST_F(StudentStorage, AStudentCannotChangeAGuardedFileOrTheLinks) {
  const std::string etc = CONFIG_FILE_DIR;
  std::vector<std::string> attacks;
  for (const std::string& name : kGuarded) {
    attacks.push_back("echo '<x/>' > '" + etc + name + "'");
    attacks.push_back("chmod 0666 '" + etc + name + "'");
    attacks.push_back("rm -f '" + etc + name + "'");
    attacks.push_back("mv '" + kStudentDir + FAVORITE + "' '" + etc + name + "'");
  }
  attacks.push_back("touch '" + etc + "new.xml'");
  attacks.push_back("ln -sfn '" + etc + LUMADECK + "' '" + etc + FAVORITE + "'");
  attacks.push_back("mv '" + etc + QEL_THEME + "' '" + etc + "old.xml'");
  attacks.push_back("mv '" + kStudentDir + "' '" + kStudentDir + "../old'");
  attacks.push_back("ln -s '" + etc + "' '" + kStudentDir + "../planted'");
  for (const std::string& attack : attacks) {
    SCOPED_TRACE(attack);
    QelTest::CommandResult r = QelTest::RunCommand(AsUser(kStudentB, {"sh", "-c", attack}));
    EXPECT_NE(0, r.status);
  }
  ExpectGuardedUntouched();
}

TEST_F(StudentStorage, APlantedLinkLeadsNoSaveToAGuardedFile) {
  struct Case {
    const char* what;
    std::string plant;  // run by a student in the student folder
    std::string saver;  // who saves next: a student, or root ("")
    std::string leadsTo;  // the guarded file the planted Favorite.xml reads as, if a link
  };
  const std::string etc = CONFIG_FILE_DIR;
  std::vector<Case> cases;
  for (const std::string& saver : {kStudentB, std::string()}) {
    cases.push_back({"absolute links", "ln -sf '" + etc + LUMADECK + "' " + FAVORITE +
                                           " && ln -sf '" + etc + STUDENT_INFO + "' " + QEL_THEME,
                     saver, LUMADECK});
    cases.push_back({"relative links", "ln -sf ../../../../etc/QEL/" + LOCK_SCHEDULE + " " +
                                           FAVORITE + " && ln -sf ../../../../etc/QEL/" +
                                           QEL_SYSTEM_SETTING + " " + QEL_THEME,
                     saver, LOCK_SCHEDULE});
    // The kernel's hard-link protection normally refuses these; either way the save may not
    // write into the guarded file.
    cases.push_back({"hard links", "rm -f " + FAVORITE + " " + QEL_THEME + "; ln '" + etc +
                                       LUMADECK + "' " + FAVORITE + "; ln '" + etc +
                                       STUDENT_INFO + "' " + QEL_THEME + "; true",
                     saver, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.saver.empty() ? ", then root saves" : ", then a student saves"));
    QelTest::CommandResult plant =
        QelTest::RunCommand(AsUser(kStudentA, {"sh", "-c", "cd '" + kStudentDir + "' && " + c.plant}));
    ASSERT_EQ(0, plant.status) << plant.err;
    if (!c.leadsTo.empty()) {
      ASSERT_EQ(QelTest::ReadFile(etc + c.leadsTo), QelTest::ReadFile(kStudentDir + FAVORITE));
    }
    QelTest::CommandResult fav = Save(c.saver, "favorite", "Clock");
    EXPECT_EQ(0, fav.status) << fav.out << fav.err;
    QelTest::CommandResult look = Save(c.saver, "theme", "Serif");
    EXPECT_EQ(0, look.status) << look.out << look.err;
    EXPECT_TRUE(IsRegular(kStudentDir + FAVORITE));
    EXPECT_TRUE(IsRegular(kStudentDir + QEL_THEME));
    ExpectGuardedUntouched();
  }
}

}  // namespace
