/*
 * Paints one shared background picture behind pages. Attach stores a heap-allocated shared_ptr on
 * the page under a data key, which GLib frees when the key is replaced or cleared or the page is
 * finalised. It also connects ExposeStatic once per page, recorded under a second key. On each
 * expose, ExposeStatic fetches the picture and asks ScaledTo for a copy at the page's allocation,
 * sized by Fill to cover the page and centred. It then draws only the exposed rectangle, clipped
 * to the page. The scaled copy is kept for the last size asked, so pages of one size share a
 * single scaling.
 */
#include "LumadeckBackground.h"

#include <algorithm>

namespace {

// Holds a new'd shared_ptr per page; DeleteShared, its destroy notify, drops that page's reference
// to the background.
const char* const kPageKey = "qel-page-background";
// Set once ExposeStatic is connected, so repeated Attach calls on one page never stack handlers.
const char* const kConnectedKey = "qel-page-background-painter";

void DeleteShared(gpointer data) {
  delete static_cast<std::shared_ptr<LumadeckBackground>*>(data);
}

}  // namespace

LumadeckBackground::LumadeckBackground(GdkPixbuf* picture)
    : m_pPicture(GDK_PIXBUF(g_object_ref(picture))) {}

LumadeckBackground::~LumadeckBackground() {
  if (m_pScaled) {
    g_object_unref(m_pScaled);
  }
  g_object_unref(m_pPicture);
}

void LumadeckBackground::Attach(const std::shared_ptr<LumadeckBackground>& background,
                                GtkWidget* page) {
  if (!page) {
    return;
  }
  // A page kept over a rebuild takes the new picture in place of the old one.
  const bool connected = g_object_get_data(G_OBJECT(page), kConnectedKey) != nullptr;
  if (!background) {
    if (connected) {
      // Clearing the key runs DeleteShared and releases the old picture; the handler stays
      // connected but finds no data and draws nothing.
      g_object_set_data(G_OBJECT(page), kPageKey, nullptr);
    }
    return;
  }
  // Setting the key again runs DeleteShared on the previous shared_ptr first, so each page holds
  // exactly one reference.
  g_object_set_data_full(G_OBJECT(page), kPageKey,
                         new std::shared_ptr<LumadeckBackground>(background), DeleteShared);
  if (!connected) {
    g_signal_connect(page, "expose-event", G_CALLBACK(ExposeStatic), nullptr);
    g_object_set_data(G_OBJECT(page), kConnectedKey, GINT_TO_POINTER(1));
  }
}

LumadeckBackground::Placement LumadeckBackground::Fill(int pictureWidth, int pictureHeight,
                                                       int width, int height) {
  // The larger ratio makes the picture cover both sides. Example: 800x600 on a 770x700 page gives
  // ratios 0.9625 and 1.1667, so scale 1.1667, width 933.3, x -81.7, y 0. std::max(1, ...) avoids
  // dividing by a zero size.
  const double scale = std::max(static_cast<double>(width) / std::max(1, pictureWidth),
                                static_cast<double>(height) / std::max(1, pictureHeight));
  return {scale, (width - pictureWidth * scale) / 2, (height - pictureHeight * scale) / 2};
}

GdkPixbuf* LumadeckBackground::ScaledTo(int width, int height) {
  // A page not yet allocated gets null, and the expose draws nothing.
  if (width <= 0 || height <= 0) {
    return nullptr;
  }
  if (m_pScaled && gdk_pixbuf_get_width(m_pScaled) == width &&
      gdk_pixbuf_get_height(m_pScaled) == height) {
    return m_pScaled;
  }
  if (m_pScaled) {
    g_object_unref(m_pScaled);
  }
  // A failed allocation leaves m_pScaled null, so the next expose tries again instead of reusing a
  // freed pixbuf.
  m_pScaled = gdk_pixbuf_new(GDK_COLORSPACE_RGB, gdk_pixbuf_get_has_alpha(m_pPicture), 8, width,
                             height);
  if (!m_pScaled) {
    return nullptr;
  }
  const Placement fill =
      Fill(gdk_pixbuf_get_width(m_pPicture), gdk_pixbuf_get_height(m_pPicture), width, height);
  // The negative offsets shift the source, so only the centred part covering 0..width and
  // 0..height is written; the rest is cut.
  gdk_pixbuf_scale(m_pPicture, m_pScaled, 0, 0, width, height, fill.x, fill.y, fill.scale,
                   fill.scale, GDK_INTERP_BILINEAR);
  return m_pScaled;
}

// Drawn before the page's own handler, which then draws the buttons over it.
gboolean LumadeckBackground::ExposeStatic(GtkWidget* page, GdkEventExpose* event, gpointer) {
  auto* shared = static_cast<std::shared_ptr<LumadeckBackground>*>(
      g_object_get_data(G_OBJECT(page), kPageKey));
  GdkWindow* window = gtk_widget_get_window(page);
  // Exposes of child windows are ignored, since their coordinates are not the page's.
  if (!shared || !*shared || !event || event->window != window) {
    return FALSE;
  }
  GtkAllocation allocation;
  gtk_widget_get_allocation(page, &allocation);
  GdkPixbuf* scaled = (*shared)->ScaledTo(allocation.width, allocation.height);
  if (!scaled) {
    return FALSE;
  }
  const GdkRectangle& area = event->area;
  // Clips the exposed area to the allocation, so drawing never reads past the scaled pixbuf.
  const int width = std::min(area.width, allocation.width - area.x);
  const int height = std::min(area.height, allocation.height - area.y);
  if (area.x < 0 || area.y < 0 || width <= 0 || height <= 0) {
    return FALSE;
  }
  // FALSE lets the page's own handler run afterwards.
  gdk_draw_pixbuf(window, nullptr, scaled, area.x, area.y, area.x, area.y, width, height,
                  GDK_RGB_DITHER_NORMAL, 0, 0);
  return FALSE;
}
