// <Favorite><Application Name="…" Path="…" CustomIcon="…"/>…</Favorite>
// The enable flag is not stored: the shell marks a favorite as taken by enabling it while it
// builds the Favorites page, so every loaded favorite must start at 0.
#include "FavoriteData.h"

#include "ApplicationXml.h"
#include "LibQELDataCommon.h"

namespace LibQELData {

CFavoriteData::CFavoriteData() : m_pApplicationInfoList(new ApplicationInfoList) {}

CFavoriteData::~CFavoriteData() {
  DeleteApplicationInfoList(*m_pApplicationInfoList);
  delete m_pApplicationInfoList;
}

void CFavoriteData::SetPApplicationInfoList(ApplicationInfoList* list) {
  ApplicationXml::ReplaceList(m_pApplicationInfoList, list);
}

void CFavoriteData::Clear() {
  // The list itself stays: callers keep its address across loads.
  DeleteApplicationInfoList(*m_pApplicationInfoList);
}

const char* CFavoriteData::RootName() const {
  return "Favorite";
}

int CFavoriteData::ReadXml(_xmlNode* root) {
  return ApplicationXml::ReadList(root, ApplicationXml::EnableField::NotStored,
                                  *m_pApplicationInfoList)
             ? LIBQELDATA_SUCCESS
             : LIBQELDATA_INVALID_ARGS;
}

void CFavoriteData::WriteXml(_xmlNode* root) const {
  ApplicationXml::WriteList(root, ApplicationXml::EnableField::NotStored, *m_pApplicationInfoList);
}

int CFavoriteData::CheckContent() const {
  return ApplicationXml::IsListStorable(ApplicationXml::EnableField::NotStored,
                                        *m_pApplicationInfoList)
             ? LIBQELDATA_SUCCESS
             : LIBQELDATA_INVALID_ARGS;
}

}  // namespace LibQELData
