// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

// Makes test pictures, stores them as image files, and reads finished packages back into plain
// structures that tests can compare. ReadIpk loads the whole file and hands one Reader through the
// offset table, the optional cover and each record, so every parsing step starts where the
// previous one stopped. Reader records a short read in a flag instead of throwing, and ReadIpk
// checks that flag at the end. Format mismatches are reported as gtest expectations, so these
// helpers belong inside a running test.
Picture MakeGradient(int w, int h) {
  return MakePicture(w, h, [w, h](int x, int y) {
    // The divisor is at least 1, so a picture one pixel wide or high does not divide by zero. The
    // sine term stays within 28 to 228 and fits a byte.
    return Bgr{uint8_t(255 * x / std::max(1, w - 1)), uint8_t(255 * y / std::max(1, h - 1)),
               uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03))};
  });
}

namespace {
QImage ToImage(const Picture& p) {
  QImage img(p.width, p.height, QImage::Format_RGB888);
  for (int y = 0; y < p.height; ++y) {
    // Each row is fetched through scanLine because QImage pads rows to four bytes: 26 pixels take
    // 78 bytes but occupy 80.
    uchar* line = img.scanLine(y);
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.pixel(x, y);
      // Picture and RGB888 order their channels oppositely, so the first and third bytes change
      // places.
      line[3 * x] = px[2];
      line[3 * x + 1] = px[1];
      line[3 * x + 2] = px[0];
    }
  }
  return img;
}

void PutU16(QByteArray& b, uint32_t v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void PutU32(QByteArray& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}
}  // namespace

void SavePicture(const Picture& picture, const QString& path, int jpegQuality) {
  // The null format lets Qt choose the encoder from the path's suffix. A failed assertion leaves
  // only this helper; the calling test runs on.
  ASSERT_TRUE(ToImage(picture).save(path, nullptr, jpegQuality)) << path.toStdString();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives an empty array, which ReadIpk then reports as running past
  // the end.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray JpegWithExif(const Picture& picture, const QByteArray& description, const QByteArray& dateTime) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ToImage(picture).save(&buffer, "JPG", 90);

  // TIFF: header, one directory of two ASCII entries, then the texts.
  QByteArray tiff("II*\0", 4);
  PutU32(tiff, 8);
  PutU16(tiff, 2);
  // Offsets count from the start of the TIFF header: 8 + 2 + 24 + 4 = 38. With the description
  // "Beach", its count is 6 and the date text starts at 44.
  const uint32_t textStart = 8 + 2 + 2 * 12 + 4;
  PutU16(tiff, 270);
  PutU16(tiff, 2);
  PutU32(tiff, uint32_t(description.size() + 1));
  PutU32(tiff, textStart);
  PutU16(tiff, 306);
  PutU16(tiff, 2);
  PutU32(tiff, uint32_t(dateTime.size() + 1));
  PutU32(tiff, textStart + uint32_t(description.size() + 1));
  // Zero says that no further directory follows; these are the last 4 bytes counted in textStart.
  PutU32(tiff, 0);
  tiff.append(description).append('\0').append(dateTime).append('\0');

  QByteArray app1("\xFF\xE1", 2);
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  // JPEG lengths are big-endian and include their own two bytes but not the marker: a body of 300
  // bytes gives 302, written 01 2E. The body must therefore stay within 65533 bytes.
  app1.append(char(((body.size() + 2) >> 8) & 0xFF)).append(char((body.size() + 2) & 0xFF));
  app1.append(body);
  // The segment goes directly after the two-byte start-of-image marker.
  return jpeg.left(2) + app1 + jpeg.mid(2);
}

std::vector<uint8_t> Inflate(const uint8_t* data, size_t size, size_t rawSize) {
  // The spare byte exposes a stream that is one byte longer than stated: it still inflates, but
  // the returned size is rawSize + 1. Anything longer fails the status check.
  std::vector<uint8_t> out(rawSize + 1);
  uLongf len = uLongf(out.size());
  const int status = uncompress(out.data(), &len, data, uLong(size));
  EXPECT_EQ(status, Z_OK);
  out.resize(len);
  return out;
}

namespace {
class Reader {
 public:
  explicit Reader(const QByteArray& d) : d_(d) {}
  size_t pos = 0;
  // Once false it stays false, so a single check after many reads is enough.
  bool ok = true;
  // Reads n bytes, at most 4, lowest first: 2C 01 gives 300. A short read returns 0 and leaves pos
  // unmoved.
  uint32_t le(int n) {
    if (pos + size_t(n) > size_t(d_.size())) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(d_[qsizetype(pos + i)])) << (8 * i);
    pos += size_t(n);
    return v;
  }
  const uint8_t* take(size_t n) {
    if (pos + n > size_t(d_.size())) {
      ok = false;
      return nullptr;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(d_.constData()) + pos;
    pos += n;
    return p;
  }
  QByteArray cstr() {
    QByteArray s;
    while (ok) {
      const uint32_t c = le(1);
      if (!ok || c == 0) break;
      s.append(char(c));
    }
    return s;
  }
  IpkPacked packed() {
    IpkPacked p;
    p.rawSize = le(4);
    p.compSize = le(4);
    if (const uint8_t* data = take(p.compSize)) p.raw = Inflate(data, p.compSize, p.rawSize);
    return p;
  }

 private:
  // Held by reference, so the array must outlive the Reader and any pointer from take().
  const QByteArray& d_;
};

IpkRecord ReadRecord(Reader& r) {
  IpkRecord rec;
  rec.offset = uint32_t(r.pos);
  rec.infoSize = r.le(4);
  // The size excludes its own field. For "p0.png" without Exif it is 12 + 2 + 1 + 1 = 16.
  const size_t infoEnd = r.pos + rec.infoSize;
  for (uint32_t c; (c = r.le(2)) != 0 && r.ok;) rec.name.append(QChar(char16_t(c)));
  EXPECT_EQ(r.le(1), 0u);
  rec.hasExif = r.le(1) == 1;
  if (rec.hasExif) {
    rec.description = r.cstr();
    rec.dateTime = r.cstr();
    EXPECT_EQ(r.le(1), 0u);
    EXPECT_EQ(r.le(1), 0u);
  }
  EXPECT_EQ(r.pos, infoEnd) << "InfoSize does not match the info block";
  for (IpkThumb& t : rec.thumbs) {
    t.width = r.le(4);
    t.height = r.le(4);
    t.scaleRatio = r.le(4);
    t.data = r.packed();
  }
  rec.width = r.le(4);
  rec.height = r.le(4);
  rec.tilesX = uint16_t(r.le(2));
  rec.reserved = uint16_t(r.le(2));
  rec.tilesY = uint16_t(r.le(2));
  rec.bodyFormat = uint16_t(r.le(2));
  // Only these two formats carry a table of 64 values; otherwise the tiles follow at once.
  if (rec.bodyFormat == 1 || rec.bodyFormat == 2)
    for (int i = 0; i < 64; ++i) rec.quant.push_back(uint16_t(r.le(2)));
  // Checking ok ends the loop early when a truncated file states a large tile count.
  for (int i = 0; i < rec.tilesX * rec.tilesY && r.ok; ++i) {
    IpkTile t;
    t.compSize = uint16_t(r.le(2));
    t.rawSize = uint16_t(r.le(2));
    if (const uint8_t* data = r.take(t.compSize)) t.raw = Inflate(data, t.compSize, t.rawSize);
    EXPECT_EQ(t.raw.size(), t.rawSize);
    rec.tiles.push_back(std::move(t));
  }
  return rec;
}
}  // namespace

IpkFile ReadIpk(const QString& path) {
  const QByteArray d = ReadBytes(path);
  IpkFile f;
  f.size = uint64_t(d.size());
  Reader r(d);
  f.header = d.left(512);
  r.pos = 512;
  f.count = r.le(4);
  for (uint32_t i = 0; i < f.count && r.ok; ++i) f.offsets.push_back(r.le(4));
  // The tag is peeked at without moving pos, so without a cover the first record starts right
  // here.
  if (d.mid(qsizetype(r.pos), 4) == "EXT0") {
    r.pos += 4;
    IpkCover c;
    c.width = r.le(4);
    c.height = r.le(4);
    c.data = r.packed();
    f.cover = c;
  }
  size_t expected = r.pos;  // records follow one another directly
  for (const uint32_t offset : f.offsets) {
    if (offset == 0) {
      // An empty entry keeps records and offsets at matching indexes; it takes no space, so
      // expected stays unchanged.
      f.records.push_back(std::nullopt);
      continue;
    }
    EXPECT_EQ(offset, expected) << "a record does not follow the previous one directly";
    r.pos = offset;
    f.records.push_back(ReadRecord(r));
    expected = r.pos;
  }
  EXPECT_TRUE(r.ok) << "a structure runs past the end of " << path.toStdString();
  EXPECT_EQ(expected, d.size()) << "bytes after the last record";
  return f;
}
