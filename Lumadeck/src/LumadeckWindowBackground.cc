// The pages' background: the image chosen in Looksmith, else the current theme's default.
// Rendered once per build and shared by every page.
#include "LumadeckWindow.h"

#include "LibQELDataCommon.h"
#include "QELTrace.h"

using namespace LibQELData;

GdkPixmap* LumadeckWindow::LoadRightSidesGround() {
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

  GdkPixbuf* image = LumadeckImages::Lookup(m_iconCache, imagePath);
  if (!image) {
    image = LumadeckImages::Lookup(m_iconCache, defaultImage);
  }
  if (!image) {
    return nullptr;
  }
  GdkPixmap* pixmap = nullptr;
  GdkColormap* colormap = gdk_screen_get_system_colormap(gdk_screen_get_default());
  gdk_pixbuf_render_pixmap_and_mask_for_colormap(image, colormap, &pixmap, nullptr, 0);
  return pixmap;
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
  if (!m_pBackground) {
    return;
  }
  GtkStyle* style = gtk_style_copy(gtk_widget_get_style(widget));
  for (int state = GTK_STATE_NORMAL; state <= GTK_STATE_INSENSITIVE; ++state) {
    if (style->bg_pixmap[state]) {
      g_object_unref(style->bg_pixmap[state]);
    }
    style->bg_pixmap[state] = GDK_PIXMAP(g_object_ref(m_pBackground));
  }
  gtk_widget_set_style(widget, style);
  g_object_unref(style);
}
