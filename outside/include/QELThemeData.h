// The shell's look (QELTheme.xml): background image, font and the list of themes.
#pragma once

#include <list>
#include <string>

#include "QELDataProvider.h"

namespace LibQELData {

// The font sizes the theme settings store, in points; 0 stands for "not set".
constexpr int QEL_FONT_SIZE_MIN = 0;
constexpr int QEL_FONT_SIZE_MAX = 1000;

class CTheme {
 public:
  const std::string& GetThemeName() const { return m_strThemeName; }
  void SetThemeName(const std::string& v) { m_strThemeName = v; }
  // 1: the current theme.
  int GetIsCurrentTheme() const { return m_iIsCurrentTheme; }
  void SetIsCurrentTheme(int v) { m_iIsCurrentTheme = v; }

 private:
  std::string m_strThemeName;
  int m_iIsCurrentTheme = 0;
};

using ThemeList = std::list<CTheme*>;

class CQELThemeData : public CQELDataProvider {
 public:
  CQELThemeData();
  ~CQELThemeData() override;

  const std::string& GetFontName() const { return m_strFontName; }
  void SetFontName(const std::string& v) { m_strFontName = v; }
  int GetFontSize() const { return m_iFontSize; }
  void SetFontSize(int v) { m_iFontSize = v; }
  const std::string& GetImagePath() const { return m_strImagePath; }
  void SetImagePath(const std::string& v) { m_strImagePath = v; }
  // The object's own list; it owns its entries.
  ThemeList* GetPThemeList() { return m_pThemeList; }

  void Clear() override;

 protected:
  const char* RootName() const override;
  int ReadXml(_xmlNode* root) override;
  void WriteXml(_xmlNode* root) const override;

 private:
  int CheckContent() const override;
  std::string m_strFontName;
  int m_iFontSize = 0;
  std::string m_strImagePath;
  ThemeList* m_pThemeList;
};

}  // namespace LibQELData
