#include "LumadeckImages.h"

#include "LibQELDataCommon.h"

namespace LumadeckImages {

GdkPixbuf* Picture(Cache& cache, const std::string& file, int size) {
  GdkPixbuf* pixbuf = cache.Get(file, size, size, QELPicture::kIconLimits);
  if (!pixbuf) {
    pixbuf = cache.Get(LibQELData::QEL_IMAGE_APP_DEFAULT_ICON, size, size,
                       QELPicture::kIconLimits);
  }
  return pixbuf;
}

GtkWidget* NewImage(Cache& cache, const std::string& file, int size) {
  GdkPixbuf* pixbuf = Picture(cache, file, size);
  GtkWidget* image = pixbuf ? gtk_image_new_from_pixbuf(pixbuf)
                            : gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE,
                                                       GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_size_request(image, size, size);
  return image;
}

void Clear(Cache& cache) { cache.Clear(); }

}  // namespace LumadeckImages
