// SPDX-License-Identifier: MIT
#pragma once
// Reading bgpack.dat back as the shell reads it: the header's facts (option
// bits, change interval, count, offsets) and each entry's block, checked
// against the file without inflating; an entry's three screen images are
// decoded to 15-bit pixels only when asked for. A damaged or hostile pack
// gives a reason, never a read past its end or an allocation beyond one
// entry's 294,912 bytes.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/inputfile.h"
#include "common/pixel15image.h"

struct BgPackBlock {
  qint64 offset = 0;        // of its PackedSize field
  uint32_t packedSize = 0;  // of the data behind it
};

struct BgPackInfo {
  uint32_t flags = 0;
  uint32_t count = 0;
  uint32_t firstBlockOffset = 0;
  std::vector<BgPackBlock> blocks;  // one per entry read, in table order
  // Why the pack does not read whole, empty when it does.
  QString problem;

  bool notDrawHelpText() const;
  bool screenSaverApply() const;
  bool screenSaverUseFilter() const;
  bool screenSaverNotDrawDays() const;
  uint32_t changeIntervalMinutes() const;
};

// The most entries a pack's table may list before it is taken as damaged.
inline constexpr uint32_t kMaxBgPackEntries = 1u << 16;

BgPackInfo ReadBgPack(const ByteSource& source);

// TopImage, TopAltImage and BottomImage of one entry, 256x192 each.
using ScreenImages = std::array<Pixel15Image, 3>;
std::optional<ScreenImages> DecodeBgPackEntry(const ByteSource& source, const BgPackBlock& block, QString* error);
