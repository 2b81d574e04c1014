/*
 * Combines three lock sources: a teacher lock overrides the others, and otherwise the control
 * tool's lock decides until the schedule changes. Each setter compares IsLocked before and after.
 */
#include "LockState.h"

namespace StudentDaemon {

bool LockState::SetSchedule(bool locked, bool stored) {
  const bool before = IsLocked();
  // Example: with control locked, the schedule moves from unlocked to locked, so control is
  // dropped, the state stays locked, and false is returned.
  if (stored || locked != m_bSchedule) {
    m_bHasControl = false;
  }
  m_bSchedule = locked;
  return IsLocked() != before;
}

bool LockState::SetControl(bool locked) {
  const bool before = IsLocked();
  m_bHasControl = true;
  m_bControl = locked;
  return IsLocked() != before;
}

bool LockState::SetTeacher(bool locked) {
  const bool before = IsLocked();
  m_bTeacher = locked;
  return IsLocked() != before;
}

bool LockState::IsLocked() const {
  if (m_bTeacher) {
    return true;
  }
  return m_bHasControl ? m_bControl : m_bSchedule;
}

std::string LockState::DecidedBy() const {
  if (m_bTeacher) {
    return "teacher";
  }
  return m_bHasControl ? "control" : "schedule";
}

}  // namespace StudentDaemon
