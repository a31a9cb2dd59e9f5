// SPDX-License-Identifier: MIT
#include "thumbcachereader.h"

#include <cstring>

#include "common/inflate.h"
#include "thumbcache.h"

namespace {
// Reads a cache in two stages. The first checks the header, then the table's extent, then each
// entry's name and block positions, and stops at the first problem with a reason; each check
// relies on the ones before it. The second inflates a single block on request, using the offset
// and packed size the first stage recorded.
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kLargeBytes = kLargeThumbWidth * kLargeThumbHeight * 2;
// A padded block of a thumbnail never needs more than its pixels stored
// plainly, with deflate's and zlib's framing and the padding.
constexpr uint32_t kMaxPackedThumb = kLargeBytes + 64;

// Failure is told through why, not by the returned string, since a record of one unit is a valid
// empty name.
QString ReadName(const ByteSource& source, qint64 at, qint64 end, QString* why) {
  uint8_t lengthBytes[2];
  if (!source.readAt(at, lengthBytes, 2)) return *why = QStringLiteral("a name lies outside the file"), QString();
  const uint16_t units = LE16(lengthBytes);
  std::vector<uint8_t> bytes(size_t(units) * 2);
  // The zero test must come first: with no units the buffer is empty and the look at its last two
  // bytes would fall before its start. The end limit keeps a name from running into the blocks.
  if (units == 0 || at + 2 + 2 * qint64(units) > end || !source.readAt(at + 2, bytes.data(), qint64(bytes.size())) ||
      LE16(&bytes[bytes.size() - 2]) != 0)
    return *why = QStringLiteral("a name is damaged"), QString();
  QString name;
  // Stops before the terminating zero: 4 stored units give 3 characters.
  for (uint16_t u = 0; u + 1 < units; ++u) name.append(QChar(LE16(&bytes[2 * size_t(u)])));
  return name;
}

bool ReadBlock(const ByteSource& source, uint32_t offset, uint32_t dataStart, ThumbCacheBlock& block) {
  uint8_t size[4];
  if (offset < dataStart || !source.readAt(offset, size, 4)) return false;
  block = {offset, LE32(size)};
  // The subtraction cannot go below zero, because the 4 bytes at offset have just been read.
  return block.packedSize <= kMaxPackedThumb && block.packedSize % 4 == 0 &&
         block.packedSize <= source.size() - offset - 4;
}
}  // namespace

ThumbCacheInfo ReadThumbCache(const ByteSource& source) {
  ThumbCacheInfo cache;
  uint8_t header[kThumbHeaderSize];
  if (!source.readAt(0, header, sizeof header)) {
    cache.problem = QStringLiteral("the file is shorter than a cache's header");
    return cache;
  }
  if (std::memcmp(header, kThumbMagic, sizeof kThumbMagic) != 0) {
    cache.problem = QStringLiteral("the file is no thumbnail cache");
    return cache;
  }
  cache.count = LE32(header + 4);
  cache.dataStart = LE32(header + 8);
  // Computed in 64 bits, as a count of 0x10000000 times 16 would wrap to 0 in 32 bits and pass the
  // size test.
  const qint64 tableEnd = kThumbHeaderSize + kThumbEntrySize * qint64(cache.count);
  // The limit of 65536 entries also holds the table buffer below to 1 MiB.
  if (cache.count > kMaxThumbCacheEntries || tableEnd > source.size()) {
    cache.problem = QStringLiteral("the table of entries runs past the end of the file");
    return cache;
  }
  if (cache.dataStart < tableEnd || cache.dataStart > source.size()) {
    // A run that stopped before its end leaves the header with zero offsets.
    cache.problem = QStringLiteral("the cache was never finished (its header holds no offsets)");
    return cache;
  }
  std::vector<uint8_t> table(size_t(kThumbEntrySize) * cache.count);
  source.readAt(kThumbHeaderSize, table.data(), qint64(table.size()));
  for (uint32_t i = 0; i < cache.count; ++i) {
    const uint8_t* e = table.data() + size_t(kThumbEntrySize) * i;
    ThumbCacheEntry entry;
    QString why;
    // Widened before adding, so an offset near the 32-bit limit cannot wrap round to a small
    // position.
    const qint64 nameAt = qint64(LE32(e)) + kNameOffsetBase;
    entry.name = nameAt >= tableEnd && nameAt < cache.dataStart
                     ? ReadName(source, nameAt, cache.dataStart, &why)
                     : (why = QStringLiteral("a name lies outside the names"), QString());
    if (!why.isEmpty()) {
      cache.problem = QStringLiteral("entry %1: %2").arg(i + 1).arg(why);
      return cache;
    }
    const uint32_t largeOffset = LE32(e + 8);
    // The first entry decides for the whole cache; a later one that differs is reported as damage.
    if (i == 0) cache.hasLarge = largeOffset != 0;
    if (!ReadBlock(source, LE32(e + 4), cache.dataStart, entry.small) || (cache.hasLarge != (largeOffset != 0)) ||
        (cache.hasLarge && !ReadBlock(source, largeOffset, cache.dataStart, entry.large))) {
      cache.problem = QStringLiteral("the thumbnails of %1 are cut short or damaged").arg(entry.name);
      return cache;
    }
    // Entries are added only when fully checked, so after a problem the list holds those before
    // the bad one.
    cache.entries.push_back(std::move(entry));
  }
  return cache;
}

std::optional<Pixel15Image> DecodeThumbCacheBlock(const ByteSource& source, const ThumbCacheBlock& block, bool large,
                                                  QString* error) {
  // Leaves error untouched, which is how a caller tells a missing picture from a failed decode.
  if (block.packedSize == 0) return std::nullopt;
  std::vector<uint8_t> packed(block.packedSize);
  // Skips the 4-byte PackedSize field that offset points at.
  if (!source.readAt(block.offset + 4, packed.data(), qint64(packed.size()))) {
    if (error) *error = QStringLiteral("the thumbnail lies past the end of the file");
    return std::nullopt;
  }
  const int width = large ? kLargeThumbWidth : kSmallThumbWidth;
  const int height = large ? kLargeThumbHeight : kSmallThumbHeight;
  // The stream has to give exactly 48 * 32 * 2 = 3072 bytes for a small thumbnail or 6144 for a
  // large one, so the loop below has a pair of bytes for each pixel.
  const auto raw = InflateExactly(packed.data(), packed.size(), size_t(width) * size_t(height) * 2, error);
  if (!raw) return std::nullopt;
  Pixel15Image image(width, height);
  image.zeroIsTransparent = true;
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = LE16(raw->data() + 2 * i);
  return image;
}
