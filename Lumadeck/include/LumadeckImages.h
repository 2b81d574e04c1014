// Images of one build of the shell. Every picture comes from settings a student can change, so
// each is read and decoded through QELPicture (regular files only, bounded, decoded at the size
// shown, cached by content); a refused, missing or undecodable file falls back to the default
// application icon.
//
// Plain functions rather than methods: they run once per button, thousands of times per build,
// and method trace lines there would flood the log. Main thread only (or with the GDK lock).
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "QELPicture.h"

namespace LumadeckImages {

// Every image of a kind is shown at one size, so the labels beside and below them line up.
const int kTabIconSize = 32;
const int kApplicationIconSize = 48;

using Cache = QELPicture::Cache;

// A new GtkImage showing file scaled to fit size x size (its shape kept), or the default
// application icon when file is missing, refused or cannot be decoded; GTK's missing-image
// picture when neither can. The image takes size x size in any case.
GtkWidget* NewImage(Cache& cache, const std::string& file, int size);
// An image of NewImage made to show file instead; untouched when it shows that picture already.
void SetImage(Cache& cache, GtkWidget* image, const std::string& file, int size);
// The picture NewImage shows for file (borrowed from the cache), or null for GTK's
// missing-image picture. Within one round of the cache, one content gives one picture.
GdkPixbuf* Picture(Cache& cache, const std::string& file, int size);
// Drops the cache's references; images already made keep theirs.
void Clear(Cache& cache);

}  // namespace LumadeckImages
