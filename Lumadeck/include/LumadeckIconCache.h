// Images of one build of the shell: each distinct file is decoded once, however many buttons
// show it, and a missing or undecodable file falls back to the default application icon.
//
// Main thread only (or with the GDK lock held).
#pragma once

#include <map>
#include <string>

#include <gtk/gtk.h>

class LumadeckIconCache {
 public:
  LumadeckIconCache();
  ~LumadeckIconCache();
  LumadeckIconCache(const LumadeckIconCache&) = delete;
  LumadeckIconCache& operator=(const LumadeckIconCache&) = delete;

  // A new GtkImage showing file, or the default icon when file is missing or cannot be
  // decoded; GTK's missing-image picture when neither can.
  GtkWidget* NewImage(const std::string& file);
  // The decoded file (borrowed, valid until Clear), or null when missing or undecodable.
  GdkPixbuf* Lookup(const std::string& file);
  // Drops the cache's references; images already made keep theirs.
  void Clear();

 private:
  std::map<std::string, GdkPixbuf*> m_pixbufs;
};
