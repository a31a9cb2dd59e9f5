// SPDX-License-Identifier: MIT
#include "thumbcache.h"

#include "common/pixel15.h"

namespace {
// Turns pictures into packed 16-bit blocks and writes the cache's parts: header with table, name
// records and blocks. The header writer can run twice, as its length depends only on the number of
// entries.
constexpr uint8_t kLimeRed = 0, kLimeGreen = 255, kLimeBlue = 0;
constexpr int kRecordAlignment = 4;
}  // namespace

uint16_t ThumbPixel(uint8_t red, uint8_t green, uint8_t blue) {
  if (red == kLimeRed && green == kLimeGreen && blue == kLimeBlue) return kTransparentPixel;
  return Pixel15Of(red, green, blue);
}

std::vector<uint8_t> ThumbPixels(const Picture& picture) {
  std::vector<uint8_t> out(size_t(picture.width) * size_t(picture.height) * 2);
  uint8_t* o = out.data();
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* p = picture.row(y);  // blue, green, red
    for (int x = 0; x < picture.width; ++x, p += 3) {
      StoreLE16(o, ThumbPixel(p[2], p[1], p[0]));
      o += 2;
    }
  }
  return out;
}

TZLIB PackThumbnail(const Picture& picture) {
  TZLIB block;
  // The default block is returned, so an entry without a picture still has a block to write.
  if (picture.isNull()) return block;
  block.SrcData = ThumbPixels(picture);
  block.SrcSize = int32_t(block.SrcData.size());
  CompressPadded(block);
  // The raw pixels, 64 * 48 * 2 = 6144 bytes for a large thumbnail, are not needed once packed,
  // and clear alone would keep their memory.
  block.SrcData.clear();
  block.SrcData.shrink_to_fit();
  return block;
}

void WriteThumbHeader(LEWriter& out, const QList<TImgFile>& entries, uint32_t dataStart) {
  out.write(kThumbMagic, sizeof kThumbMagic);
  out.writeU32(uint32_t(entries.size()));
  out.writeU32(dataStart);
  for (const TImgFile& e : entries) {
    out.writeU32(e.NameOffset);
    out.writeU32(e.SmallOffset);
    out.writeU32(e.LargeOffset);
    out.writeU32(e.Reserved);
  }
}

void WriteNameRecord(LEWriter& out, const QString& name) {
  // A name of 3 units stores 4 and takes 2 + 8 = 10 bytes, padded to 12.
  out.writeU16(uint32_t(name.size() + 1));  // the terminating zero counts
  for (const QChar c : name) out.writeU16(c.unicode());
  out.writeU16(0);
  out.padTo(kRecordAlignment);
}

void WriteThumbBlock(LEWriter& out, const TZLIB& block) { WritePaddedBlock(out, block); }
