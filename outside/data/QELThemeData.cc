// <QELTheme><ImagePath>…</ImagePath><FontName>…</FontName><FontSize>10</FontSize>
//   <ThemeList><Theme ThemeName="Blue" IsCurrentTheme="1"/>…</ThemeList></QELTheme>
#include "QELThemeData.h"

#include <memory>

#include "LibQELDataCommon.h"
#include "XmlFields.h"
#include "XmlText.h"

namespace LibQELData {
// The list is allocated once here and deleted only in the destructor. Clear empties it but never
// replaces it.
CQELThemeData::CQELThemeData() : m_pThemeList(new ThemeList) {}

CQELThemeData::~CQELThemeData() {
  // Clear has to run before the delete, because the list holds raw owning CTheme pointers that
  // deleting the list alone would leak.
  Clear();
  delete m_pThemeList;
}

void CQELThemeData::Clear() {
  m_strFontName.clear();
  m_iFontSize = 0;
  m_strImagePath.clear();
  // The list itself stays: callers keep its address across loads.
  for (CTheme* theme : *m_pThemeList) {
    delete theme;
  }
  m_pThemeList->clear();
}

const char* CQELThemeData::RootName() const {
  return "QELTheme";
}

// Fields are read in order, and the first refusal returns LIBQELDATA_INVALID_ARGS with earlier
// fields already overwritten. Themes are appended, not substituted, so a caller that wants a fresh
// list calls Clear first. A missing ThemeList leaves the list untouched.
int CQELThemeData::ReadXml(_xmlNode* root) {
  if (!XmlFields::ReadText(root, "ImagePath", m_strImagePath) ||
      !XmlFields::ReadText(root, "FontName", m_strFontName) ||
      !XmlFields::ReadInt(root, "FontSize", QEL_FONT_SIZE_MIN, QEL_FONT_SIZE_MAX, m_iFontSize)) {
    return LIBQELDATA_INVALID_ARGS;
  }
  xmlNode* list = XmlFields::FindChild(root, "ThemeList");
  if (list == nullptr) {
    return LIBQELDATA_SUCCESS;
  }
  bool ok = XmlFields::ForEachChild(list, "Theme", [this](xmlNode* node) {
    std::string name;
    // ThemeName is required and IsCurrentTheme is optional, with bounds 0 and 1. A bad entry ends
    // the walk with failure, but the themes appended before it stay in the list.
    int current = 0;
    if (!XmlFields::ReadAttrText(node, "ThemeName", true, name) ||
        !XmlFields::ReadAttrInt(node, "IsCurrentTheme", false, 0, 1, current)) {
      return false;
    }
    auto theme = std::make_unique<CTheme>();
    theme->SetThemeName(name);
    theme->SetIsCurrentTheme(current);
    // release hands ownership to the list, whose entries Clear deletes.
    m_pThemeList->push_back(theme.release());
    return true;
  });
  return ok ? LIBQELDATA_SUCCESS : LIBQELDATA_INVALID_ARGS;
}

void CQELThemeData::WriteXml(_xmlNode* root) const {
  XmlFields::AddText(root, "ImagePath", m_strImagePath);
  XmlFields::AddText(root, "FontName", m_strFontName);
  XmlFields::AddInt(root, "FontSize", m_iFontSize);
  // ThemeList is written even when it is empty; null entries are skipped.
  xmlNode* list = XmlFields::AddElement(root, "ThemeList");
  for (const CTheme* theme : *m_pThemeList) {
    if (theme == nullptr) {
      continue;
    }
    xmlNode* node = XmlFields::AddElement(list, "Theme");
    XmlFields::SetAttrText(node, "ThemeName", theme->GetThemeName());
    XmlFields::SetAttrInt(node, "IsCurrentTheme", theme->GetIsCurrentTheme());
  }
}

// Only the first failing check calls Reject. The per-theme loop tests ok first, so once anything
// has failed no further theme is checked or reported.
int CQELThemeData::CheckContent() const {
  bool ok = XmlFields::IsStorableText(m_strImagePath) && XmlFields::IsStorableText(m_strFontName);
  if (!ok) {
    XmlFields::Reject("theme image path or font name too long or with control characters");
  } else if (m_iFontSize < QEL_FONT_SIZE_MIN || m_iFontSize > QEL_FONT_SIZE_MAX) {
    ok = XmlFields::Reject("font size " + std::to_string(m_iFontSize));
  } else if (m_pThemeList->size() > XmlText::kMaxListEntries) {
    ok = XmlFields::Reject("too many themes");
  }
  // Null entries pass, as WriteXml skips them.
  for (const CTheme* theme : *m_pThemeList) {
    if (ok && theme != nullptr &&
        (!XmlFields::IsStorableText(theme->GetThemeName()) ||
         (theme->GetIsCurrentTheme() != 0 && theme->GetIsCurrentTheme() != 1))) {
      ok = XmlFields::Reject("theme name or current flag out of bounds");
    }
  }
  return ok ? LIBQELDATA_SUCCESS : LIBQELDATA_INVALID_ARGS;
}

}  // namespace LibQELData
