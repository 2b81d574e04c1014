// The lock rule: a manual lock wins; otherwise the automatic sections apply when AutoLock is on.
#include <ctime>

#include <gtest/gtest.h>

#include "LockScheduleData.h"

using namespace LibQELData;

namespace {

// Monday 3 June 2024 at hh:mm, local time.
std::time_t MondayAt(int hour, int minute, int plusDays = 0) {
  // Zero-initialised, so unset fields such as seconds are 0. tm_mon 5 is June because months count
  // from 0, and tm_isdst -1 lets mktime decide daylight saving, so the result is local wall-clock
  // time. plusDays can move past the 3rd and mktime normalises it: 1 gives Tuesday the 4th.
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 3 + plusDays;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

struct LockCase {
  const char* name;
  int autoLock, manualLock, lockStatus;
  bool withSection;  // Monday 08:00-09:30
  std::time_t when;
  bool locked;
};

// Names the case in test output instead of its bytes.
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockRule : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockRule, DecidesFromManualCodesAndSections) {
  const LockCase& c = GetParam();
  CLockScheduleData schedule;
  schedule.SetAutoLock(c.autoLock);
  schedule.SetManualLock(c.manualLock);
  schedule.SetLockStatus(c.lockStatus);
  if (c.withSection) {
    LockTimeSectionList sections{new CLockTimeSection};
    // Day 1 is the Monday that MondayAt returns, and times are minutes since midnight, so 08:00 is
    // 480 and 09:30 is 570.
    sections.front()->SetDayOfWeek(1);
    sections.front()->SetStartTime(8 * 60);
    sections.front()->SetEndTime(9 * 60 + 30);
    schedule.SetPAutomaticLockTimeList(&sections);
    // The schedule keeps its own copy of the section, so the caller's object is freed here.
    delete sections.front();
  }
  EXPECT_EQ(c.locked, schedule.IslockedAt(c.when));
}

// The table shows the rule. A manual lock needs both ManualLock 1 and LOCK_STATUS_LOCKED. A
// section covers its start minute but not its end, so 08:00 locks and 09:30 does not.
const LockCase kLockCases[] = {
    {"ManualLock", 0, 1, LOCK_STATUS_LOCKED, false, MondayAt(12, 0), true},
    {"ManualLockBeatsSchedule", 1, 1, LOCK_STATUS_LOCKED, true, MondayAt(12, 0), true},
    {"ManualUnlock", 0, 0, LOCK_STATUS_UNLOCKED, false, MondayAt(8, 30), false},
    {"ManualFlagWithUnlockCode", 0, 1, LOCK_STATUS_UNLOCKED, false, MondayAt(8, 30), false},
    {"LockCodeWithoutManualFlag", 0, 0, LOCK_STATUS_LOCKED, false, MondayAt(8, 30), false},
    {"AutoInsideSection", 1, 0, LOCK_STATUS_UNLOCKED, true, MondayAt(8, 30), true},
    {"AutoAtSectionStart", 1, 0, 0, true, MondayAt(8, 0), true},
    {"AutoAtSectionEnd", 1, 0, 0, true, MondayAt(9, 30), false},
    {"AutoBeforeSection", 1, 0, 0, true, MondayAt(7, 59), false},
    {"AutoOtherWeekday", 1, 0, 0, true, MondayAt(8, 30, 1), false},
    {"AutoEmptySchedule", 1, 0, 0, false, MondayAt(8, 30), false},
    {"SectionWithoutAuto", 0, 0, 0, true, MondayAt(8, 30), false},
    {"EmptyObject", 0, 0, 0, false, MondayAt(8, 30), false},
};

// The generator names each instance after its case, so case names must stay letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Cases, LockRule, ::testing::ValuesIn(kLockCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockRuleNow, IslockedFollowsTheManualLock) {
  CLockScheduleData schedule;
  EXPECT_FALSE(schedule.Islocked());
  schedule.SetManualLock(1);
  schedule.SetLockStatus(LOCK_STATUS_LOCKED);
  EXPECT_TRUE(schedule.Islocked());
}

}  // namespace
