// The machine's one lock state: the rule that combines its sources, and the daemon answering it
// to a program at start, after the control tool and a stored schedule, and after a restart.
#include "LibQELDataCommon.h"
#include "LockState.h"
#include "QELStudentProtocol.h"
#include "ipc_test_support.h"

namespace StudentDaemonTest {
namespace {

namespace P = QELStudentProtocol;
using QelTest::StudentDaemonProcess;
using StudentDaemon::LockState;

// Each row applies one change to the state the rows above left and expects what follows.
TEST(LockStateRule, TheLatestOfScheduleAndControlDecidesAndATeacherLockHolds) {
  enum Kind { Schedule, StoredSchedule, Control, Teacher };
  struct Step {
    Kind kind;
    bool value;
    bool changed;  // expected answer of the setter
    bool locked;   // expected state afterwards
    const char* decidedBy;
  } steps[] = {
      {Control, true, true, true, "control"},          // the control tool locks
      {Schedule, false, false, true, "control"},       // the schedule's answer stays: still held
      {Schedule, true, false, true, "schedule"},       // the clock enters a section: schedule
      {Control, false, true, false, "control"},        // the control tool unlocks in a section
      {Schedule, true, false, false, "control"},       // same answer of the schedule: still off
      {StoredSchedule, true, true, true, "schedule"},  // a stored schedule ends the control lock
      {Schedule, false, true, false, "schedule"},      // the section ends
      {Teacher, true, true, true, "teacher"},          // a teacher's lock holds over all
      {Control, false, false, true, "teacher"},
      {StoredSchedule, false, false, true, "teacher"},
      {Teacher, false, true, false, "schedule"},       // the stored schedule ended the control
  };
  LockState state(false);
  int row = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("row " + std::to_string(row++));
    bool changed = false;
    switch (s.kind) {
      case Schedule: changed = state.SetSchedule(s.value, false); break;
      case StoredSchedule: changed = state.SetSchedule(s.value, true); break;
      case Control: changed = state.SetControl(s.value); break;
      case Teacher: changed = state.SetTeacher(s.value); break;
    }
    EXPECT_EQ(s.changed, changed);
    EXPECT_EQ(s.locked, state.IsLocked());
    EXPECT_EQ(s.decidedBy, state.DecidedBy());
  }
}

bool AskLocked(IPCAPI::IPCStudentAPI* api) {
  bool locked = false;
  EXPECT_EQ(0, api->GetLockStatus(locked));
  return locked;
}

TEST_F(StudentdTest, TheDaemonAnswersTheMachinesLockStateToAnyProgram) {
  // Locked by the schedule before the daemon starts: a program learns it without a notice.
  ASSERT_TRUE(m_Daemon.Stop());
  QelTest::WriteFile(StoredFile(LibQELData::LOCK_SCHEDULE), ScheduleXml(true));
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  EXPECT_TRUE(AskLocked(m_pApi));
  RegisterRecorder();

  // The control tool sets the daemon's state, not only a notice.
  ASSERT_EQ(0, StudentDaemonProcess::Control({"lock", "off"}).status);
  EXPECT_EQ("NotifyLockStatusChanged(0)", m_Recorder.WaitFor("NotifyLockStatusChanged(0)").text);
  EXPECT_FALSE(AskLocked(m_pApi));
  QelTest::CommandResult state = StudentDaemonProcess::Control({"lock-state"});
  EXPECT_EQ(0, state.status);
  EXPECT_EQ("unlocked\n", state.out);

  // The administrator's manual lock, stored as a schedule, decides again.
  m_Recorder.Clear();
  int result = -100;
  ASSERT_EQ(0, m_pApi->SaveLocalSchedulePolicy(ScheduleXml(true), result));
  ASSERT_EQ(P::RESULT_OK, result);
  EXPECT_EQ("NotifyLockStatusChanged(1)", m_Recorder.WaitFor("NotifyLockStatusChanged(1)").text);
  EXPECT_TRUE(AskLocked(m_pApi));
  EXPECT_EQ("locked\n", StudentDaemonProcess::Control({"lock-state"}).out);
}

TEST_F(StudentdTest, AProgramLearnsTheLockStateOfARestartedDaemon) {
  RegisterRecorder();
  EXPECT_FALSE(AskLocked(m_pApi));
  ASSERT_TRUE(m_Daemon.Kill());
  // Locked while the daemon was gone: the program is told once it is back.
  QelTest::WriteFile(StoredFile(LibQELData::LOCK_SCHEDULE), ScheduleXml(true));
  ASSERT_TRUE(m_Daemon.Start(m_strConfigDir));
  EXPECT_EQ("NotifyLockStatusChanged(1)", m_Recorder.WaitFor("NotifyLockStatusChanged(1)").text);
}

TEST_F(StudentdTest, WithoutTheDaemonTheLockStateIsLeftAsItWas) {
  ASSERT_TRUE(m_Daemon.Stop());
  for (bool before : {false, true}) {
    bool locked = before;
    EXPECT_NE(0, m_pApi->GetLockStatus(locked));
    EXPECT_EQ(before, locked);
  }
}

}  // namespace
}  // namespace StudentDaemonTest
