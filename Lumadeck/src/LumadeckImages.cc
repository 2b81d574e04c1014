/*
 * Free helpers that show a file through a Cache at a square size, falling back to the default
 * application icon and then to the stock missing-image icon. Picture chooses the pixbuf, and
 * NewImage and SetImage put it into a GtkImage.
 */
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
  GtkWidget* image = gtk_image_new();
  SetImage(cache, image, file, size);
  // The size request keeps the widget square at the icon size even when it shows the larger stock
  // icon.
  gtk_widget_set_size_request(image, size, size);
  return image;
}

void SetImage(Cache& cache, GtkWidget* image, const std::string& file, int size) {
  GdkPixbuf* pixbuf = Picture(cache, file, size);
  const GtkImageType shown = gtk_image_get_storage_type(GTK_IMAGE(image));
  // An image already showing this very pixbuf is left untouched, so a repeated build does not
  // reset it.
  if (pixbuf && (shown != GTK_IMAGE_PIXBUF || gtk_image_get_pixbuf(GTK_IMAGE(image)) != pixbuf)) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(image), pixbuf);
  } else if (!pixbuf && shown != GTK_IMAGE_STOCK) {
    gtk_image_set_from_stock(GTK_IMAGE(image), GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_DIALOG);
  }
}

void Clear(Cache& cache) { cache.Clear(); }

}  // namespace LumadeckImages
