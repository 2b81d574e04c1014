// Machine settings that the daemon enforces (QELSystemSetting.xml).
#pragma once

#include "QELDataProvider.h"

namespace LibQELData {

class CQELSystemSettingData : public CQELDataProvider {
 public:
  // 1: USB storage devices may be used.
  int GetUSBStorageenabled() const { return m_iUSBStorageenabled; }
  void SetUSBStorageenabled(int v) { m_iUSBStorageenabled = v; }
  void Clear() override;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  int m_iUSBStorageenabled = 0;
};

}  // namespace LibQELData
