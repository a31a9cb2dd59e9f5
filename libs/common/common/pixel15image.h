// SPDX-License-Identifier: MIT
#pragma once
// A picture as the console holds it: 16-bit pixels (common/pixel15.h), rows
// from the top. What the readers of the console's files give back, and what
// a viewer widens to 8 bits to show on the PC.
#include <cstdint>
#include <vector>

struct Pixel15Image {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // width * height, row-major
  // The format has transparent pixels: a 16-bit 0 is one (the thumbnail
  // cache). Elsewhere every pixel shows, whatever its bit 15.
  bool zeroIsTransparent = false;

  Pixel15Image() = default;
  Pixel15Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
  bool isNull() const { return width <= 0 || height <= 0; }
  uint16_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  bool transparentAt(int x, int y) const { return zeroIsTransparent && at(x, y) == 0; }
};

// A 5-bit channel widened to 8 bits the way the console's screen spreads it:
// the five bits, then their top three again, so 0 stays 0 and 31 gives 255.
constexpr uint8_t Widen5(int five) { return uint8_t((five << 3) | (five >> 2)); }
constexpr int Red5(uint16_t p) { return p & 31; }
constexpr int Green5(uint16_t p) { return (p >> 5) & 31; }
constexpr int Blue5(uint16_t p) { return (p >> 10) & 31; }

// The 15-bit value of an 8-bit channel whose low three bits carry nothing.
constexpr int Five(uint8_t channel) { return channel >> 3; }
