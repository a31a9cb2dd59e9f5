// SPDX-License-Identifier: MIT
// thumbsmith's thumbnail cache reader: any file gives entries with names and
// blocks, or a reason; every accepted block lies inside the file, and
// decoding it gives a 48x32 or 64x48 picture, nothing (an empty block) or a
// reason.
#include <QBuffer>

#include "fuzzing.h"
#include "thumbcache.h"
#include "thumbcachereader.h"

namespace {
// Builds the file in two passes, because the header holds offsets known only once the names and
// blocks are written. The second header must be as long as the first, or it would run into the
// name records.
QByteArray Cache(const QStringList& names, bool large) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  LEWriter out(buffer);
  QList<TImgFile> entries;
  for (const QString& name : names) entries.append({name});
  // Holds the header's place; the offsets and the data start are filled in later.
  WriteThumbHeader(out, entries, 0);
  for (TImgFile& e : entries) {
    // Taken before the record is written, so it marks the record's start. Name offsets count from
    // kNameOffsetBase, block offsets from the start of the buffer.
    e.NameOffset = uint32_t(buffer.pos()) - kNameOffsetBase;
    WriteNameRecord(out, e.Name);
  }
  const uint32_t dataStart = uint32_t(buffer.pos());
  for (int i = 0; i < entries.size(); ++i) {
    Picture small(kSmallThumbWidth, kSmallThumbHeight), big(kLargeThumbWidth, kLargeThumbHeight);
    // Each entry gets its own flat grey, so mixed-up blocks differ: entry 2 has 120 in the small
    // picture and 129 in the large one.
    small.bgr.assign(small.bgr.size(), uint8_t(60 * i));
    big.bgr.assign(big.bgr.size(), uint8_t(60 * i + 9));
    entries[i].SmallOffset = uint32_t(buffer.pos());
    // The second entry packs an empty Picture but still records its offset; a list of one name
    // never gets there.
    WriteThumbBlock(out, PackThumbnail(i == 1 ? Picture() : small));
    if (large) {
      entries[i].LargeOffset = uint32_t(buffer.pos());
      WriteThumbBlock(out, PackThumbnail(i == 1 ? Picture() : big));
    }
  }
  out.seek(0);
  WriteThumbHeader(out, entries, dataStart);
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  return {{"large.dat", Cache({QStringLiteral("a.jpg"), QStringLiteral("broken.png"), QStringLiteral("sub")}, true)},
          {"small.dat", Cache({QStringLiteral("\u753b\u50cf.bmp")}, false)}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemorySource source(data, size);
  const ThumbCacheInfo cache = ReadThumbCache(source);
  for (const ThumbCacheEntry& entry : cache.entries) {
    for (bool large : {false, true}) {
      const ThumbCacheBlock& block = large ? entry.large : entry.small;
      if (large && !cache.hasLarge) continue;
      // Four bytes precede the packed data: a block at 100 with 50 packed bytes needs a file of at
      // least 154.
      if (block.offset + 4 + qint64(block.packedSize) > qint64(size)) std::abort();
      QString error;
      const auto image = DecodeThumbCacheBlock(source, block, large, &error);
      // An empty block may give no image without a reason; a block with data may not.
      if (!image && block.packedSize != 0 && error.isEmpty()) std::abort();
      if (image && image->width != (large ? kLargeThumbWidth : kSmallThumbWidth)) std::abort();
    }
  }
  return 0;
}
