// The shell's lock schedule (LockSchedule.xml): manual lock and automatic lock time sections.
#pragma once

#include <ctime>
#include <list>

#include "QELDataProvider.h"

namespace LibQELData {

// One weekly period of automatic lock.
class CLockTimeSection {
 public:
  // 0 Sunday .. 6 Saturday.
  int GetDayOfWeek() const { return m_iDayOfWeek; }
  void SetDayOfWeek(int v) { m_iDayOfWeek = v; }
  // Minutes after midnight, 0 .. 1440; the section covers StartTime <= t < EndTime.
  int GetStartTime() const { return m_iStartTime; }
  void SetStartTime(int v) { m_iStartTime = v; }
  int GetEndTime() const { return m_iEndTime; }
  void SetEndTime(int v) { m_iEndTime = v; }

 private:
  int m_iDayOfWeek = 0;
  int m_iStartTime = 0;
  int m_iEndTime = 0;
};

using LockTimeSectionList = std::list<CLockTimeSection*>;

// Lock status codes that the administrator's tool sends with a manual lock and unlock.
const int LOCK_STATUS_LOCKED = 4;
const int LOCK_STATUS_UNLOCKED = 5;

class CLockScheduleData : public CQELDataProvider {
 public:
  CLockScheduleData();
  ~CLockScheduleData() override;

  int GetAutoLock() const { return m_iAutoLock; }
  void SetAutoLock(int v) { m_iAutoLock = v; }
  int GetLockStatus() const { return m_iLockStatus; }
  void SetLockStatus(int v) { m_iLockStatus = v; }
  int GetManualLock() const { return m_iManualLock; }
  void SetManualLock(int v) { m_iManualLock = v; }
  int GetManualLockOption() const { return m_iManualLockOption; }
  void SetManualLockOption(int v) { m_iManualLockOption = v; }

  // The object's own list; it owns its entries.
  LockTimeSectionList* GetPAutomaticLockTimeList() { return m_pAutomaticLockTimeList; }
  // Copies the sections; the caller keeps and deletes its own.
  void SetPAutomaticLockTimeList(const LockTimeSectionList* list);

  // The lock rule, in this order:
  //   1. ManualLock 1 with LockStatus 4 (LOCK_STATUS_LOCKED): locked;
  //   2. otherwise, with AutoLock 1: locked while the local day and minute fall within a section
  //      (DayOfWeek == tm_wday and StartTime <= minute < EndTime);
  //   3. otherwise unlocked (so ManualLock 0 with LockStatus 5 is unlocked unless rule 2 holds).
  // IslockedAt applies the rule at the given time instead of now.
  bool Islocked() const;
  bool IslockedAt(std::time_t when) const;

  void Clear() override;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  int m_iAutoLock = 0;
  int m_iLockStatus = 0;
  int m_iManualLock = 0;
  int m_iManualLockOption = 0;
  LockTimeSectionList* m_pAutomaticLockTimeList;
};

}  // namespace LibQELData
