#pragma once

#include <list>
#include <string>

namespace LibQELData {

// One application: shown in a shell category and in the favorites.
class CApplicationInfo {
 public:
  const std::string& GetName() const { return m_strName; }
  void SetName(const std::string& v) { m_strName = v; }
  const std::string& GetPath() const { return m_strPath; }
  void SetPath(const std::string& v) { m_strPath = v; }
  const std::string& GetCustomIcon() const { return m_strCustomIcon; }
  void SetCustomIcon(const std::string& v) { m_strCustomIcon = v; }
  // 1: shown. The favorites file does not store it, so every loaded favorite has 0.
  int GetEnable() const { return m_iEnable; }
  void SetEnable(int v) { m_iEnable = v; }

 private:
  std::string m_strName;
  std::string m_strPath;
  std::string m_strCustomIcon;
  int m_iEnable = 0;
};

using ApplicationInfoList = std::list<CApplicationInfo*>;

// Deletes the entries and empties the list.
void DeleteApplicationInfoList(ApplicationInfoList& list);

}  // namespace LibQELData
