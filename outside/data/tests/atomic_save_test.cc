// Save2File replaces the file in one step: a writer killed at any moment leaves the old or the
// new complete file, and a symlink planted at the path is replaced, never written through.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qel_test_util.h"
#include "settings_samples.h"

using namespace LibQELData;

namespace {

class AtomicSave : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = QelTest::MakeTempDir("data-save"); }
  void TearDown() override { QelTest::RemovePath(dir_); }
  std::string dir_;
};

TEST_F(AtomicSave, KilledWriterLeavesOldOrNewCompleteFile) {
  const std::string path = dir_ + "/Lumadeck.xml";
  const std::string first = DataTest::Describe(*DataTest::SampleLumadeck(6, 300, "first"));
  const std::string second = DataTest::Describe(*DataTest::SampleLumadeck(6, 300, "second"));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string ready = dir_ + "/ready" + std::to_string(round);
    QelTest::ChildProcess writer({DATA_SAVE_LOOP, path, ready});
    ASSERT_TRUE(writer.started());
    ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(ready); }));
    writer.Kill(SIGKILL);
    ASSERT_TRUE(writer.Wait());

    CLumadeckData loaded;
    ASSERT_EQ(0, loaded.LoadFromFile(path));
    const std::string found = DataTest::Describe(loaded);
    EXPECT_TRUE(found == first || found == second);
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 0777);
  }
}

TEST_F(AtomicSave, PlantedSymlinkIsReplacedAndItsTargetUntouched) {
  // Planted: by another user than root, or by anyone in a folder others may write.
  struct Case {
    const char* what;
    uid_t linkOwner;
    mode_t folderMode;
  } cases[] = {{"a student's link", 65534, 0755},
               {"root's link in a folder everyone may write", 0, 0777},
               {"root's link in a folder its group may write", 0, 0775}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "/" + std::to_string(c.linkOwner) + "-" +
                               std::to_string(c.folderMode);
    QelTest::MakeDirs(folder);
    ASSERT_EQ(0, chmod(folder.c_str(), c.folderMode));
    const std::string target = dir_ + "/precious.txt";
    const std::string path = folder + "/StudentInfo.xml";
    QelTest::WriteFile(target, "precious");
    ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
    ASSERT_EQ(0, lchown(path.c_str(), c.linkOwner, c.linkOwner));

    auto info = DataTest::SampleStudentInfo();
    ASSERT_EQ(0, info->Save2File(path));

    EXPECT_EQ("precious", QelTest::ReadFile(target));
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    CStudentInfoData loaded;
    ASSERT_EQ(0, loaded.LoadFromFile(path));
    EXPECT_EQ(DataTest::Describe(*info), DataTest::Describe(loaded));
  }
}

TEST_F(AtomicSave, RootsLinkInRootsFolderLeadsTheSaveToItsTarget) {
  // The layout of a real installation: a link of root's in a folder only root may write leads
  // into a folder everyone may write, where a student may have planted a link of their own.
  const std::string config = dir_ + "/etc";
  const std::string shared = dir_ + "/student";
  QelTest::MakeDirs(config);
  QelTest::MakeDirs(shared);
  ASSERT_EQ(0, chmod(config.c_str(), 0755));
  ASSERT_EQ(0, chmod(shared.c_str(), 0777));
  const std::string guarded = config + "/Lumadeck.xml";
  QelTest::WriteFile(guarded, "guarded");
  ASSERT_EQ(0, symlink("../student/Favorite.xml", (config + "/Favorite.xml").c_str()));
  const std::string planted = shared + "/Favorite.xml";
  ASSERT_EQ(0, symlink(guarded.c_str(), planted.c_str()));
  ASSERT_EQ(0, lchown(planted.c_str(), 65534, 65534));

  auto favorites = DataTest::SampleFavorites();
  ASSERT_EQ(0, favorites->Save2File(config + "/Favorite.xml"));

  EXPECT_EQ("guarded", QelTest::ReadFile(guarded));
  struct stat st;
  ASSERT_EQ(0, lstat((config + "/Favorite.xml").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "root's link stays";
  ASSERT_EQ(0, lstat(planted.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the planted link is replaced";
  CFavoriteData loaded;
  ASSERT_EQ(0, loaded.LoadFromFile(config + "/Favorite.xml"));
  EXPECT_EQ(DataTest::Describe(*favorites), DataTest::Describe(loaded));
}

TEST_F(AtomicSave, FailedWriteLeavesNothingBehind) {
  auto info = DataTest::SampleStudentInfo();
  EXPECT_NE(0, info->Save2File(dir_ + "/no/such/folder/StudentInfo.xml"));
  // A folder in the way: the rename fails and the temporary file is removed.
  QelTest::MakeDirs(dir_ + "/taken.xml/inside");
  EXPECT_NE(0, info->Save2File(dir_ + "/taken.xml"));
  EXPECT_NE(0, info->Save2File(""));
  EXPECT_EQ("", QelTest::RunCommand({"find", dir_, "-type", "f"}).out);
}

}  // namespace
