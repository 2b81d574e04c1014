// The pages' background: the image chosen in Looksmith, else the current theme's default,
// scaled to each page (LumadeckBackground). Decoded once per build, at most at twice the
// screen's size, and shared by every page.
#include "LumadeckWindow.h"

#include "LibQELDataCommon.h"
#include "QELTrace.h"

using namespace LibQELData;

std::shared_ptr<LumadeckBackground> LumadeckWindow::LoadRightSidesGround() {
  QEL_TRACE();
  std::string imagePath;
  if (m_pThemeData->LoadFromFile(CONFIG_FILE_DIR + QEL_THEME) == 0) {
    imagePath = m_pThemeData->GetImagePath();
  }
  m_pThemeList = m_pThemeData->GetPThemeList();
  std::string themeName;
  if (m_pThemeList) {
    for (CTheme* theme : *m_pThemeList) {
      if (theme && theme->GetIsCurrentTheme() == 1) {
        themeName = theme->GetThemeName();
      }
    }
  }
  const std::string defaultImage =
      QEL_RESOURCE_THEME_PATH + themeName + "/" + LUMADECK_DEFAULT_RIGHTSIDES_GROUND;

  // Twice the screen leaves room for a page of another shape than the screen's.
  const int width = 2 * gdk_screen_get_width(gdk_screen_get_default());
  const int height = 2 * gdk_screen_get_height(gdk_screen_get_default());
  GdkPixbuf* image = m_iconCache.Get(imagePath, width, height, QELPicture::kBackgroundLimits);
  if (!image) {
    image = m_iconCache.Get(defaultImage, width, height, QELPicture::kBackgroundLimits);
  }
  return image ? std::make_shared<LumadeckBackground>(image) : nullptr;
}

// Read again at every build; a picture of the same content is the same picture, so the pages
// kept over a rebuild are painted again only when it changed.
void LumadeckWindow::RefreshBackground() {
  QEL_TRACE();
  std::shared_ptr<LumadeckBackground> fresh = LoadRightSidesGround();
  GdkPixbuf* before = m_pBackground ? m_pBackground->Picture() : nullptr;
  GdkPixbuf* now = fresh ? fresh->Picture() : nullptr;
  m_bBackgroundChanged = before != now;
  if (m_bBackgroundChanged) {
    m_pBackground = fresh;
  }
  m_bBackgroundLoaded = true;
}

void LumadeckWindow::SetRightSidesGround(GtkWidget* widget) {
  QEL_TRACE();
  if (!widget) {
    return;
  }
  if (!m_bBackgroundLoaded) {
    m_pBackground = LoadRightSidesGround();
    m_bBackgroundLoaded = true;
  }
  LumadeckBackground::Attach(m_pBackground, widget);
}
