// SPDX-License-Identifier: MIT
#pragma once
// "_tsthumb.dat" read back the way the shell's file browser reads it: follow
// the header's and entries' offsets and inflate every block to exactly the
// size of its thumbnail. Written apart from the writer, from the layout:
//   "IMG0", Count, DataStart, Count x {NameOffset (from byte 12), SmallOffset,
//   LargeOffset, reserved}, name records, padded zlib blocks.
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ReadBlock {
  uint32_t packedSize = 0;
  std::vector<uint16_t> pixels;  // empty when packedSize is 0
};

struct ReadEntry {
  uint32_t nameOffset = 0, smallOffset = 0, largeOffset = 0, reserved = 0;
  uint16_t nameUnits = 0;  // L, the terminating zero included
  QString name;
  ReadBlock small, large;
};

struct ReadCache {
  uint32_t count = 0, dataStart = 0;
  std::vector<ReadEntry> entries;
  std::string problem;  // empty when the file reads cleanly
};

inline uint32_t Le32(const QByteArray& b, size_t at) {
  return uint32_t(uint8_t(b[qsizetype(at)])) | uint32_t(uint8_t(b[qsizetype(at + 1)])) << 8 |
         uint32_t(uint8_t(b[qsizetype(at + 2)])) << 16 | uint32_t(uint8_t(b[qsizetype(at + 3)])) << 24;
}
inline uint16_t Le16(const QByteArray& b, size_t at) {
  return uint16_t(uint8_t(b[qsizetype(at)]) | uint8_t(b[qsizetype(at + 1)]) << 8);
}

// Reads the block at offset; pixelCount 16-bit pixels when it is not empty.
inline std::optional<ReadBlock> ReadThumbBlock(const QByteArray& file, uint32_t offset, size_t pixelCount,
                                               std::string& problem) {
  if (offset % 4 != 0) return problem = "block not on a 4-byte boundary", std::nullopt;
  if (size_t(offset) + 4 > size_t(file.size())) return problem = "block beyond the file", std::nullopt;
  ReadBlock block;
  block.packedSize = Le32(file, offset);
  if (block.packedSize % 4 != 0) return problem = "PackedSize not a multiple of 4", std::nullopt;
  if (size_t(offset) + 4 + block.packedSize > size_t(file.size()))
    return problem = "data beyond the file", std::nullopt;
  if (block.packedSize == 0) return block;

  block.pixels.resize(pixelCount);
  z_stream z{};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.constData()) + offset + 4);
  z.avail_in = block.packedSize;
  z.next_out = reinterpret_cast<Bytef*>(block.pixels.data());
  z.avail_out = uInt(pixelCount * 2);
  inflateInit(&z);
  const int status = inflate(&z, Z_FINISH);
  const size_t streamEnd = z.total_in;
  const size_t produced = z.total_out;
  inflateEnd(&z);
  if (status != Z_STREAM_END) return problem = "zlib stream does not end within the block", std::nullopt;
  if (produced != pixelCount * 2) return problem = "block inflates to the wrong size", std::nullopt;
  for (size_t i = streamEnd; i < block.packedSize; ++i)
    if (file[qsizetype(offset + 4 + i)] != 0) return problem = "padding not zero", std::nullopt;
  if (block.packedSize - streamEnd > 3) return problem = "more than 3 bytes of padding", std::nullopt;
  for (uint16_t& p : block.pixels)
    p = uint16_t(reinterpret_cast<uint8_t*>(&p)[0] | reinterpret_cast<uint8_t*>(&p)[1] << 8);
  return block;
}

inline ReadCache ReadCacheBytes(const QByteArray& file) {
  ReadCache cache;
  auto fail = [&](const std::string& why) {
    cache.problem = why;
    return cache;
  };
  if (file.size() < 12 || !file.startsWith("IMG0")) return fail("no IMG0 header");
  cache.count = Le32(file, 4);
  cache.dataStart = Le32(file, 8);
  if (12 + size_t(cache.count) * 16 > size_t(file.size())) return fail("entry table beyond the file");
  for (uint32_t i = 0; i < cache.count; ++i) {
    ReadEntry e;
    const size_t at = 12 + size_t(i) * 16;
    e.nameOffset = Le32(file, at);
    e.smallOffset = Le32(file, at + 4);
    e.largeOffset = Le32(file, at + 8);
    e.reserved = Le32(file, at + 12);
    const size_t name = 12 + size_t(e.nameOffset);
    if (name % 4 != 0) return fail("name record not on a 4-byte boundary");
    if (name + 2 > cache.dataStart) return fail("name record beyond DataStart");
    e.nameUnits = Le16(file, name);
    if (name + 2 + size_t(e.nameUnits) * 2 > cache.dataStart || e.nameUnits == 0) return fail("name beyond DataStart");
    for (size_t k = 0; k + 1 < e.nameUnits; ++k) e.name += QChar(Le16(file, name + 2 + 2 * k));
    if (Le16(file, name + 2 + 2 * (size_t(e.nameUnits) - 1)) != 0) return fail("name without its zero");
    auto small = ReadThumbBlock(file, e.smallOffset, 48 * 32, cache.problem);
    if (!small) return cache;
    e.small = *small;
    if (e.largeOffset != 0) {
      auto large = ReadThumbBlock(file, e.largeOffset, 64 * 48, cache.problem);
      if (!large) return cache;
      e.large = *large;
    }
    cache.entries.push_back(e);
  }
  return cache;
}

inline ReadCache ReadCacheFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    ReadCache cache;
    cache.problem = "cannot open " + path.toStdString();
    return cache;
  }
  return ReadCacheBytes(f.readAll());
}

// The 16-bit pixel the console shows for red, green, blue (hand-worked: top
// five bits each, bit 15 set).
constexpr uint16_t Px(int r, int g, int b) { return uint16_t(0x8000 | (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10); }
