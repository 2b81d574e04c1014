// Images of one build of the shell: each distinct file is decoded once, however many buttons
// show it, and a missing or undecodable file falls back to the default application icon.
//
// Plain functions rather than methods: they run once per button, thousands of times per build,
// and method trace lines there would flood the log. Main thread only (or with the GDK lock).
#pragma once

#include <map>
#include <string>

#include <gtk/gtk.h>

namespace LumadeckImages {

// File name to decoded image, or null for a file that is missing or cannot be decoded.
using Cache = std::map<std::string, GdkPixbuf*>;

// The decoded file (borrowed, valid until Clear), or null when missing or undecodable.
GdkPixbuf* Lookup(Cache& cache, const std::string& file);
// A new GtkImage showing file, or the default application icon when file is missing or cannot
// be decoded; GTK's missing-image picture when neither can.
GtkWidget* NewImage(Cache& cache, const std::string& file);
// Drops the cache's references; images already made keep theirs.
void Clear(Cache& cache);

}  // namespace LumadeckImages
