// PNG files of any size for tests, written without holding the picture in memory: one-bit
// greyscale rows of one value, so that even a 12000x12000 picture is a few kilobytes on disk
// (and hundreds of megabytes once a careless reader decodes it).
#pragma once

#include <string>

namespace QelTest {

// Writes a width x height picture, black or white. False when it could not be written.
bool WritePlainPng(const std::string& path, int width, int height, bool white);

}  // namespace QelTest
