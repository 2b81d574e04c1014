#include <gtest/gtest.h>

#include "LibQELDataCommon.h"
#include "QELDataTools.h"
#include "QELFrame.h"
#include "QELLog.h"
#include "qel_test_util.h"

namespace {

std::string NewLogText(size_t from) {
  return QelTest::ReadFile(LibQELData::CQELLog::GetLogFilePath()).substr(from);
}

size_t LogSize() { return QelTest::ReadFile(LibQELData::CQELLog::GetLogFilePath()).size(); }

TEST(Frame, RunsTheBodyOnlyWhileHoldingTheLockAndTracesEitherWay) {
  const std::string lock = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test.lock";
  QelTest::RemovePath(lock);

  size_t from = LogSize();
  int runs = 0;
  EXPECT_EQ(QELFrame::RunSingleInstance("Probe", " ", lock, [&] { ++runs; }), 0);
  EXPECT_EQ(runs, 1);
  std::string log = NewLogText(from);
  EXPECT_NE(log.find("Probe >>Start"), std::string::npos) << log;
  EXPECT_NE(log.find("Probe <<End"), std::string::npos) << log;

  // Another process holds a lock: this "instance" does nothing but trace.
  const std::string held = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test-held.lock";
  QelTest::RemovePath(held);
  QelTest::ChildProcess holder({"sh", "-c", "exec 9>\"$0\" && flock 9 && exec sleep 60", held});
  ASSERT_TRUE(QelTest::WaitUntil([&] {
    return QelTest::RunCommand({"flock", "-n", held, "true"}).status == 1;
  }));
  from = LogSize();
  EXPECT_EQ(QELFrame::RunSingleInstance("Tutorseek", "", held, [&] { ++runs; }), 0);
  EXPECT_EQ(runs, 1);
  log = NewLogText(from);
  EXPECT_NE(log.find("Tutorseek>>Start"), std::string::npos) << log;
  EXPECT_NE(log.find("Tutorseek<<End"), std::string::npos) << log;
}

TEST(Frame, NoTraceNameWritesNoMainLines) {
  const std::string lock = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test-silent.lock";
  QelTest::RemovePath(lock);
  const size_t from = LogSize();
  bool ran = false;
  QELFrame::RunSingleInstance("", "", lock, [&] { ran = true; });
  EXPECT_TRUE(ran);
  const std::string log = NewLogText(from);
  EXPECT_EQ(log.find(">>Start"), std::string::npos) << log;
}

}  // namespace
