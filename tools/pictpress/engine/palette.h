// SPDX-License-Identifier: MIT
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

// Reduces a picture of 5-bit channels (0..31; higher values count as 31) to
// at most maxColours (1..256) colours chosen for it: the cell holding the most
// pixels is cut at the median of its widest channel until the cells are spent
// or each holds one colour; each pixel gets the index of its cell, whose
// colour is the rounded mean of the cell's pixels. A picture of at most
// maxColours distinct colours keeps them exactly.
PalettePicture MedianCut(const Picture& picture, int maxColours = 256);
