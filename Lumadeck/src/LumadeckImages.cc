#include "LumadeckImages.h"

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

GtkWidget* NewImage(Cache& cache, const std::string& file) {
  GdkPixbuf* pixbuf = Lookup(cache, file);
  if (!pixbuf) {
    pixbuf = Lookup(cache, LibQELData::QEL_IMAGE_APP_DEFAULT_ICON);
  }
  if (!pixbuf) {
    return gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_DIALOG);
  }
  return gtk_image_new_from_pixbuf(pixbuf);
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
