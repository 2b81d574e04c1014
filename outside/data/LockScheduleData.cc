// <LockSchedule><AutoLock>0</AutoLock><LockStatus>5</LockStatus><ManualLock>0</ManualLock>
//   <ManualLockOption>0</ManualLockOption><AutomaticLockTimeList>
//     <Section DayOfWeek="1" StartTime="08:00" EndTime="09:30"/>…
//   </AutomaticLockTimeList></LockSchedule>
#include "LockScheduleData.h"

#include <memory>

#include "LibQELDataCommon.h"
#include "XmlFields.h"
#include "XmlText.h"

namespace LibQELData {
namespace {

// 1440 minutes; an end time may equal it, so a section can run up to midnight.
constexpr int kMinutesPerDay = 24 * 60;
// Codes beyond the two the administrator's tool sends are kept, within a small range.
constexpr int kMaxCode = 255;

// A section is kept only if its day is 0–6 and 0 <= start < end <= 1440. For example, 08:00–09:30
// gives 480–570 and passes, while 09:30–09:30 fails because the start must come strictly before
// the end.
bool IsValidSection(const CLockTimeSection& section) {
  return section.GetDayOfWeek() >= 0 && section.GetDayOfWeek() <= 6 &&
         section.GetStartTime() >= 0 && section.GetEndTime() <= kMinutesPerDay &&
         section.GetStartTime() < section.GetEndTime();
}

// Appends one <Section> only when all three attributes are present and valid; on any failure
// nothing is appended and the whole read fails.
bool ReadSection(xmlNode* node, LockTimeSectionList& list) {
  int day = 0;
  std::string start;
  std::string end;
  if (!XmlFields::ReadAttrInt(node, "DayOfWeek", true, 0, 6, day) ||
      !XmlFields::ReadAttrText(node, "StartTime", true, start) ||
      !XmlFields::ReadAttrText(node, "EndTime", true, end)) {
    return false;
  }
  int startMinutes = 0;
  int endMinutes = 0;
  if (!XmlFields::ParseClock(start, startMinutes) || !XmlFields::ParseClock(end, endMinutes)) {
    // The echoed times are cut to 16 bytes each, so a long attribute cannot bloat the message.
    return XmlFields::Reject("section time \"" + start.substr(0, 16) + "\"-\"" +
                             end.substr(0, 16) + "\" is not HH:MM");
  }
  // The unique_ptr owns the section until it is handed to the list, so every early return frees
  // it.
  auto section = std::make_unique<CLockTimeSection>();
  section->SetDayOfWeek(day);
  section->SetStartTime(startMinutes);
  section->SetEndTime(endMinutes);
  if (!IsValidSection(*section)) {
    return XmlFields::Reject("section " + start + "-" + end + " does not start before it ends");
  }
  // From here the list owns the section; DeleteSections frees it.
  list.push_back(section.release());
  return true;
}

void DeleteSections(LockTimeSectionList& list) {
  for (CLockTimeSection* section : list) {
    delete section;
  }
  list.clear();
}

}  // namespace

// The list is created once and kept for the object's life; Clear and SetPAutomaticLockTimeList
// empty it rather than replace it.
CLockScheduleData::CLockScheduleData() : m_pAutomaticLockTimeList(new LockTimeSectionList) {}

CLockScheduleData::~CLockScheduleData() {
  DeleteSections(*m_pAutomaticLockTimeList);
  delete m_pAutomaticLockTimeList;
}

// Deep-copies the sections, so the caller keeps ownership of list and its entries. Passing the
// object's own list does nothing, because deleting first would destroy the source. A null list
// leaves the schedule empty, and null entries are skipped.
void CLockScheduleData::SetPAutomaticLockTimeList(const LockTimeSectionList* list) {
  if (list == m_pAutomaticLockTimeList) {
    return;
  }
  DeleteSections(*m_pAutomaticLockTimeList);
  if (list == nullptr) {
    return;
  }
  for (const CLockTimeSection* section : *list) {
    if (section != nullptr) {
      m_pAutomaticLockTimeList->push_back(new CLockTimeSection(*section));
    }
  }
}

bool CLockScheduleData::Islocked() const {
  return IslockedAt(std::time(nullptr));
}

bool CLockScheduleData::IslockedAt(std::time_t when) const {
  // A manual lock with status LOCKED wins over AutoLock and the schedule.
  if (m_iManualLock == 1 && m_iLockStatus == LOCK_STATUS_LOCKED) {
    return true;
  }
  if (m_iAutoLock != 1) {
    return false;
  }
  // tm_wday runs from 0 (Sunday) to 6 and is compared with DayOfWeek. Monday 08:45 gives day 1 and
  // minute 525, inside a section 1/480–570. The end is exclusive, so at 09:30 (minute 570) the
  // section no longer locks.
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    return false;
  }
  const int minute = local.tm_hour * 60 + local.tm_min;
  for (const CLockTimeSection* section : *m_pAutomaticLockTimeList) {
    if (section != nullptr && section->GetDayOfWeek() == local.tm_wday &&
        section->GetStartTime() <= minute && minute < section->GetEndTime()) {
      return true;
    }
  }
  return false;
}

void CLockScheduleData::Clear() {
  m_iAutoLock = 0;
  m_iLockStatus = 0;
  m_iManualLock = 0;
  m_iManualLockOption = 0;
  // The list itself stays: callers keep its address across loads.
  DeleteSections(*m_pAutomaticLockTimeList);
}

const char* CLockScheduleData::RootName() const {
  return "LockSchedule";
}

int CLockScheduleData::ReadXml(_xmlNode* root) {
  // The first missing or out-of-range value stops the read; LoadFromDocument then clears what was
  // already set.
  if (!XmlFields::ReadInt(root, "AutoLock", 0, 1, m_iAutoLock) ||
      !XmlFields::ReadInt(root, "LockStatus", 0, kMaxCode, m_iLockStatus) ||
      !XmlFields::ReadInt(root, "ManualLock", 0, 1, m_iManualLock) ||
      !XmlFields::ReadInt(root, "ManualLockOption", 0, kMaxCode, m_iManualLockOption)) {
    return LIBQELDATA_INVALID_ARGS;
  }
  xmlNode* list = XmlFields::FindChild(root, "AutomaticLockTimeList");
  // A missing list is accepted and leaves no automatic sections.
  if (list == nullptr) {
    return LIBQELDATA_SUCCESS;
  }
  // Sections are appended to the list Clear emptied; one bad section fails the whole load.
  bool ok = XmlFields::ForEachChild(list, "Section", [this](xmlNode* node) {
    return ReadSection(node, *m_pAutomaticLockTimeList);
  });
  return ok ? LIBQELDATA_SUCCESS : LIBQELDATA_INVALID_ARGS;
}

void CLockScheduleData::WriteXml(_xmlNode* root) const {
  XmlFields::AddInt(root, "AutoLock", m_iAutoLock);
  XmlFields::AddInt(root, "LockStatus", m_iLockStatus);
  XmlFields::AddInt(root, "ManualLock", m_iManualLock);
  XmlFields::AddInt(root, "ManualLockOption", m_iManualLockOption);
  // The list element is written even when it has no sections.
  xmlNode* list = XmlFields::AddElement(root, "AutomaticLockTimeList");
  for (const CLockTimeSection* section : *m_pAutomaticLockTimeList) {
    if (section == nullptr) {
      continue;
    }
    xmlNode* node = XmlFields::AddElement(list, "Section");
    XmlFields::SetAttrInt(node, "DayOfWeek", section->GetDayOfWeek());
    XmlFields::SetAttrText(node, "StartTime", XmlFields::FormatClock(section->GetStartTime()));
    XmlFields::SetAttrText(node, "EndTime", XmlFields::FormatClock(section->GetEndTime()));
  }
}

// Uses the same bounds as the read, so any saved schedule loads again; null entries pass because
// WriteXml skips them.
int CLockScheduleData::CheckContent() const {
  auto inRange = [](int v, int max) { return v >= 0 && v <= max; };
  bool ok = inRange(m_iAutoLock, 1) && inRange(m_iLockStatus, kMaxCode) &&
            inRange(m_iManualLock, 1) && inRange(m_iManualLockOption, kMaxCode) &&
            m_pAutomaticLockTimeList->size() <= XmlText::kMaxListEntries;
  for (const CLockTimeSection* section : *m_pAutomaticLockTimeList) {
    ok = ok && (section == nullptr || IsValidSection(*section));
  }
  if (!ok) {
    XmlFields::Reject("lock schedule value or section out of bounds");
    return LIBQELDATA_INVALID_ARGS;
  }
  return LIBQELDATA_SUCCESS;
}

}  // namespace LibQELData
