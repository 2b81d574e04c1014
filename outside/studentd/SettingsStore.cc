#include "SettingsStore.h"

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"
#include "SettingsFile.h"

namespace StudentDaemon {

namespace P = QELStudentProtocol;
using namespace LibQELData;

namespace {

void LogRejected(const std::string& fileName, const std::string& why) {
  CQELLog::WriteLine("qel-studentd: " + fileName + " not stored: " + why, QEL_LOG_FAILURE, "",
                     false);
}

bool IsValidField(const std::string& text) {
  std::string message;
  return CQELDataTools::IsInputValid(text, message) == 0;
}

// What a text of each kind may weigh before it is parsed at all.
template <typename Data>
gsize MaxBytes() {
  return P::MAX_XML_BYTES;
}

// Two short fields; anything larger is not a student record.
template <>
gsize MaxBytes<CStudentInfoData>() {
  return 16 * 1024;
}

// Any user may send these: bounded well below the guarded files.
template <>
gsize MaxBytes<CFavoriteData>() {
  return P::MAX_FAVORITE_BYTES;
}

template <>
gsize MaxBytes<CQELThemeData>() {
  return P::MAX_THEME_BYTES;
}

}  // namespace

SettingsStore::SettingsStore(const std::string& configDir) : m_strConfigDir(configDir) {
  QEL_TRACE();
}

// The data library's parser checks structure and bounds; these add what only the daemon cares
// about.
template <typename Data>
bool SettingsStore::IsAcceptable(Data&) {
  return true;
}

template <>
bool SettingsStore::IsAcceptable(CStudentInfoData& data) {
  // The same rules as the programs' input check: no markup, no control characters, bounded.
  return IsValidField(data.GetStudentID()) && IsValidField(data.GetStudentName());
}

template <typename Data>
int SettingsStore::ParseAndStore(const std::string& xml, const std::string& fileName) {
  QEL_TRACE();
  if (xml.size() > MaxBytes<Data>()) {
    LogRejected(fileName, "the text is too long");
    return P::RESULT_INVALID;
  }
  Data data;
  if (data.LoadFromString(xml) != LIBQELDATA_SUCCESS) {
    LogRejected(fileName, "the text is not a valid document");
    return P::RESULT_INVALID;
  }
  if (!IsAcceptable(data)) {
    LogRejected(fileName, "a value is not acceptable");
    return P::RESULT_INVALID;
  }
  // Written here, never through Save2File, which may hand a save back to the daemon.
  std::string text;
  std::string error;
  if (data.Save2String(text) != LIBQELDATA_SUCCESS) {
    LogRejected(fileName, "the content is out of bounds");
    return P::RESULT_INVALID;
  }
  const int written = SettingsFile::WriteAtomically(m_strConfigDir + fileName, text, error);
  if (written != LIBQELDATA_SUCCESS) {
    LogRejected(fileName, "the file cannot be written: " + error);
    return P::RESULT_STORE_FAILED;
  }
  if (!error.empty()) {
    LogRejected(fileName, "stored, but " + error);
  }
  CQELLog::WriteLine("qel-studentd: stored " + m_strConfigDir + fileName + " (" +
                         std::to_string(text.size()) + " bytes)",
                     QEL_LOG_INFO, "", false);
  return P::RESULT_OK;
}

int SettingsStore::SaveStudentInfo(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CStudentInfoData>(xml, STUDENT_INFO);
}

int SettingsStore::SaveTabNavPolicy(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CLumadeckData>(xml, LUMADECK);
}

int SettingsStore::SaveSchedule(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CLockScheduleData>(xml, LOCK_SCHEDULE);
}

int SettingsStore::SaveSystemSetting(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CQELSystemSettingData>(xml, QEL_SYSTEM_SETTING);
}

int SettingsStore::SaveFavorite(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CFavoriteData>(xml, FAVORITE);
}

int SettingsStore::SaveTheme(const std::string& xml) {
  QEL_TRACE();
  return ParseAndStore<CQELThemeData>(xml, QEL_THEME);
}

int SettingsStore::RemoveStaleTemporaries() const {
  QEL_TRACE();
  int removed = 0;
  for (const std::string& own :
       {LUMADECK, LOCK_SCHEDULE, STUDENT_INFO, QEL_SYSTEM_SETTING, FAVORITE, QEL_THEME}) {
    removed += SettingsFile::RemoveStaleTemporaries(m_strConfigDir, own, 0);
  }
  if (removed > 0) {
    CQELLog::WriteLine("qel-studentd: removed " + std::to_string(removed) +
                           " temporary files of interrupted saves from " + m_strConfigDir,
                       QEL_LOG_FAILURE, "", false);
  }
  return removed;
}

bool SettingsStore::IsStudentInfoComplete() const {
  QEL_TRACE();
  CStudentInfoData info;
  if (info.LoadFromFile(m_strConfigDir + STUDENT_INFO) != LIBQELDATA_SUCCESS) {
    return false;
  }
  return info.IsComplete();
}

bool SettingsStore::IsLockedNow() const {
  QEL_TRACE();
  CLockScheduleData schedule;
  schedule.LoadFromFile(m_strConfigDir + LOCK_SCHEDULE);  // an unreadable file reads as empty
  return schedule.Islocked();
}

}  // namespace StudentDaemon
