// The machine's one lock state, held by the daemon, from its sources:
//   - the schedule (LockSchedule.xml against the clock, with the manual lock the administrator's
//     tool saves into it);
//   - the control tool's lock (qel-studentctl lock on|off), which holds until the schedule's
//     state next changes (a new schedule is stored, or the clock enters or leaves a section),
//     so the latest of the two decides;
//   - a teacher's lock, which holds while it is set, whatever the other two say (the teacher link
//     sets and clears it; it ends with the link).
// Plain values, no I/O: the daemon feeds it and announces what it answers.
#pragma once

#include <string>

namespace StudentDaemon {

class LockState {
 public:
  explicit LockState(bool scheduleLocked) : m_bSchedule(scheduleLocked) {}

  // Each returns true when the machine's state changed.
  // What the schedule says now; stored is true when a new schedule was just saved, which ends
  // the control tool's lock even if the schedule's answer stays the same.
  bool SetSchedule(bool locked, bool stored);
  bool SetControl(bool locked);
  bool SetTeacher(bool locked);

  bool IsLocked() const;
  // Which source decides, for the log: "schedule", "control" or "teacher".
  std::string DecidedBy() const;

 private:
  bool m_bSchedule;
  bool m_bHasControl = false;  // the control tool's lock holds until the schedule changes
  bool m_bControl = false;
  bool m_bTeacher = false;
};

}  // namespace StudentDaemon
