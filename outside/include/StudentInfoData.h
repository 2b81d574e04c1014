// The student's ID and name (StudentInfo.xml).
#pragma once

#include <string>

#include "QELDataProvider.h"

namespace LibQELData {

class CStudentInfoData : public CQELDataProvider {
 public:
  const std::string& GetStudentID() const { return m_strStudentID; }
  void SetStudentID(const std::string& v) { m_strStudentID = v; }
  const std::string& GetStudentName() const { return m_strStudentName; }
  void SetStudentName(const std::string& v) { m_strStudentName = v; }
  void Clear() override;

  // Both the ID and the name hold more than blanks. The one rule for "the student information
  // is there", used by the shell (ask for it) and the daemon (anyone may still set it).
  bool IsComplete() const;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  std::string m_strStudentID;
  std::string m_strStudentName;
};

}  // namespace LibQELData
