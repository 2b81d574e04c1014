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

// Every image of a kind is shown at one size, so the labels beside and below them line up.
const int kTabIconSize = 32;
const int kApplicationIconSize = 48;

// File name (and size) to decoded image, or null for a file that is missing or undecodable.
using Cache = std::map<std::string, GdkPixbuf*>;

// The decoded file (borrowed, valid until Clear), or null when missing or undecodable.
GdkPixbuf* Lookup(Cache& cache, const std::string& file);
// A new GtkImage showing file scaled to fit size x size (its shape kept), or the default
// application icon when file is missing or cannot be decoded; GTK's missing-image picture when
// neither can. The image takes size x size in any case.
GtkWidget* NewImage(Cache& cache, const std::string& file, int size);
// Drops the cache's references; images already made keep theirs.
void Clear(Cache& cache);

}  // namespace LumadeckImages
