// Marks a text for the catalogue where it is written (tables, helpers' arguments); it is
// translated with gettext where it is shown.
#pragma once

#define N_(text) text
