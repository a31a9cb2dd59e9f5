// SPDX-License-Identifier: MIT
#pragma once
// The record that carries one picture from loading to its IPK record: the
// size-limited picture, its four thumbnails and its packed body tiles. It owns
// every buffer made for it; the run releases it after the record is written.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "common/picture.h"
#include "customjpeg.h"
#include "exif.h"

// Body formats of an IPK picture.
enum : uint8_t {
  kBodyPixel15 = 0,  // 15-bit pixels per tile
  kBodyJpeg444 = 1,  // customjpeg, full-resolution colour
  kBodyJpeg420 = 2,  // customjpeg, colour halved in both directions
};

struct TThumb {
  Picture picture;
  double ratio = 0;  // thumbnail width / picture width
  int rawSize = 0;
  int packedSize = 0;
  std::vector<uint8_t> packed;
};

struct TTile {
  int rawSize = 0;
  int packedSize = 0;
  std::vector<uint8_t> packed;
};

// Thumbnail boxes (maximum width x height), in record order.
struct ThumbBox {
  int width, height;
};
inline constexpr std::array<ThumbBox, 4> kThumbBoxes = {{{48, 64}, {64, 48}, {192, 256}, {256, 192}}};

struct TImgData {
  QString fileName;  // as listed, without folder
  ExifTexts exif;    // read from the file when UseExif is on, else empty
  Picture picture;   // loaded, then replaced by its size-limited copy
  std::array<TThumb, 4> thumbs;
  int TilesX = 0;
  int TilesY = 0;
  uint8_t BodyFormat = kBodyJpeg420;
  CustomJpegEncoder jpeg;    // its quantiser table goes into a customjpeg body
  std::vector<TTile> tiles;  // row-major, TilesX * TilesY
};
