// SPDX-License-Identifier: MIT
#pragma once
// bgpack.dat, the shell's background pack: a header with the option bits and
// the change interval, an offset table, then per picture one padded zlib
// block holding its three screen images as 16-bit pixels.
//
//   0   "BGP1"
//   4   Flags             bit 0 NotDrawHelpText, 1 SSApply, 2 SSUseFilter,
//                         3 SSNotDrawDays, bits 4-31 change interval (minutes)
//   8   Count             N
//   12  FirstBlockOffset  16 + 4N in a finished file
//   16  BlockOffsets[N]   absolute offset of each entry's block
//   ... blocks: PackedSize (a multiple of 4), zlib stream, zero padding
//
// Every block inflates to 3 x 256 x 192 little-endian pixels: TopImage,
// TopAltImage, BottomImage, rows from the top, with bit 15 always set.
#include <QString>
#include <cstdint>
#include <vector>

#include "common/lewriter.h"
#include "common/padded.h"
#include "common/picture.h"
#include "screenimages.h"
#include "settings.h"

inline constexpr char kBgPackMagic[4] = {'B', 'G', 'P', '1'};
constexpr uint32_t kBgPackHeaderSize = 16;  // Magic, Flags, Count, FirstBlockOffset
constexpr uint32_t kFlagNotDrawHelpText = 1u << 0;
constexpr uint32_t kFlagSSApply = 1u << 1;
constexpr uint32_t kFlagSSUseFilter = 1u << 2;
constexpr uint32_t kFlagSSNotDrawDays = 1u << 3;
constexpr int kFlagIntervalShift = 4;  // bits 4-31: minutes

constexpr size_t kScreenPixels = size_t(kScreenWidth) * kScreenHeight;  // 49,152
constexpr size_t kEntryPixels = 3 * kScreenPixels;                      // 147,456
constexpr size_t kEntryBytes = 2 * kEntryPixels;                        // 294,912

// The header's Flags from the options: bits 0-3 from the four boxes, bits
// 4-31 the change interval in minutes (list index + 1, 0 when automatic
// change is off).
uint32_t PackFlags(const ConvertSettings& settings);

// Offset of the first block for n entries: 16 + 4n.
uint64_t FirstBlockOffsetFor(size_t entryCount);

// The header and offset table: Magic, Flags, Count, FirstBlockOffset and one
// offset per entry, little-endian.
std::vector<uint8_t> BgPackHeader(uint32_t flags, uint32_t firstBlockOffset, const std::vector<uint32_t>& offsets);

// Appends the 49,152 pixels of a 256x192 image to out (two little-endian
// bytes a pixel). With carry on, each channel passes the three low bits of
// its value, clamped to 255, on to the next pixel in scan order; off, the
// channels are truncated to five bits. The carry starts at 0 for every image.
void Encode15Bit(const Picture& image, bool carry, std::vector<uint8_t>& out);

// The entry's three images as one padded zlib block (TopImage, TopAltImage,
// BottomImage). Throws ECompressionError when zlib fails.
TZLIB EncodeEntryBlock(const TImgFile& entry, bool carry);

// Writes the entry's block: PackedSize, the zlib stream and its padding,
// then zero bytes up to a multiple of 4. Returns PackedSize for the log.
int32_t WriteEntryBlock(LEWriter& out, const TImgFile& entry, bool carry);

// The run log's line for a written block: "ZLIB compressed %d%% %dbyte.".
QString CompressionLogLine(int32_t packedSize);
