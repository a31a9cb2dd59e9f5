// SPDX-License-Identifier: MIT
#include "bgpackreader.h"

#include <cstring>

#include "bgpack.h"
#include "common/inflate.h"

namespace {
// Putting the value together byte by byte works at any alignment and on a machine of either byte
// order.
uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The largest block a deflate stream of one entry can need: deflate's stored
// form of 294,912 bytes with its block headers, the zlib frame and padding.
constexpr uint32_t kMaxPackedEntry = kEntryBytes + kEntryBytes / 1000 + 64;
}  // namespace

bool BgPackInfo::notDrawHelpText() const { return flags & kFlagNotDrawHelpText; }
bool BgPackInfo::screenSaverApply() const { return flags & kFlagSSApply; }
bool BgPackInfo::screenSaverUseFilter() const { return flags & kFlagSSUseFilter; }
bool BgPackInfo::screenSaverNotDrawDays() const { return flags & kFlagSSNotDrawDays; }
// The shift drops the four option bits, so 0x52 gives 5 minutes; 0 means that automatic change is
// off.
uint32_t BgPackInfo::changeIntervalMinutes() const { return flags >> kFlagIntervalShift; }

// Checks the header, the table and each block's place and size without inflating anything. A
// failure is told through problem, and the fields read up to then stay filled in, so a caller must
// look at problem before it uses the flags or blocks.
BgPackInfo ReadBgPack(const ByteSource& source) {
  BgPackInfo pack;
  uint8_t header[kBgPackHeaderSize];
  if (!source.readAt(0, header, sizeof header)) {
    pack.problem = QStringLiteral("the file is shorter than a pack's header");
    return pack;
  }
  if (std::memcmp(header, kBgPackMagic, sizeof kBgPackMagic) != 0) {
    pack.problem = QStringLiteral("the file is no background pack");
    return pack;
  }
  pack.flags = LE32(header + 4);
  pack.count = LE32(header + 8);
  pack.firstBlockOffset = LE32(header + 12);
  // The count comes straight from the file, and 4 times a large one would wrap in 32 bits; hence
  // the wider type.
  const qint64 tableEnd = kBgPackHeaderSize + 4 * qint64(pack.count);
  // This stands before the table is allocated, so a damaged count can't ask for more memory than
  // the file and the entry limit allow.
  if (pack.count > kMaxBgPackEntries || tableEnd > source.size()) {
    pack.problem = QStringLiteral("the table of entries runs past the end of the file");
    return pack;
  }
  // The first block must start right behind the table, at 28 for three entries. An empty pack
  // needs 16 here.
  if (pack.firstBlockOffset != tableEnd) {
    // A run that stopped before its end leaves the header with zero offsets.
    pack.problem = QStringLiteral("the pack was never finished (its header holds no block offsets)");
    return pack;
  }
  std::vector<uint8_t> table(size_t(4) * pack.count);
  source.readAt(kBgPackHeaderSize, table.data(), qint64(table.size()));
  for (uint32_t i = 0; i < pack.count; ++i) {
    BgPackBlock block{LE32(table.data() + 4 * i), 0};
    uint8_t size[4];
    // An offset below tableEnd would point into the header or the table. The read also proves that
    // the four size bytes lie within the file.
    if (block.offset < tableEnd || !source.readAt(block.offset, size, 4)) {
      pack.problem = QStringLiteral("entry %1 lies outside the file").arg(i + 1);
      return pack;
    }
    block.packedSize = LE32(size);
    // The writer pads each block to a multiple of 4, so any other size is damage. What is left
    // after the size field limits the rest: at offset 28 in a file of 1,032 bytes, packedSize may
    // be at most 1,000.
    if (block.packedSize == 0 || block.packedSize > kMaxPackedEntry || block.packedSize % 4 != 0 ||
        block.packedSize > source.size() - block.offset - 4) {
      pack.problem = QStringLiteral("entry %1 is cut short or damaged").arg(i + 1);
      return pack;
    }
    pack.blocks.push_back(block);
  }
  return pack;
}

// Expects a block that ReadBgPack accepted, because packedSize decides how much is allocated here.
// The stream starts 4 bytes after offset, behind the size field.
std::optional<ScreenImages> DecodeBgPackEntry(const ByteSource& source, const BgPackBlock& block, QString* error) {
  std::vector<uint8_t> packed(block.packedSize);
  if (!source.readAt(block.offset + 4, packed.data(), qint64(packed.size()))) {
    if (error) *error = QStringLiteral("the entry lies past the end of the file");
    return std::nullopt;
  }
  // Nothing but exactly kEntryBytes is accepted, which is why the loops below index the data
  // without checking its length.
  const auto raw = InflateExactly(packed.data(), packed.size(), kEntryBytes, error);
  if (!raw) return std::nullopt;
  ScreenImages images;
  for (size_t s = 0; s < images.size(); ++s) {
    images[s] = Pixel15Image(kScreenWidth, kScreenHeight);
    // Each image takes 98,304 bytes, so the three start at 0, 98,304 and 196,608.
    const uint8_t* p = raw->data() + s * kScreenPixels * 2;
    // The low byte comes first: 0x34 followed by 0x92 gives 0x9234. Bit 15 is kept as it was
    // stored.
    for (size_t i = 0; i < kScreenPixels; ++i) images[s].pixels[i] = uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
  }
  return images;
}
