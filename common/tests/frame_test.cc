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

  // The lock is held for the rest of this process, so a second "instance" does nothing but trace.
  from = LogSize();
  EXPECT_EQ(QELFrame::RunSingleInstance("Tutorseek", "", lock, [&] { ++runs; }), 0);
  EXPECT_EQ(runs, 1);
  log = NewLogText(from);
  EXPECT_NE(log.find("Tutorseek>>Start"), std::string::npos) << log;
  EXPECT_NE(log.find("Tutorseek<<End"), std::string::npos) << log;
}

TEST(Frame, NoTraceNameWritesNothing) {
  const std::string lock = LibQELData::RUNNING_APP_LOCK_PATH + "frame-test-silent.lock";
  QelTest::RemovePath(lock);
  const size_t from = LogSize();
  bool ran = false;
  QELFrame::RunSingleInstance("", "", lock, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(NewLogText(from), "");
}

}  // namespace
