// SPDX-License-Identifier: MIT
#pragma once
// Reading _tsthumb.dat back as the shell's file browser reads it: the
// header, every entry with its name and the place of its thumbnail blocks,
// checked against the file without inflating; a thumbnail is decoded to
// 16-bit pixels (0x0000 transparent) only when asked for. Every offset and
// length is checked before use, so a damaged or hostile cache gives a reason,
// never a read past its end or a large allocation.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/inputfile.h"
#include "common/pixel15image.h"

struct ThumbCacheBlock {
  qint64 offset = 0;        // of its PackedSize field; 0 when absent
  uint32_t packedSize = 0;  // 0: the entry's picture could not be loaded
};

struct ThumbCacheEntry {
  QString name;
  ThumbCacheBlock small, large;
};

struct ThumbCacheInfo {
  uint32_t count = 0;
  uint32_t dataStart = 0;
  bool hasLarge = false;                 // the entries carry 64x48 thumbnails too
  std::vector<ThumbCacheEntry> entries;  // the entries read, in file order
  // Why the cache does not read whole, empty when it does.
  QString problem;
};

inline constexpr uint32_t kMaxThumbCacheEntries = 1u << 16;

ThumbCacheInfo ReadThumbCache(const ByteSource& source);

// The thumbnail of a block, 48x32 (small) or 64x48 (large); a block of
// PackedSize 0 has no picture (nullopt, error empty).
std::optional<Pixel15Image> DecodeThumbCacheBlock(const ByteSource& source, const ThumbCacheBlock& block, bool large,
                                                  QString* error);
