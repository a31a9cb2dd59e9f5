// SPDX-License-Identifier: MIT
#pragma once
// Pictures made in code, files written from them, and a background pack
// reader that walks a written pack the way the shell does: header, offset
// table, then each block's length, zlib stream and padding.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "../support/makepicture.h"
#include "common/picture.h"

// A picture of pseudo-random pixels (the same for the same seed).
Picture MakeNoise(int w, int h, uint32_t seed);
// A smooth photo-like picture.
Picture MakeGradient(int w, int h);

// Writes the picture with Qt's writers; the format follows the extension.
void SavePicture(const Picture& picture, const QString& path);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

struct PackBlock {
  uint32_t offset = 0;
  uint32_t packedSize = 0;
  uint32_t streamSize = 0;       // bytes of the zlib stream itself
  std::vector<uint16_t> pixels;  // the inflated pixels
  bool paddingZero = true;       // every byte after the stream is 0
};
struct PackFile {
  QByteArray magic;
  uint32_t flags = 0, count = 0, firstBlockOffset = 0;
  std::vector<uint32_t> offsets;
  std::vector<PackBlock> blocks;
  uint64_t size = 0;
};
// Reads a whole pack; a structure that runs past the end fails the calling
// test.
PackFile ReadPack(const QString& path);
PackFile ParsePack(const QByteArray& bytes);

// Pixel value the shell reads for the 5-bit channels.
inline uint16_t ShellPixel(int r5, int g5, int b5) { return uint16_t(0x8000 | (b5 << 10) | (g5 << 5) | r5); }
