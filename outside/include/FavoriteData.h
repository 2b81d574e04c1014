// The student's favorite applications (Favorite.xml), in display order.
#pragma once

#include "ApplicationInfo.h"
#include "QELDataProvider.h"

namespace LibQELData {

class CFavoriteData : public CQELDataProvider {
 public:
  CFavoriteData();
  ~CFavoriteData() override;

  // The object's own list; it owns its entries. Loaded entries have Enable 0.
  ApplicationInfoList* GetPApplicationInfoList() { return m_pApplicationInfoList; }
  // Takes over the list (and its entries); the previous list and entries are deleted.
  void SetPApplicationInfoList(ApplicationInfoList* list);
  void Clear() override;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  ApplicationInfoList* m_pApplicationInfoList;
};

}  // namespace LibQELData
