// SPDX-License-Identifier: MIT
#include "exif.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "common/inputfile.h"
#include "common/pictures.h"

namespace {

// APP1 marker, two length bytes of any value, "Exif" and two zero bytes.
constexpr int kMarkerLength = 10;
constexpr int kLengthBytesAt = 2;
constexpr char kMarker[kMarkerLength + 1] = "\xFF\xE1??Exif\0\0";
constexpr char kBigEndianMark[] = "MM\x00\x2A";
constexpr char kLittleEndianMark[] = "II\x2A\x00";
constexpr int kTiffMarkLength = 4;
// The first directory is taken to follow the TIFF header directly; the header's
// own offset to it is read and not followed.
constexpr int kFirstDirectoryAt = 8;

constexpr uint32_t kTagDescription = 270;
constexpr uint32_t kTagDateTime = 306;
constexpr int kMaxDescription = 254;
constexpr int kMaxDateTime = 20;
// Date-time "YYYY:MM:DD hh:mm:ss": the colons after year and month.
constexpr int kYearColonAt = 4;
constexpr int kMonthColonAt = 7;
constexpr int kMinDateLengthForSlashes = 10;

// Sequential reads in the file's byte order. A read that would pass the end
// yields 0 and leaves the position where it was.
class TiffReader {
 public:
  TiffReader(const ByteSource& source, qint64 pos, bool bigEndian) : source_(source), pos_(pos), big_(bigEndian) {}

  uint32_t read(int bytes) {
    uint8_t b[4];
    if (!source_.readAt(pos_, b, bytes)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= big_ ? uint32_t(b[i]) << (8 * (bytes - 1 - i)) : uint32_t(b[i]) << (8 * i);
    pos_ += bytes;
    return v;
  }
  uint32_t read16() { return read(2); }
  uint32_t read32() { return read(4); }

 private:
  const ByteSource& source_;
  qint64 pos_;
  bool big_;
};

// The data is searched a piece at a time, each piece overlapping the last by
// a marker's length less one, so that a marker across two pieces is seen.
constexpr qint64 kSearchPiece = 64 * 1024;

// The first APP1 Exif marker anywhere in the data. Candidates start at an
// 0xFF byte, which memchr finds far faster than a test at every position.
qint64 FindMarker(const ByteSource& source) {
  QByteArray piece;
  for (qint64 start = 0; start + kMarkerLength <= source.size(); start += kSearchPiece - (kMarkerLength - 1)) {
    piece.resize(qsizetype(std::min(kSearchPiece, source.size() - start)));
    if (!source.readAt(start, piece.data(), piece.size())) return -1;
    const char* p = piece.constData();
    const qsizetype last = piece.size() - kMarkerLength;  // the last position a marker fits
    for (qsizetype i = 0; i <= last; ++i) {
      const void* ff = std::memchr(p + i, kMarker[0], size_t(last - i + 1));
      if (!ff) break;
      i = static_cast<const char*>(ff) - p;
      if (std::memcmp(p + i, kMarker, kLengthBytesAt) == 0 &&
          std::memcmp(p + i + kLengthBytesAt + 2, kMarker + kLengthBytesAt + 2, kMarkerLength - kLengthBytesAt - 2) ==
              0)
        return start + i;
    }
  }
  return -1;
}

// The bytes from pos up to the first zero byte or the end of the data; empty
// when pos lies outside the data.
QByteArray TextAt(const ByteSource& source, qint64 pos) {
  constexpr qint64 kTextPiece = 256;
  QByteArray text;
  if (pos < 0) return text;
  for (qint64 at = pos; at < source.size(); at += kTextPiece) {
    char piece[kTextPiece];
    const qint64 n = std::min(kTextPiece, source.size() - at);
    if (!source.readAt(at, piece, n)) break;
    const void* zero = std::memchr(piece, 0, size_t(n));
    text.append(piece, zero ? static_cast<const char*>(zero) - piece : n);
    if (zero) break;
  }
  return text;
}

// Drops leading and trailing spaces and control characters (bytes up to 0x20).
QByteArray Trim(const QByteArray& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && uint8_t(text[begin]) <= ' ') ++begin;
  while (end > begin && uint8_t(text[end - 1]) <= ' ') --end;
  return text.mid(begin, end - begin);
}

QByteArray ShapeDescription(const QByteArray& raw) { return Trim(raw).left(kMaxDescription); }

// "2006:05:14 10:21:08" becomes "2006/05/14 10:21:08".
QByteArray ShapeDateTime(const QByteArray& raw) {
  QByteArray text = raw.left(kMaxDateTime);
  if (text.size() >= kMinDateLengthForSlashes) {
    if (text[kYearColonAt] == ':') text[kYearColonAt] = '/';
    if (text[kMonthColonAt] == ':') text[kMonthColonAt] = '/';
  }
  return Trim(text).left(kMaxDateTime);
}

}  // namespace

bool ParseExif(const ByteSource& source, ExifTexts& texts) {
  const qint64 marker = FindMarker(source);
  if (marker < 0) return false;
  const qint64 tiff = marker + kMarkerLength;
  char mark[kTiffMarkLength];
  if (!source.readAt(tiff, mark, kTiffMarkLength)) return false;

  bool bigEndian;
  if (std::memcmp(mark, kBigEndianMark, kTiffMarkLength) == 0)
    bigEndian = true;
  else if (std::memcmp(mark, kLittleEndianMark, kTiffMarkLength) == 0)
    bigEndian = false;
  else
    return false;

  TiffReader reader(source, tiff + kFirstDirectoryAt, bigEndian);
  const uint32_t entries = reader.read16();
  qint64 descriptionAt = -1, dateTimeAt = -1;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t tag = reader.read16();
    reader.read16();  // type
    reader.read32();  // count
    const uint32_t value = reader.read32();
    if (tag == kTagDescription) descriptionAt = tiff + qint64(value);
    if (tag == kTagDateTime) dateTimeAt = tiff + qint64(value);
  }

  // Trimming also empties a text of spaces only.
  texts.description = ShapeDescription(TextAt(source, descriptionAt));
  texts.dateTime = ShapeDateTime(TextAt(source, dateTimeAt));
  return true;
}

bool ParseExif(QByteArrayView data, ExifTexts& texts) {
  const MemorySource source(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
  return ParseExif(source, texts);
}

std::optional<ExifTexts> ReadExif(const QString& path) {
  if (QFileInfo(path).suffix().toLower() != QLatin1String("jpg")) return std::nullopt;
  FileSource source;
  ExifTexts texts;
  if (!source.open(path, nullptr) || !ParseExif(source, texts)) return std::nullopt;
  return texts;
}
