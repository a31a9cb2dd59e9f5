// SPDX-License-Identifier: MIT
#pragma once
// The thumbnail cache "_tsthumb.dat" that the shell's file browser reads from
// a picture folder: a header, an entry table, the entries' names, then one
// small (48x32) and optionally one large (64x48) thumbnail block per entry.
//
//   0   "IMG0"            4 bytes
//   4   Count             N
//   8   DataStart         absolute offset of the first thumbnail block
//   12  N entries of 16 bytes: NameOffset (counted from byte 12), SmallOffset,
//       LargeOffset (0 without large thumbnails), reserved 0
//   12 + 16N  name records: u16 L (UTF-16 units with the terminating zero),
//       the name in UTF-16LE with its zero, zero bytes to a multiple of 4
//   DataStart  padded blocks: u32 PackedSize, one zlib stream of 16-bit
//       pixels padded with zero bytes to PackedSize
//
// Every integer is little-endian.
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "common/lewriter.h"
#include "common/padded.h"
#include "common/picture.h"

inline constexpr char kThumbFileName[] = "_tsthumb.dat";

inline constexpr int kSmallThumbWidth = 48, kSmallThumbHeight = 32;
inline constexpr int kLargeThumbWidth = 64, kLargeThumbHeight = 48;

inline constexpr uint8_t kThumbMagic[4] = {'I', 'M', 'G', '0'};
inline constexpr uint32_t kThumbHeaderSize = 12;  // Magic, Count, DataStart
inline constexpr uint32_t kThumbEntrySize = 16;   // NameOffset, SmallOffset, LargeOffset, reserved
// NameOffset counts from the end of the header, not from the file's start.
inline constexpr uint32_t kNameOffsetBase = kThumbHeaderSize;

// The 16-bit pixel of a transparent thumbnail pixel.
inline constexpr uint16_t kTransparentPixel = 0x0000;

// One entry of the cache: a picture file or a picture subfolder of the folder.
struct TImgFile {
  QString Name;  // file or subfolder name, without path
  uint32_t NameOffset = 0;
  uint32_t SmallOffset = 0;
  uint32_t LargeOffset = 0;
  uint32_t Reserved = 0;
};

// Lime (red 0, green 255, blue 0) is the thumbnails' background and becomes
// the transparent pixel; every other colour keeps the top five bits of each
// channel with bit 15 set. No error carry.
uint16_t ThumbPixel(uint8_t red, uint8_t green, uint8_t blue);

// The picture as 16-bit little-endian pixels, row by row from the top.
std::vector<uint8_t> ThumbPixels(const Picture& picture);

// The picture's pixels as a padded block; an empty picture (one that could
// not be loaded) gives PackedSize 0. Throws ECompressionError.
TZLIB PackThumbnail(const Picture& picture);

// Header writer: Magic, Count, DataStart and every entry's four fields.
void WriteThumbHeader(LEWriter& out, const QList<TImgFile>& entries, uint32_t dataStart);
// Name writer: one name record, then zero bytes until the file position is a
// multiple of 4.
void WriteNameRecord(LEWriter& out, const QString& name);
// Block writer: PackedSize, the padded data, zero bytes to a multiple of 4.
void WriteThumbBlock(LEWriter& out, const TZLIB& block);
