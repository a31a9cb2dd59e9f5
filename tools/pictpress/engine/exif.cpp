// SPDX-License-Identifier: MIT
#include "exif.h"

#include <QFileInfo>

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
  TiffReader(QByteArrayView data, qsizetype pos, bool bigEndian)
      : data_(reinterpret_cast<const uint8_t*>(data.constData())), size_(data.size()), pos_(pos), big_(bigEndian) {}

  uint32_t read(int bytes) {
    if (pos_ < 0 || pos_ > size_ - bytes) return 0;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const uint32_t b = data_[pos_ + i];
      v |= big_ ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    pos_ += bytes;
    return v;
  }
  uint32_t read16() { return read(2); }
  uint32_t read32() { return read(4); }

 private:
  const uint8_t* data_;
  qsizetype size_;
  qsizetype pos_;
  bool big_;
};

// The first APP1 Exif marker anywhere in the data. Candidates start at an
// 0xFF byte, which memchr finds far faster than a test at every position.
qsizetype FindMarker(QByteArrayView data) {
  const char* p = data.constData();
  const qsizetype last = data.size() - kMarkerLength;  // the last position a marker fits
  for (qsizetype i = 0; i <= last; ++i) {
    const void* ff = std::memchr(p + i, kMarker[0], size_t(last - i + 1));
    if (!ff) break;
    i = static_cast<const char*>(ff) - p;
    if (std::memcmp(p + i, kMarker, kLengthBytesAt) == 0 &&
        std::memcmp(p + i + kLengthBytesAt + 2, kMarker + kLengthBytesAt + 2, kMarkerLength - kLengthBytesAt - 2) == 0)
      return i;
  }
  return -1;
}

// The bytes from pos up to the first zero byte or the end of the data; empty
// when pos lies outside the data.
QByteArray TextAt(QByteArrayView data, qint64 pos) {
  if (pos < 0 || pos >= data.size()) return {};
  const char* start = data.constData() + pos;
  const void* zero = std::memchr(start, 0, size_t(data.size() - pos));
  const qsizetype length = zero ? static_cast<const char*>(zero) - start : data.size() - pos;
  return QByteArray(start, length);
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

bool ParseExif(QByteArrayView data, ExifTexts& texts) {
  const qsizetype marker = FindMarker(data);
  if (marker < 0) return false;
  const qsizetype tiff = marker + kMarkerLength;
  if (tiff + kTiffMarkLength > data.size()) return false;

  const char* mark = data.constData() + tiff;
  bool bigEndian;
  if (std::memcmp(mark, kBigEndianMark, kTiffMarkLength) == 0)
    bigEndian = true;
  else if (std::memcmp(mark, kLittleEndianMark, kTiffMarkLength) == 0)
    bigEndian = false;
  else
    return false;

  TiffReader reader(data, tiff + kFirstDirectoryAt, bigEndian);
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
  texts.description = ShapeDescription(TextAt(data, descriptionAt));
  texts.dateTime = ShapeDateTime(TextAt(data, dateTimeAt));
  return true;
}

namespace {
bool IsJpgName(const QString& path) { return QFileInfo(path).suffix().toLower() == QLatin1String("jpg"); }
}  // namespace

std::optional<ExifTexts> ExifOfFile(const QString& path, QByteArrayView bytes) {
  ExifTexts texts;
  if (!IsJpgName(path) || !ParseExif(bytes, texts)) return std::nullopt;
  return texts;
}

std::optional<ExifTexts> ReadExif(const QString& path) {
  if (!IsJpgName(path)) return std::nullopt;
  QString error;
  const std::optional<QByteArray> data = ReadRegularFile(path, MaxPictureFileBytes, error);
  if (!data) return std::nullopt;
  return ExifOfFile(path, *data);
}
