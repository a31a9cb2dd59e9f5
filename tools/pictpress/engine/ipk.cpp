#include "ipk.h"

#include "common/apppaths.h"
#include "customjpeg.h"

namespace {
void WriteLE(QIODevice& out, uint32_t value, int bytes) {
  char buf[4];
  for (int i = 0; i < bytes; ++i) buf[i] = char((value >> (8 * i)) & 0xFF);
  out.write(buf, bytes);
}

void WriteBuffer(QIODevice& out, const std::vector<uint8_t>& data) {
  out.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
}

// Name, 0x00, Exif part. The Exif form needs at least one non-empty text.
void WriteInfoFields(QIODevice& out, const TImgData& img) {
  WriteUtf16Z(out, img.fileName);
  WriteU8(out, 0);
  if (img.exif.description.isEmpty() && img.exif.dateTime.isEmpty()) {
    WriteU8(out, kNoExif);
    return;
  }
  WriteU8(out, kWithExif);
  WriteBytesZ(out, img.exif.description);
  WriteBytesZ(out, img.exif.dateTime);
  WriteU8(out, 0);
  WriteU8(out, 0);
}

void WriteInfoBlock(QIODevice& out, const TImgData& img) {
  const qint64 p = out.pos();
  WriteU32(out, 0);  // InfoSize, filled in below
  WriteInfoFields(out, img);
  const qint64 q = out.pos();
  out.seek(p);
  WriteU32(out, uint32_t(q - p - 4));
  out.seek(q);
}

void WriteThumbRecord(QIODevice& out, const TThumb& thumb) {
  WriteU32(out, uint32_t(thumb.picture.width));
  WriteU32(out, uint32_t(thumb.picture.height));
  WriteU32(out, ScaleRatio(thumb.ratio));
  WriteU32(out, uint32_t(thumb.rawSize));
  WriteU32(out, uint32_t(thumb.packedSize));
  WriteBuffer(out, thumb.packed);
}

void WriteBodyHeader(QIODevice& out, const TImgData& img) {
  WriteU32(out, uint32_t(img.picture.width));
  WriteU32(out, uint32_t(img.picture.height));
  WriteU16(out, uint32_t(img.TilesX));
  WriteU16(out, 0);
  WriteU16(out, uint32_t(img.TilesY));
  WriteU16(out, img.BodyFormat);
}

void WriteTileEntry(QIODevice& out, const TTile& tile) {
  WriteU16(out, uint32_t(tile.packedSize));
  WriteU16(out, uint32_t(tile.rawSize));
  WriteBuffer(out, tile.packed);
}
}  // namespace

void WriteU8(QIODevice& out, uint32_t value) { WriteLE(out, value, 1); }
void WriteU16(QIODevice& out, uint32_t value) { WriteLE(out, value, 2); }
void WriteU32(QIODevice& out, uint32_t value) { WriteLE(out, value, 4); }

void WriteBytesZ(QIODevice& out, const QByteArray& bytes) {
  out.write(bytes);
  WriteU8(out, 0);
}

void WriteUtf16Z(QIODevice& out, const QString& text) {
  for (const QChar c : text) WriteU16(out, c.unicode());
  WriteU16(out, 0);
}

void WriteHeader(QIODevice& out) {
  QByteArray header(int(kPackageHeaderSize), '\0');
  header.replace(0, int(sizeof(kPackageMagic) - 1), kPackageMagic);
  out.seek(0);
  out.write(header);
}

void WriteOffsets(QIODevice& out, const std::vector<uint32_t>& offsets) {
  out.seek(kImageCountOffset);
  WriteU32(out, uint32_t(offsets.size()));
  for (const uint32_t offset : offsets) WriteU32(out, offset);
}

void WriteCoverChunk(QIODevice& out, const TThumb& cover) {
  out.write(kCoverTag, qint64(sizeof(kCoverTag) - 1));
  WriteU32(out, uint32_t(cover.picture.width));
  WriteU32(out, uint32_t(cover.picture.height));
  WriteU32(out, uint32_t(cover.rawSize));
  WriteU32(out, uint32_t(cover.packedSize));
  WriteBuffer(out, cover.packed);
}

void WriteImageRecord(QIODevice& out, const TImgData& img) {
  WriteInfoBlock(out, img);
  for (const TThumb& thumb : img.thumbs) WriteThumbRecord(out, thumb);
  WriteBodyHeader(out, img);
  if (img.BodyFormat == kBodyJpeg444 || img.BodyFormat == kBodyJpeg420) WriteBuffer(out, QuantTableBytes());
  for (const TTile& tile : img.tiles) WriteTileEntry(out, tile);
}

uint32_t ScaleRatio(double ratio) { return uint32_t(ratio * kScaleRatioOne); }

QString IpkFileName(const QString& outputFolder, const QString& folder) {
  QString path = folder;
  if (path.endsWith(u'/')) path.chop(1);
  const QString component = path.mid(path.lastIndexOf(u'/') + 1);
  // A folder typed without its final "/" still gets the file inside it.
  const QString prefix = outputFolder.isEmpty() ? QString() : WithTrailingSlash(outputFolder);
  return prefix + component + QLatin1String(kIpkExtension);
}
