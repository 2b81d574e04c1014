// The pages' background picture, scaled to each page: its shape kept, filling the page, centred
// (the parts beyond the page's edges are cut), never tiled. Shared by every page of a build;
// each page holds a reference, so the picture lives as long as the last page that shows it.
// Main thread only (or with the GDK lock).
#pragma once

#include <memory>

#include <gtk/gtk.h>

class LumadeckBackground {
 public:
  // Takes its own reference to picture.
  explicit LumadeckBackground(GdkPixbuf* picture);
  ~LumadeckBackground();
  LumadeckBackground(const LumadeckBackground&) = delete;
  LumadeckBackground& operator=(const LumadeckBackground&) = delete;

  // Paints the picture behind page's children (page has a window of its own). On a page already
  // painted it replaces the picture; null leaves the page unpainted.
  static void Attach(const std::shared_ptr<LumadeckBackground>& background, GtkWidget* page);

  // The picture as decoded (borrowed).
  GdkPixbuf* Picture() const { return m_pPicture; }

  // The picture scaled to fill width x height exactly (borrowed; kept for the last size asked).
  GdkPixbuf* ScaledTo(int width, int height);

  // How a picture of pictureWidth x pictureHeight fills the page: the scale, and where its
  // top-left corner lands (zero or negative: the cut parts).
  struct Placement {
    double scale;
    double x;
    double y;
  };
  static Placement Fill(int pictureWidth, int pictureHeight, int width, int height);

 private:
  static gboolean ExposeStatic(GtkWidget* page, GdkEventExpose* event, gpointer data);

  GdkPixbuf* m_pPicture;
  GdkPixbuf* m_pScaled = nullptr;
};
