// <StudentInfo><StudentID>…</StudentID><StudentName>…</StudentName></StudentInfo>
#include "StudentInfoData.h"

#include "LibQELDataCommon.h"
#include "XmlFields.h"

namespace LibQELData {

void CStudentInfoData::Clear() {
  m_strStudentID.clear();
  m_strStudentName.clear();
}

// Each field needs a character other than a space. "" and "   " are incomplete, while a tab still
// counts as content.
bool CStudentInfoData::IsComplete() const {
  // Blanks (0x20) around a value are not a value, as the programs trim typed text.
  return m_strStudentID.find_first_not_of(' ') != std::string::npos &&
         m_strStudentName.find_first_not_of(' ') != std::string::npos;
}

const char* CStudentInfoData::RootName() const {
  return "StudentInfo";
}

// Stops at the first field ReadText refuses. StudentName is then not read, and StudentID may
// already have been overwritten.
int CStudentInfoData::ReadXml(_xmlNode* root) {
  if (!XmlFields::ReadText(root, "StudentID", m_strStudentID) ||
      !XmlFields::ReadText(root, "StudentName", m_strStudentName)) {
    return LIBQELDATA_INVALID_ARGS;
  }
  return LIBQELDATA_SUCCESS;
}

void CStudentInfoData::WriteXml(_xmlNode* root) const {
  XmlFields::AddText(root, "StudentID", m_strStudentID);
  XmlFields::AddText(root, "StudentName", m_strStudentName);
}

// Only storability is checked here. CheckContent does not call IsComplete, so deciding whether the
// record is complete is left to callers.
int CStudentInfoData::CheckContent() const {
  if (!XmlFields::IsStorableText(m_strStudentID) || !XmlFields::IsStorableText(m_strStudentName)) {
    XmlFields::Reject("student ID or name too long or with control characters");
    return LIBQELDATA_INVALID_ARGS;
  }
  return LIBQELDATA_SUCCESS;
}

}  // namespace LibQELData
