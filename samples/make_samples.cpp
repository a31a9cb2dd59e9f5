// SPDX-License-Identifier: MIT
// Makes the bundled sample folder samples/pictures/: three photo-like JPEGs
// (one of them with Exif description and date-time), a PNG with
// transparency, a BMP and a cover picture. Run once; the output is committed.
//   make_pictpress_samples DIR
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "photogen.h"

namespace {
void PutU16(QByteArray& b, uint32_t v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); }
void PutU32(QByteArray& b, uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

// An APP1 Exif segment with a little-endian TIFF directory of two ASCII
// entries: ImageDescription (270) and DateTime (306).
QByteArray ExifSegment(const QByteArray& description, const QByteArray& dateTime) {
  QByteArray tiff("II*\0", 4);
  PutU32(tiff, 8);
  PutU16(tiff, 2);
  const uint32_t textStart = 8 + 2 + 2 * 12 + 4;
  const struct {
    uint16_t tag;
    const QByteArray& text;
    uint32_t offset;
  } entries[] = {{270, description, textStart}, {306, dateTime, textStart + uint32_t(description.size() + 1)}};
  for (const auto& e : entries) {
    PutU16(tiff, e.tag);
    PutU16(tiff, 2);  // ASCII
    PutU32(tiff, uint32_t(e.text.size() + 1));
    PutU32(tiff, e.offset);
  }
  PutU32(tiff, 0);  // no next directory
  tiff.append(description).append('\0').append(dateTime).append('\0');
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  segment.append(char(((body.size() + 2) >> 8) & 0xFF)).append(char((body.size() + 2) & 0xFF));
  return segment + body;
}

bool Save(const QImage& img, const QString& path, int quality = 82) {
  if (img.save(path, nullptr, quality)) return true;
  std::fprintf(stderr, "can not write %s\n", qPrintable(path));
  return false;
}

bool SaveJpegWithExif(const QImage& img, const QString& path, const QByteArray& description,
                      const QByteArray& dateTime) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "JPG", 82)) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(jpeg.left(2) + ExifSegment(description, dateTime) + jpeg.mid(2));
  return true;
}

// A badge with a soft transparent edge over a see-through background.
QImage TransparentBadge(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
      const double d = std::sqrt(dx * dx + dy * dy);
      const int alpha = std::clamp(int((1.0 - d) * 600), 0, 255);
      const bool stripe = ((x + y) / 16) % 2;
      img.setPixel(x, y, qRgba(stripe ? 240 : 40, 120 + y * 100 / h, stripe ? 40 : 220, alpha));
    }
  return img;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictpress_samples DIR\n");
    return 2;
  }
  const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
  QDir().mkpath(dir);
  bool ok = true;
  ok &= Save(MakePhoto(1280, 960, kNoon, 1), dir + "meadow.jpg", 70);
  ok &= Save(MakePhoto(900, 1200, kMist, 2), dir + "misty_ridge.jpg", 70);
  ok &= SaveJpegWithExif(MakePhoto(1440, 960, kDusk, 3), dir + "harbour_dusk.jpg",
                         "Harbour at dusk, seen from the hill", "2006:05:14 18:21:08");
  ok &= Save(TransparentBadge(320, 240), dir + "badge.png");
  ok &= Save(MakePhoto(256, 192, kNoon, 4), dir + "small_scene.bmp");
  ok &= Save(MakePhoto(512, 384, kDusk, 5), dir + "_imgview_cover.jpg", 80);
  return ok ? 0 : 1;
}
