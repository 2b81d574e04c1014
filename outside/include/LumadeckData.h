// The shell's categories and their applications (Lumadeck.xml).
#pragma once

#include <list>
#include <string>

#include "ApplicationInfo.h"
#include "QELDataProvider.h"

namespace LibQELData {

class CCategory {
 public:
  CCategory();
  CCategory(const CCategory&) = delete;
  CCategory& operator=(const CCategory&) = delete;
  ~CCategory();

  const std::string& GetName() const { return m_strName; }
  void SetName(const std::string& v) { m_strName = v; }
  const std::string& GetCategoryIcon() const { return m_strCategoryIcon; }
  void SetCategoryIcon(const std::string& v) { m_strCategoryIcon = v; }
  // The category's own list; it owns its entries.
  ApplicationInfoList* GetPApplicationInfoList() { return m_pApplicationInfoList; }
  // Takes over the list (and its entries); the previous list and entries are deleted.
  void SetPApplicationInfoList(ApplicationInfoList* list);

 private:
  std::string m_strName;
  std::string m_strCategoryIcon;
  ApplicationInfoList* m_pApplicationInfoList;
};

using CategoryList = std::list<CCategory*>;

class CLumadeckData : public CQELDataProvider {
 public:
  CLumadeckData();
  ~CLumadeckData() override;

  // The object's own list; it owns its entries.
  CategoryList* GetPCategoryInfoList() { return m_pCategoryInfoList; }
  void Clear() override;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  CategoryList* m_pCategoryInfoList;
};

}  // namespace LibQELData
