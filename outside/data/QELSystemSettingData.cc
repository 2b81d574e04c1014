// <QELSystemSetting><USBStorageenabled>1</USBStorageenabled></QELSystemSetting>
#include "QELSystemSettingData.h"

#include "LibQELDataCommon.h"
#include "XmlFields.h"

namespace LibQELData {

// Resets to 0, a value that both ReadXml's lower bound and CheckContent accept.
void CQELSystemSettingData::Clear() {
  m_iUSBStorageenabled = 0;
}

const char* CQELSystemSettingData::RootName() const {
  return "QELSystemSetting";
}

// The element is read with bounds 0 and 1, and any refusal by ReadInt is reported as
// LIBQELDATA_INVALID_ARGS.
int CQELSystemSettingData::ReadXml(_xmlNode* root) {
  return XmlFields::ReadInt(root, "USBStorageenabled", 0, 1, m_iUSBStorageenabled)
             ? LIBQELDATA_SUCCESS
             : LIBQELDATA_INVALID_ARGS;
}

void CQELSystemSettingData::WriteXml(_xmlNode* root) const {
  XmlFields::AddInt(root, "USBStorageenabled", m_iUSBStorageenabled);
}

// Checks the value held in memory, whatever set it. For example, 2 is passed to Reject as
// "USBStorageenabled 2" and fails.
int CQELSystemSettingData::CheckContent() const {
  if (m_iUSBStorageenabled != 0 && m_iUSBStorageenabled != 1) {
    XmlFields::Reject("USBStorageenabled " + std::to_string(m_iUSBStorageenabled));
    return LIBQELDATA_INVALID_ARGS;
  }
  return LIBQELDATA_SUCCESS;
}

}  // namespace LibQELData
