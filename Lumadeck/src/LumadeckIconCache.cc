/*
 * Keeps one decoded pixbuf per file path and hands out images built from them. Lookup loads a path
 * at most once and remembers a failed load as a null entry. NewImage falls back to the default
 * application icon, then to the stock missing-image icon. Clear drops the cache's references and
 * also runs at destruction.
 */
#include "LumadeckIconCache.h"

#include "LibQELData.h"
#include "LibQELDataCommon.h"
#include "QELTrace.h"

using LibQELData::CQELDataTools;
using LibQELData::CQELLog;

LumadeckIconCache::LumadeckIconCache() {
  QEL_TRACE();
}

LumadeckIconCache::~LumadeckIconCache() {
  QEL_TRACE();
  Clear();
}

GdkPixbuf* LumadeckIconCache::Lookup(const std::string& file) {
  QEL_TRACE();
  auto found = m_pixbufs.find(file);
  if (found != m_pixbufs.end()) {
    return found->second;
  }
  GdkPixbuf* pixbuf = nullptr;
  // An empty path, or one for which FileExist does not return 1, skips the load and is cached as
  // null.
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
  m_pixbufs.emplace(file, pixbuf);
  return pixbuf;
}

GtkWidget* LumadeckIconCache::NewImage(const std::string& file) {
  QEL_TRACE();
  GdkPixbuf* pixbuf = Lookup(file);
  if (!pixbuf) {
    pixbuf = Lookup(LibQELData::QEL_IMAGE_APP_DEFAULT_ICON);
  }
  if (!pixbuf) {
    return gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_DIALOG);
  }
  // The image takes its own reference to the pixbuf, so the cache's entry stays owned by the cache
  // until Clear.
  return gtk_image_new_from_pixbuf(pixbuf);
}

void LumadeckIconCache::Clear() {
  QEL_TRACE();
  for (auto& entry : m_pixbufs) {
    if (entry.second) {
      // Null entries stand for failed loads and hold no reference to release.
      g_object_unref(entry.second);
    }
  }
  m_pixbufs.clear();
}
