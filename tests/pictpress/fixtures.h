// SPDX-License-Identifier: MIT
#pragma once
// Pictures made in code, files written from them, and an IPK reader that walks
// a written package the way the image viewer does: header, count, offsets,
// cover chunk, then each record, every zlib stream inflated.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "../support/makepicture.h"
#include "common/picture.h"

// A picture whose pixel (x, y) has the colour f(x, y) = {blue, green, red}.
// A smooth, varied picture for codec paths.
Picture MakeGradient(int w, int h);

// Writes the picture with Qt's writers; the format follows the extension
// (".png", ".bmp", ".jpg").
void SavePicture(const Picture& picture, const QString& path, int jpegQuality = 90);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// A JPEG file of the picture with an Exif segment holding the image
// description (tag 270) and date-time (tag 306), little-endian TIFF.
QByteArray JpegWithExif(const Picture& picture, const QByteArray& description, const QByteArray& dateTime);

std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, size_t rawSize);

struct IpkPacked {
  uint32_t rawSize = 0, compSize = 0;
  std::vector<uint8_t> raw;  // inflated
};
struct IpkThumb {
  uint32_t width = 0, height = 0, scaleRatio = 0;
  IpkPacked data;
};
struct IpkTile {
  uint16_t compSize = 0, rawSize = 0;
  std::vector<uint8_t> raw;
};
struct IpkRecord {
  uint32_t offset = 0;
  uint32_t infoSize = 0;
  QString name;
  bool hasExif = false;
  QByteArray description, dateTime;
  IpkThumb thumbs[4];
  uint32_t width = 0, height = 0;
  uint16_t tilesX = 0, reserved = 0, tilesY = 0, bodyFormat = 0;
  std::vector<uint16_t> quant;  // empty for format 0
  std::vector<IpkTile> tiles;
};
struct IpkCover {
  uint32_t width = 0, height = 0;
  IpkPacked data;
};
struct IpkFile {
  QByteArray header;
  uint32_t count = 0;
  std::vector<uint32_t> offsets;
  std::optional<IpkCover> cover;
  std::vector<std::optional<IpkRecord>> records;  // per offset; nullopt for 0
  uint64_t size = 0;
};

// Parses a whole package; a structure that runs past the end fails the
// calling test.
IpkFile ReadIpk(const QString& path);

// Pixel15 of one 8-bit colour by plain truncation, bit 15 set.
inline uint16_t Pixel15(uint8_t r, uint8_t g, uint8_t b) {
  return uint16_t(0x8000 | ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3));
}
inline uint16_t U16At(const std::vector<uint8_t>& v, size_t i) { return uint16_t(v[i] | (v[i + 1] << 8)); }
