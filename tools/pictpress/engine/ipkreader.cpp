// SPDX-License-Identifier: MIT
#include "ipkreader.h"

#include <cstring>

#include "common/inflate.h"
#include "common/pixel15.h"
#include "ipk.h"

namespace {

// The longest info block the writer makes: a name of a few hundred UTF-16
// units and the Exif texts (254 and 20 bytes) with their terminators.
constexpr uint32_t kMaxInfoSize = 8192;
// The sizes of the fixed parts must match what ipk.cpp writes: a thumbnail record opens with five
// 32-bit fields, a quantiser table holds 64 values of 16 bits, and a cover chunk opens with a
// four-byte tag and four 32-bit fields.
constexpr int kThumbRecordBytes = 20;
constexpr int kBodyHeaderBytes = 16;
constexpr int kQuantTableBytes = 128;
constexpr int kTileEntryBytes = 4;
constexpr int kCoverChunkBytes = 20;
constexpr uint32_t kTileRaw15 = kTileSide * kTileSide * 2;
constexpr int kMaxPaletteColours = 256;

uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads fields one after another from a position, remembering why it stopped.
class Cursor {
 public:
  Cursor(const ByteSource& source, qint64 position) : source_(source), position_(position) {}
  qint64 position() const { return position_; }
  qint64 left() const { return source_.size() - position_; }
  // A failed read leaves the position unchanged.
  bool read(void* dst, qint64 n) {
    if (!source_.readAt(position_, dst, n)) return false;
    position_ += n;
    return true;
  }
  // Comparing with what is left, rather than adding first, keeps a huge n from overflowing the
  // position. Stopping exactly at the end of the data is allowed.
  bool skip(qint64 n) {
    if (n < 0 || n > left()) return false;
    position_ += n;
    return true;
  }

 private:
  const ByteSource& source_;
  qint64 position_;
};

// Returns false so that a caller can set the message and leave in one statement; why must point to
// a string.
bool Fail(QString* why, const QString& text) {
  *why = text;
  return false;
}

// The packed item's stream must lie inside the file.
bool TakePackedItem(Cursor& at, uint32_t rawSize, uint32_t compSize, IpkPackedItem& item) {
  // Only the place and the lengths are noted here; Inflate fetches the data when a picture is
  // decoded. A packed length of 0 is refused, and otherwise the cursor ends just behind the
  // stream, where the next field starts.
  item = {at.position(), rawSize, compSize};
  return compSize > 0 && at.skip(compSize);
}

// Copies the whole block in one read and parses the copy. The cursor therefore ends InfoSize bytes
// further on, at the first thumbnail, even if the fields end earlier.
bool ReadInfoBlock(Cursor& at, IpkRecordInfo& record, QString* why) {
  uint8_t sizeBytes[4];
  if (!at.read(sizeBytes, 4)) return Fail(why, QStringLiteral("the picture's record lies past the end of the file"));
  const uint32_t infoSize = LE32(sizeBytes);
  // Four bytes are the least a block can hold: the zero unit of an empty name, the 0x00 and the
  // Exif marker. The upper limits are tested before the length is used for an allocation.
  if (infoSize < 4 || infoSize > kMaxInfoSize || infoSize > at.left())
    return Fail(why, QStringLiteral("the picture's name block has an impossible length (%1 bytes)").arg(infoSize));
  QByteArray info(qsizetype(infoSize), '\0');
  at.read(info.data(), infoSize);
  const auto* bytes = reinterpret_cast<const uint8_t*>(info.constData());
  // The name: UTF-16LE units up to a zero unit.
  uint32_t i = 0;
  QString name;
  // Testing i + 1 keeps both bytes of a unit inside the block. The loop ends at the zero unit or
  // when no whole unit is left, and the check after it tells the two apart.
  while (i + 1 < infoSize && LE16(bytes + i) != 0) {
    name.append(QChar(LE16(bytes + i)));
    i += 2;
  }
  if (i + 1 >= infoSize) return Fail(why, QStringLiteral("the picture's name has no end"));
  record.name = name;
  // Steps over the zero unit. For "a.jpg" i goes from 10 to 12, so the 0x00 is byte 12 and the
  // marker byte 13 of a 14-byte block.
  i += 2;
  // A 0x00, then the Exif part's marker.
  if (i + 1 >= infoSize + 0u || bytes[i] != 0 || (bytes[i + 1] != kNoExif && bytes[i + 1] != kWithExif))
    return Fail(why, QStringLiteral("the name block of %1 is damaged").arg(name));
  record.hasExif = bytes[i + 1] == kWithExif;
  i += 2;
  if (record.hasExif) {
    for (QByteArray* text : {&record.description, &record.dateTime}) {
      // i never exceeds infoSize here; when it equals it, the search covers no bytes and the
      // missing text is reported.
      const void* end = std::memchr(bytes + i, 0, infoSize - i);
      if (!end) return Fail(why, QStringLiteral("the Exif texts of %1 have no end").arg(name));
      const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - (bytes + i));
      *text = QByteArray(reinterpret_cast<const char*>(bytes + i), length);
      i += length + 1;
    }
  }
  return true;
}

// A thumbnail's payload length in one of its two forms.
bool PlausibleThumbRaw(int width, int height, uint32_t raw) {
  // The caller has already held both sides to the thumbnail's box, so the product stays small.
  const uint32_t pixels = uint32_t(width) * uint32_t(height);
  if (raw == pixels * 2) return true;
  // The palette form is a 16-bit colour count, two bytes per colour and one index byte per pixel.
  // A 48x64 thumbnail has 3072 pixels: 6144 bytes are the 15-bit form, and 3474 bytes leave 400
  // for a palette of 200 colours. An odd remainder cannot be a palette.
  if (raw < pixels + 4 || ((raw - pixels - 2) & 1)) return false;
  const uint32_t colours = (raw - pixels - 2) / 2;
  return colours >= 1 && colours <= kMaxPaletteColours;
}

bool ReadThumbRecords(Cursor& at, IpkRecordInfo& record, QString* why) {
  for (size_t t = 0; t < record.thumbs.size(); ++t) {
    uint8_t h[kThumbRecordBytes];
    IpkThumbInfo& thumb = record.thumbs[t];
    if (!at.read(h, sizeof h)) return Fail(why, QStringLiteral("the thumbnails of %1 are cut short").arg(record.name));
    const uint32_t width = LE32(h), height = LE32(h + 4);
    thumb.scaleRatio = LE32(h + 8);
    const uint32_t raw = LE32(h + 12), comp = LE32(h + 16);
    const ThumbBox box = kThumbBoxes[t];
    // The box test must stand before PlausibleThumbRaw: it makes the casts to int lossless and
    // limits the product to 256 x 192 pixels.
    if (width < 1 || height < 1 || width > uint32_t(box.width) || height > uint32_t(box.height) ||
        !PlausibleThumbRaw(int(width), int(height), raw))
      return Fail(why, QStringLiteral("thumbnail %1 of %2 has an impossible size").arg(t + 1).arg(record.name));
    thumb.width = int(width);
    thumb.height = int(height);
    if (!TakePackedItem(at, raw, comp, thumb.data))
      return Fail(why, QStringLiteral("thumbnail %1 of %2 is cut short").arg(t + 1).arg(record.name));
  }
  return true;
}

// The range depends on the body format, so ReadBody must have checked the format first; an unknown
// one accepts no length.
bool PlausibleTileRaw(int format, uint32_t raw) {
  switch (format) {
    case kBodyPixel15:
      return raw == kTileRaw15;
    case kBodyJpeg444:
      return raw >= kMinPayload444 && raw <= kMaxPayload444;
    case kBodyJpeg420:
      return raw >= kMinPayload420 && raw <= kMaxPayload420;
  }
  return false;
}

bool ReadBody(Cursor& at, IpkRecordInfo& record, QString* why) {
  uint8_t h[kBodyHeaderBytes];
  if (!at.read(h, sizeof h)) return Fail(why, QStringLiteral("the picture %1 is cut short").arg(record.name));
  const uint32_t width = LE32(h), height = LE32(h + 4);
  // Bytes 10 and 11, which the writer sets to zero, are not looked at.
  record.tilesX = LE16(h + 8);
  record.tilesY = LE16(h + 12);
  record.bodyFormat = LE16(h + 14);
  // The tile counts must be the size divided by 64, rounded up: a width of 130 needs (130 + 63) /
  // 64 = 3 tiles. The sum is made in 64 bits so that a width near the 32-bit limit cannot wrap. As
  // the counts are 16-bit fields, this also holds each side to 65535 x 64, which fits the int
  // fields below.
  if (width < 1 || height < 1 || record.tilesX != int((uint64_t(width) + 63) / 64) ||
      record.tilesY != int((uint64_t(height) + 63) / 64))
    return Fail(why, QStringLiteral("the picture %1 has an impossible size").arg(record.name));
  if (record.bodyFormat > kBodyJpeg420)
    return Fail(why,
                QStringLiteral("the picture %1 has an unknown body format %2").arg(record.name).arg(record.bodyFormat));
  record.width = int(width);
  record.height = int(height);
  // The table is present for customjpeg bodies only; reading it for 15-bit pixels would swallow
  // the first tiles.
  if (record.bodyFormat != kBodyPixel15) {
    uint8_t q[kQuantTableBytes];
    if (!at.read(q, sizeof q)) return Fail(why, QStringLiteral("the picture %1 is cut short").arg(record.name));
    for (int k = 0; k < 64; ++k) record.quant[size_t(k)] = LE16(q + 2 * k);
  }
  // Two 16-bit counts can multiply to more than an int holds. The product is compared with the
  // bytes left before the tile list is resized, so a small file cannot ask for a huge list.
  const qint64 tileCount = qint64(record.tilesX) * record.tilesY;
  // Every tile entry takes at least its two lengths and one byte of data.
  if (tileCount * (kTileEntryBytes + 1) > at.left())
    return Fail(why, QStringLiteral("the picture %1 is cut short").arg(record.name));
  record.tiles.resize(size_t(tileCount));
  for (qint64 t = 0; t < tileCount; ++t) {
    uint8_t e[kTileEntryBytes];
    if (!at.read(e, sizeof e)) return Fail(why, QStringLiteral("the picture %1 is cut short").arg(record.name));
    const uint16_t comp = LE16(e), raw = LE16(e + 2);
    if (!PlausibleTileRaw(record.bodyFormat, raw))
      return Fail(why, QStringLiteral("a tile of the picture %1 has an impossible length").arg(record.name));
    // The tiles have no index of their own; an entry's place in the row-major sequence says which
    // tile it is.
    if (!TakePackedItem(at, raw, comp, record.tiles[size_t(t)]))
      return Fail(why, QStringLiteral("the picture %1 is cut short").arg(record.name));
  }
  return true;
}

// Reads the parts in file order, each starting where the last left the cursor. The first failure
// stops the chain and leaves its message in why. The info block also has to come first because the
// later messages quote the name it sets.
bool ReadRecord(const ByteSource& source, int slot, qint64 offset, IpkRecordInfo& record, QString* why) {
  record.slot = slot;
  record.offset = offset;
  Cursor at(source, offset);
  return ReadInfoBlock(at, record, why) && ReadThumbRecords(at, record, why) && ReadBody(at, record, why);
}

// The chunk is optional: without its tag at this position the package simply has no cover, and no
// problem is reported.
void ReadCover(const ByteSource& source, qint64 at, IpkPackageInfo& package) {
  uint8_t h[kCoverChunkBytes];
  if (!source.readAt(at, h, sizeof h) || std::memcmp(h, kCoverTag, 4) != 0) return;
  const uint32_t width = LE32(h + 4), height = LE32(h + 8), raw = LE32(h + 12), comp = LE32(h + 16);
  // Only the two largest thumbnail boxes are accepted, in full size. The multiplication below runs
  // only for these, so it cannot overflow.
  const bool screenSized = (width == 256 && height == 192) || (width == 192 && height == 256);
  if (!screenSized || raw != width * height * 2) {
    package.problem = QStringLiteral("the cover picture has an impossible size");
    return;
  }
  Cursor data(source, at + kCoverChunkBytes);
  IpkPackedItem item;
  // The cover is set only after this check, so DecodeIpkCover can take its presence as proof of a
  // checked size and position.
  if (!TakePackedItem(data, raw, comp, item)) {
    package.problem = QStringLiteral("the cover picture is cut short");
    return;
  }
  package.cover = item;
  package.coverWidth = int(width);
  package.coverHeight = int(height);
}

// The item should come from ReadIpkPackage, which has checked that the stream lies inside the
// source; compSize is allocated here before the read is tried.
std::optional<std::vector<uint8_t>> Inflate(const ByteSource& source, const IpkPackedItem& item, QString* error) {
  std::vector<uint8_t> packed(item.compSize);
  if (!source.readAt(item.dataOffset, packed.data(), item.compSize)) {
    if (error) *error = QStringLiteral("the data lies past the end of the file");
    return std::nullopt;
  }
  return InflateExactly(packed.data(), packed.size(), item.rawSize, error);
}

// Does not check the length: raw must hold at least two bytes for each pixel of width x height.
Pixel15Image PixelsOf15(const std::vector<uint8_t>& raw, int width, int height) {
  Pixel15Image image(width, height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = LE16(raw.data() + 2 * i);
  return image;
}

// Copies the part of a decoded 64x64 tile that lies inside the picture.
void PlaceTile(Pixel15Image& image, int tileX, int tileY, const uint16_t* tile) {
  const int x0 = tileX * kTileSide, y0 = tileY * kTileSide;
  // Tiles at the right and bottom edges are cut. With a width of 130 the third tile starts at 128,
  // so only 2 values of each row are copied, while the source still advances by a full tile row.
  const int w = std::min(kTileSide, image.width - x0), h = std::min(kTileSide, image.height - y0);
  for (int y = 0; y < h; ++y)
    std::memcpy(&image.pixels[size_t(y0 + y) * size_t(image.width) + size_t(x0)], tile + y * kTileSide, size_t(w) * 2);
}

// Fills tile, which must have room for a whole 64x64 tile. A 15-bit payload is copied without a
// length check, relying on PlausibleTileRaw having demanded the exact size.
bool DecodeTilePixels(const IpkRecordInfo& record, const std::vector<uint8_t>& raw, uint16_t* tile, QString* error) {
  if (record.bodyFormat == kBodyPixel15) {
    for (int i = 0; i < kTileSide * kTileSide; ++i) tile[i] = LE16(raw.data() + 2 * i);
    return true;
  }
  // A customjpeg tile is decoded to three bytes per pixel and then reduced to 15 bits, so that
  // PlaceTile gets the same form for every body format.
  Picture decoded;
  const bool ok = record.bodyFormat == kBodyJpeg444
                      ? DecodeTile444(raw.data(), raw.size(), record.quant, decoded, error)
                      : DecodeTile420(raw.data(), raw.size(), record.quant, decoded, error);
  if (!ok) return false;
  for (int i = 0; i < kTileSide * kTileSide; ++i) {
    const uint8_t* p = decoded.bgr.data() + 3 * i;
    tile[i] = Pixel15(Five(p[2]), Five(p[1]), Five(p[0]));
  }
  return true;
}

}  // namespace

// Checks the structure and notes where the packed data lies, without unpacking any, so damage
// inside a stream shows only when a picture is decoded. On failure the result carries a message in
// problem, along with the records read before it.
IpkPackageInfo ReadIpkPackage(const ByteSource& source) {
  IpkPackageInfo package;
  uint8_t header[kImageOffsetsOffset];
  if (!source.readAt(0, header, sizeof header)) {
    package.problem = QStringLiteral("the file is shorter than a package's header");
    return package;
  }
  if (std::memcmp(header, kPackageMagic, sizeof kPackageMagic - 1) != 0) {
    package.problem = QStringLiteral("the file is no IPK package");
    return package;
  }
  package.imageCount = LE32(header + kImageCountOffset);
  // Worked out in 64 bits so that a huge count cannot wrap and pass the test below. With 3
  // pictures the table ends at 516 + 12 = 528, where a cover chunk may start.
  const qint64 tableEnd = kImageOffsetsOffset + 4 * qint64(package.imageCount);
  if (package.imageCount > kMaxIpkPictures || tableEnd > source.size()) {
    package.problem = QStringLiteral("the table of pictures runs past the end of the file");
    return package;
  }
  std::vector<uint8_t> table(size_t(4) * package.imageCount);
  // The read needs no check of its own, as tableEnd was compared with the file size.
  source.readAt(kImageOffsetsOffset, table.data(), qint64(table.size()));
  package.offsets.resize(package.imageCount);
  for (uint32_t i = 0; i < package.imageCount; ++i) package.offsets[i] = LE32(table.data() + 4 * i);
  ReadCover(source, tableEnd, package);
  if (!package.problem.isEmpty()) return package;
  for (uint32_t i = 0; i < package.imageCount; ++i) {
    // A listed picture without a record keeps its slot number. From here on a record's index in
    // records can be lower than its slot.
    if (package.offsets[i] == 0) continue;
    IpkRecordInfo record;
    QString why;
    if (!ReadRecord(source, int(i), package.offsets[i], record, &why)) {
      package.problem = QStringLiteral("picture %1 of the list: %2").arg(i + 1).arg(why);
      return package;
    }
    package.records.push_back(std::move(record));
  }
  return package;
}

std::optional<Pixel15Image> DecodeIpkPicture(const ByteSource& source, const IpkRecordInfo& record, QString* error) {
  // The size comes from the file, so it is tested before the whole picture is allocated.
  if (int64_t(record.width) * record.height > kMaxIpkDecodedPixels) {
    if (error) *error = QStringLiteral("the picture is too large to show (%1x%2)").arg(record.width).arg(record.height);
    return std::nullopt;
  }
  Pixel15Image image(record.width, record.height);
  // One buffer serves all tiles, as each is placed before the next is decoded.
  std::vector<uint16_t> tile(size_t(kTileSide) * kTileSide);
  for (int ty = 0; ty < record.tilesY; ++ty) {
    for (int tx = 0; tx < record.tilesX; ++tx) {
      const IpkPackedItem& item = record.tiles[size_t(ty) * size_t(record.tilesX) + size_t(tx)];
      QString why;
      const auto raw = Inflate(source, item, &why);
      // Decoding is tried only if unpacking succeeded; why holds the message of whichever step
      // failed. One bad tile gives up the whole picture.
      if (!raw || !DecodeTilePixels(record, *raw, tile.data(), &why)) {
        if (error) *error = QStringLiteral("tile %1,%2 of %3: %4").arg(tx).arg(ty).arg(record.name, why);
        return std::nullopt;
      }
      PlaceTile(image, tx, ty, tile.data());
    }
  }
  return image;
}

std::optional<Pixel15Image> DecodeIpkThumbnail(const ByteSource& source, const IpkRecordInfo& record, int index,
                                               QString* error) {
  // index is not checked and must name one of the record's thumbnails.
  const IpkThumbInfo& thumb = record.thumbs[size_t(index)];
  const auto raw = Inflate(source, thumb.data, error);
  if (!raw) return std::nullopt;
  const size_t pixels = size_t(thumb.width) * size_t(thumb.height);
  // The file tells the two forms apart only by the length; where both
  // formulas give the same length, the palette form's colour count (at most
  // 256) cannot be the first pixel of the 15-bit form, which has bit 15 set.
  const size_t colours = LE16(raw->data());
  // The lengths coincide, for example, at 16x16: 127 colours take 256 + 2 + 254 = 512 bytes, the
  // same as 256 pixels of 15 bits. The first 16-bit value then decides.
  const bool palette = colours >= 1 && colours <= kMaxPaletteColours && raw->size() == pixels + 2 + 2 * colours;
  if (!palette) {
    if (raw->size() != pixels * 2) {
      if (error) *error = QStringLiteral("the thumbnail is damaged");
      return std::nullopt;
    }
    return PixelsOf15(*raw, thumb.width, thumb.height);
  }
  Pixel15Image image(thumb.width, thumb.height);
  const uint8_t* indices = raw->data() + 2 + 2 * colours;
  for (size_t i = 0; i < pixels; ++i) {
    // An index past the palette would take index bytes for a colour or read beyond the buffer.
    if (indices[i] >= colours) {
      if (error) *error = QStringLiteral("the thumbnail names a colour its palette lacks");
      return std::nullopt;
    }
    // The palette starts after the count, so index 3 is read from byte 2 + 6 = 8.
    image.pixels[i] = LE16(raw->data() + 2 + 2 * indices[i]);
  }
  return image;
}

std::optional<Pixel15Image> DecodeIpkCover(const ByteSource& source, const IpkPackageInfo& package, QString* error) {
  // A package without a cover gives nothing and leaves error untouched, unlike a cover that fails
  // to unpack.
  if (!package.cover) return std::nullopt;
  const auto raw = Inflate(source, *package.cover, error);
  if (!raw) return std::nullopt;
  return PixelsOf15(*raw, package.coverWidth, package.coverHeight);
}

QString IpkBodyFormatName(int bodyFormat) {
  switch (bodyFormat) {
    case kBodyPixel15:
      return QStringLiteral("15-bit pixels");
    case kBodyJpeg444:
      return QStringLiteral("customjpeg 4:4:4");
    case kBodyJpeg420:
      return QStringLiteral("customjpeg 4:2:0");
  }
  // ReadBody refuses such formats, so a record it accepted does not get here.
  return QStringLiteral("unknown (%1)").arg(bodyFormat);
}
