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
