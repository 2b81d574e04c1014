/*
 * Checks RunSingleInstance in three cases. When the lock is free, the body runs once. While
 * another process holds the lock's file, the body does not run. The tagged start and end lines are
 * written in both of those cases, and none are written when the trace name is empty.
 */
#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "QELFrame.h"
#include "SingleInstanceLock.h"
#include "log_watch.h"
#include "qel_test_util.h"

namespace {

using QelTest::LogWatch;

TEST(Frame, RunsTheBodyOnlyWhileHoldingTheLockAndTracesEitherWay) {
  const std::string lock = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test.lock";
  // A lock file left by an earlier run is removed first, so the first call finds the lock free.
  QelTest::RemovePath(lock);

  int runs = 0;
  {
    LogWatch log;
    // The second argument goes between the name and the marker: " " gives "Probe >>Start", while
    // "" below gives "Tutorseek>>Start".
    EXPECT_EQ(QELFrame::RunSingleInstance("Probe", " ", lock, [&] { ++runs; }), 0);
    EXPECT_EQ(runs, 1);
    // The main lines carry the program's tag; method traces have none.
    EXPECT_TRUE(log.HasLine("[Probe] Probe >>Start", 0)) << log.Written();
    EXPECT_TRUE(log.HasLine("[Probe] Probe <<End", 0)) << log.Written();
  }

  // Another process holds a lock (the file the data library keeps for that name): this
  // "instance" does nothing but trace.
  const std::string held = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test-held.lock";
  const std::string heldFile = LibQELData::UserLockFile(held);
  ASSERT_FALSE(heldFile.empty());
  QelTest::RemovePath(heldFile);
  // The child keeps an flock on the file until it is killed.
  QelTest::ChildProcess holder(
      {"sh", "-c", "exec 9>\"$0\" && flock 9 && exec sleep 60", heldFile});
  // flock -n exits with 1 only while the lock is busy, so the call below starts after the child
  // really holds it.
  ASSERT_TRUE(QelTest::WaitUntil([&] {
    return QelTest::RunCommand({"flock", "-n", heldFile, "true"}).status == 1;
  }));
  LogWatch log;
  EXPECT_EQ(QELFrame::RunSingleInstance("Tutorseek", "", held, [&] { ++runs; }), 0);
  // Still 1: the body did not run a second time.
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(log.HasLine("[Tutorseek] Tutorseek>>Start", 0)) << log.Written();
  EXPECT_TRUE(log.HasLine("[Tutorseek] Tutorseek<<End", 0)) << log.Written();
}

TEST(Frame, NoTraceNameWritesNoMainLines) {
  const std::string lock = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test-silent.lock";
  QelTest::RemovePath(lock);
  LogWatch log;
  bool ran = false;
  QELFrame::RunSingleInstance("", "", lock, [&] { ran = true; });
  EXPECT_TRUE(ran);
  // An empty name writes no line at all, not even the tagged start.
  EXPECT_EQ(log.Written(), "");
}

}  // namespace
