#pragma once
// Median-cut colour reduction without dithering, for the palette thumbnails.
#include <array>
#include <cstdint>
#include <vector>

#include "common/picture.h"

struct PalettePicture {
  std::vector<std::array<uint8_t, 3>> colours;  // red, green, blue
  std::vector<uint8_t> indices;                 // one per pixel, rows from the top
};

// Reduces the picture to at most maxColours (1..256) colours chosen for it:
// the colour space of its pixels is cut at the median of the widest channel
// until the cells are spent or single-coloured; each pixel gets the index of
// its cell, whose colour is the mean of the cell's pixels. Channel values
// stay within the range of the input.
PalettePicture MedianCut(const Picture& picture, int maxColours = 256);
