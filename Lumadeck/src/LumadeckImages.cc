#include "LumadeckImages.h"

#include <algorithm>

#include "LibQELData.h"
#include "LibQELDataCommon.h"

using LibQELData::CQELDataTools;
using LibQELData::CQELLog;

namespace LumadeckImages {

GdkPixbuf* Lookup(Cache& cache, const std::string& file) {
  auto found = cache.find(file);
  if (found != cache.end()) {
    return found->second;
  }
  GdkPixbuf* pixbuf = nullptr;
  if (!file.empty() && CQELDataTools::FileExist(file) == 1) {
    GError* error = nullptr;
    pixbuf = gdk_pixbuf_new_from_file(file.c_str(), &error);
    if (!pixbuf) {
      CQELLog::WriteLine("Cannot load image " + file + ": " + (error ? error->message : ""),
                         LibQELData::QEL_LOG_FAILURE, "", false);
      g_clear_error(&error);
    }
  }
  // A failure is remembered too, so a missing file costs one test per build.
  cache.emplace(file, pixbuf);
  return pixbuf;
}

namespace {

// The decoded file fitted into size x size, cached under its file and size.
GdkPixbuf* LookupSized(Cache& cache, const std::string& file, int size) {
  const std::string key = file + "\n" + std::to_string(size);
  auto found = cache.find(key);
  if (found != cache.end()) {
    return found->second;
  }
  GdkPixbuf* sized = nullptr;
  if (GdkPixbuf* original = Lookup(cache, file)) {
    const int width = gdk_pixbuf_get_width(original);
    const int height = gdk_pixbuf_get_height(original);
    if (width == size && height == size) {
      sized = GDK_PIXBUF(g_object_ref(original));
    } else {
      const double scale = static_cast<double>(size) / std::max(width, height);
      sized = gdk_pixbuf_scale_simple(original, std::max(1, static_cast<int>(width * scale + 0.5)),
                                      std::max(1, static_cast<int>(height * scale + 0.5)),
                                      GDK_INTERP_BILINEAR);
    }
  }
  cache.emplace(key, sized);
  return sized;
}

}  // namespace

GtkWidget* NewImage(Cache& cache, const std::string& file, int size) {
  GdkPixbuf* pixbuf = LookupSized(cache, file, size);
  if (!pixbuf) {
    pixbuf = LookupSized(cache, LibQELData::QEL_IMAGE_APP_DEFAULT_ICON, size);
  }
  GtkWidget* image = pixbuf ? gtk_image_new_from_pixbuf(pixbuf)
                            : gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE,
                                                       GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_size_request(image, size, size);
  return image;
}

void Clear(Cache& cache) {
  for (auto& entry : cache) {
    if (entry.second) {
      g_object_unref(entry.second);
    }
  }
  cache.clear();
}

}  // namespace LumadeckImages
