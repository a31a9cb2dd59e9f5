// SPDX-License-Identifier: MIT
#pragma once
// The picture every tool works on: 24-bit, three bytes per pixel in the order
// blue, green, red, rows addressed from the top, no row padding.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // width * height * 3 bytes

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), bgr(size_t(w) * size_t(h) * 3, 0) {}

  bool isNull() const { return width <= 0 || height <= 0; }
  int stride() const { return width * 3; }
  uint8_t* row(int y) { return bgr.data() + size_t(y) * size_t(width) * 3; }
  const uint8_t* row(int y) const { return bgr.data() + size_t(y) * size_t(width) * 3; }
  uint8_t* pixel(int x, int y) { return row(y) + size_t(x) * 3; }
  const uint8_t* pixel(int x, int y) const { return row(y) + size_t(x) * 3; }
};

// Sizes the byte storage of a picture about to be written whole. Storage that
// already holds enough bytes is cut to size without a write, so its old
// contents stay until overwritten; otherwise new bytes are zeroed. A large
// new block is backed by huge pages where the system offers them: a 15-megapixel
// picture then costs some twenty page faults instead of eleven thousand.
void SizePictureStorage(std::vector<uint8_t>& bytes, size_t size);
