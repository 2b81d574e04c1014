// Single-instance locks between processes, and lock paths that must not be used.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "QELDataTools.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

class ProcessLock : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = QelTest::MakeTempDir("data-lock"); }
  void TearDown() override { QelTest::RemovePath(dir_); }
  std::string dir_;
};

TEST_F(ProcessLock, HeldByAnotherProcessUntilItDies) {
  const std::string lock = dir_ + "/Lumadeck.lock";
  const std::string ready = dir_ + "/ready";
  QelTest::ChildProcess holder({DATA_LOCK_HOLDER, lock, ready});
  ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(ready); }));
  ASSERT_EQ("1", QelTest::ReadFile(ready));

  EXPECT_EQ(0, CQELDataTools::GetLock(lock));

  holder.Kill(SIGKILL);
  ASSERT_TRUE(holder.Wait());
  EXPECT_TRUE(QelTest::WaitUntil([&] { return CQELDataTools::GetLock(lock) != 0; }));
  // Held by this process now: asking again still says so, and another process is refused.
  EXPECT_NE(0, CQELDataTools::GetLock(lock));
  const std::string ready2 = dir_ + "/ready2";
  QelTest::ChildProcess second({DATA_LOCK_HOLDER, lock, ready2});
  ASSERT_TRUE(QelTest::WaitUntil([&] { return QelTest::FileExists(ready2); }));
  EXPECT_EQ("0", QelTest::ReadFile(ready2));
}

// The tests run as root without a runtime folder, so a lock lives in a QEL-0 folder beside the
// path the program names. Even there a link, folder or FIFO is never used as the lock file.
TEST_F(ProcessLock, SymlinkDirectoryAndFifoAreRefused) {
  const std::string own = dir_ + "/QEL-0/";
  QelTest::MakeDirs(own);
  ASSERT_EQ(0, chmod(own.c_str(), 0700));
  const std::string target = dir_ + "/target.txt";
  QelTest::WriteFile(target, "keep");
  ASSERT_EQ(0, symlink(target.c_str(), (own + "link.lock").c_str()));
  ASSERT_EQ(0, symlink((dir_ + "/created-by-follow").c_str(), (own + "dangling.lock").c_str()));
  QelTest::MakeDirs(own + "dir.lock");
  ASSERT_EQ(0, mkfifo((own + "fifo.lock").c_str(), 0644));

  for (const char* name : {"link.lock", "dangling.lock", "dir.lock", "fifo.lock"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, CQELDataTools::GetLock(dir_ + "/" + name));
  }
  EXPECT_EQ("keep", QelTest::ReadFile(target));
  EXPECT_FALSE(QelTest::FileExists(dir_ + "/created-by-follow"));
}

}  // namespace
