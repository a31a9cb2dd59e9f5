// SPDX-License-Identifier: MIT
#include "ipk.h"

#include "common/apppaths.h"
#include "common/lewriter.h"
#include "customjpeg.h"

namespace {
// Writes the pieces of an image package in little-endian order. The functions taking a QIODevice
// put a writer of their own around it and pass that to the helpers taking a writer, so the
// device's position is the state shared between calls. The header and the offset table go to fixed
// places, while the cover chunk and the picture records start wherever the caller left the device.
// The device must be seekable, as the size of an info block is filled in after its fields.
void WriteBytesZ(LEWriter& out, const QByteArray& bytes) {
  out.write(bytes);
  out.writeU8(0);
}

void WriteUtf16Z(LEWriter& out, const QString& text) {
  for (const QChar c : text) out.writeU16(c.unicode());
  out.writeU16(0);
}

// Name, 0x00, Exif part. The Exif form needs at least one non-empty text.
void WriteInfoFields(LEWriter& out, const TImgData& img) {
  WriteUtf16Z(out, img.fileName);
  out.writeU8(0);
  // Without any text the block ends at the marker, with no empty strings after it.
  if (img.exif.description.isEmpty() && img.exif.dateTime.isEmpty()) {
    out.writeU8(kNoExif);
    return;
  }
  out.writeU8(kWithExif);
  WriteBytesZ(out, img.exif.description);
  WriteBytesZ(out, img.exif.dateTime);
  // Two closing zero bytes belong to the Exif form and count in InfoSize; ReadInfoBlock passes
  // over them unchecked.
  out.writeU8(0);
  out.writeU8(0);
}

void WriteInfoBlock(LEWriter& out, const TImgData& img) {
  const qint64 p = out.position();
  out.writeU32(0);  // InfoSize, filled in below
  WriteInfoFields(out, img);
  const qint64 q = out.position();
  out.seek(p);
  // InfoSize leaves out its own four bytes. "a.jpg" without Exif takes 12 + 1 + 1 bytes, so q is p
  // + 18 and the field holds 14.
  out.writeU32(uint32_t(q - p - 4));
  // Back to the end, or the first thumbnail would overwrite the name.
  out.seek(q);
}

void WriteThumbRecord(LEWriter& out, const TThumb& thumb) {
  out.writeU32(uint32_t(thumb.picture.width));
  out.writeU32(uint32_t(thumb.picture.height));
  out.writeU32(ScaleRatio(thumb.ratio));
  out.writeU32(uint32_t(thumb.rawSize));
  out.writeU32(uint32_t(thumb.packedSize));
  out.write(thumb.packed);
}

void WriteBodyHeader(LEWriter& out, const TImgData& img) {
  out.writeU32(uint32_t(img.picture.width));
  out.writeU32(uint32_t(img.picture.height));
  out.writeU16(uint32_t(img.TilesX));
  // ReadBody skips this field, but needs it to find TilesY at byte 12 of the header.
  out.writeU16(0);
  out.writeU16(uint32_t(img.TilesY));
  out.writeU16(img.BodyFormat);
}

void WriteTileEntry(LEWriter& out, const TTile& tile) {
  // The packed length comes first here, the other way round from a thumbnail record.
  out.writeU16(uint32_t(tile.packedSize));
  out.writeU16(uint32_t(tile.rawSize));
  out.write(tile.packed);
}
}  // namespace

void WriteBytesZ(QIODevice& out, const QByteArray& bytes) {
  LEWriter writer(out);
  WriteBytesZ(writer, bytes);
}

void WriteUtf16Z(QIODevice& out, const QString& text) {
  LEWriter writer(out);
  WriteUtf16Z(writer, text);
}

void WriteHeader(QIODevice& out) {
  QByteArray header(int(kPackageHeaderSize), '\0');
  // The replaced range is as long as the magic, so the header keeps its 512 bytes.
  header.replace(0, int(sizeof(kPackageMagic) - 1), kPackageMagic);
  out.seek(0);
  out.write(header);
}

void WriteOffsets(QIODevice& out, const std::vector<uint32_t>& offsets) {
  LEWriter writer(out);
  writer.seek(kImageCountOffset);
  writer.writeU32(uint32_t(offsets.size()));
  // An offset of 0 tells ReadIpkPackage that the listed picture has no record.
  for (const uint32_t offset : offsets) writer.writeU32(offset);
}

void WriteCoverChunk(QIODevice& out, const TThumb& cover) {
  LEWriter writer(out);
  writer.write(kCoverTag, sizeof(kCoverTag) - 1);
  writer.writeU32(uint32_t(cover.picture.width));
  writer.writeU32(uint32_t(cover.picture.height));
  writer.writeU32(uint32_t(cover.rawSize));
  writer.writeU32(uint32_t(cover.packedSize));
  writer.write(cover.packed);
}

void WriteImageRecord(QIODevice& out, const TImgData& img) {
  LEWriter writer(out);
  WriteInfoBlock(writer, img);
  for (const TThumb& thumb : img.thumbs) WriteThumbRecord(writer, thumb);
  WriteBodyHeader(writer, img);
  // The reader expects the table for these two formats and none for 15-bit bodies.
  if (img.BodyFormat == kBodyJpeg444 || img.BodyFormat == kBodyJpeg420) writer.write(img.jpeg.QuantTableBytes());
  for (const TTile& tile : img.tiles) WriteTileEntry(writer, tile);
}

// A ratio of 0.048 gives 3145.728, stored as 3145.
uint32_t ScaleRatio(double ratio) { return uint32_t(ratio * kScaleRatioOne); }

QString IpkFileName(const QString& outputFolder, const QString& folder) {
  QString path = folder;
  // Without this, "/pics/summer/" would have an empty last component instead of "summer".
  if (path.endsWith(u'/')) path.chop(1);
  const QString component = path.mid(path.lastIndexOf(u'/') + 1);
  // A folder typed without its final "/" still gets the file inside it.
  const QString prefix = outputFolder.isEmpty() ? QString() : WithTrailingSlash(outputFolder);
  return prefix + component + QLatin1String(kIpkExtension);
}
