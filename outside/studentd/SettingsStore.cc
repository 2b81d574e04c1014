#include "SettingsStore.h"

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELStudentProtocol.h"
#include "QELTrace.h"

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

// Blanks around a value do not make it a value: an ID of blanks only is still missing.
bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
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
  if (xml.size() > P::MAX_XML_BYTES) {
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
  if (data.Save2File(m_strConfigDir + fileName) != LIBQELDATA_SUCCESS) {
    LogRejected(fileName, "the file cannot be written");
    return P::RESULT_STORE_FAILED;
  }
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

bool SettingsStore::IsStudentInfoComplete() const {
  QEL_TRACE();
  CStudentInfoData info;
  if (info.LoadFromFile(m_strConfigDir + STUDENT_INFO) != LIBQELDATA_SUCCESS) return false;
  return !IsBlank(info.GetStudentID()) && !IsBlank(info.GetStudentName());
}

bool SettingsStore::IsLockedNow() const {
  QEL_TRACE();
  CLockScheduleData schedule;
  schedule.LoadFromFile(m_strConfigDir + LOCK_SCHEDULE);  // an unreadable file reads as empty
  return schedule.Islocked();
}

}  // namespace StudentDaemon
