// SPDX-License-Identifier: MIT
// IPK layout: each written package is read back the way the image viewer
// reads it and compared with what the format defines.
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/mltext.h"
#include "common/pictures.h"
#include "customjpeg.h"
#include "fixtures.h"
#include "ipk.h"
#include "prepare.h"
#include "run.h"
#include "thumbnails.h"

namespace {
// Checks package bytes along two paths. The fixture tests put picture files into a temporary
// folder, run ConvertFolder on it through Convert, and parse the result with ReadIpk to compare
// sizes, offsets and pixels. The IpkWriters tests call the writers on a QBuffer and compare the
// bytes directly. Convert and ipk() derive the same path from out and folder, so a test has to
// call ReadIpk after the Convert whose package it means to see. One messenger serves all
// conversions of a test.
class IpkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMLType(kMLEnglish);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a folder
    // that could not be created.
    ASSERT_TRUE(dir.isValid());
    // Both paths end in a slash because the tests append bare file names to folder. The package
    // name comes from the last component, here pics.ipk.
    folder = dir.path() + QStringLiteral("/pics/");
    out = dir.path() + QStringLiteral("/out/");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(out));
  }
  FolderResult Convert(const PictpressSettings& s) {
    ConversionHooks hooks;
    // The lambda holds its own copy of the settings, so what it returns does not depend on the
    // caller's object.
    hooks.settings = [s] { return s; };
    return ConvertFolder({folder, IpkFileName(out, folder)}, hooks, messenger);
  }
  QString ipk() const { return IpkFileName(out, folder); }

  // Its destructor removes the pictures and packages below it, so a test leaves nothing for the
  // next one to find.
  QTemporaryDir dir;
  QString folder, out;
  RecordingMessenger messenger;
};

// Bgr stores blue first, so arguments given as red, green, blue are turned round here.
Bgr Flat(uint8_t r, uint8_t g, uint8_t b) { return Bgr{b, g, r}; }

TEST(IpkFileName, LastComponentOfTheFolder) {
  struct Case {
    const char *output, *folder, *want;
  } cases[] = {
      {"/out/", "/home/me/photos/trip/", "/out/trip.ipk"},
      {"/out/", "/", "/out/.ipk"},               // a mount root has no name
      {"/out", "/data/pics/", "/out/pics.ipk"},  // output folder without its "/"
      {"/out/", "/data/pics", "/out/pics.ipk"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IpkFileName(QString::fromUtf8(c.output), QString::fromUtf8(c.folder)), QString::fromUtf8(c.want));
}

TEST(IpkWriters, HeaderOffsetsAndSmallWriters) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadWrite);
  WriteHeader(buf);
  WriteOffsets(buf, {0, 0});
  // The second call writes over the placeholder offsets at byte 512 and does not append; otherwise
  // the size below would be 12 bytes larger. A package needs this because the record offsets are
  // known only once the records are written.
  WriteOffsets(buf, {0x01020304, 7});
  WriteBytesZ(buf, "ab");
  WriteUtf16Z(buf, QStringLiteral("\u00e9x"));
  // The last 6 bytes are two UTF-16LE units, E9 00 and 78 00, and a two-byte zero. The whole comes
  // to 533 bytes.
  ASSERT_EQ(bytes.size(), 512 + 4 + 8 + 3 + 6);
  EXPECT_EQ(bytes.left(16), QByteArray("PackedImages01\0\0", 16));
  EXPECT_EQ(bytes.mid(16, 496), QByteArray(496, '\0'));
  EXPECT_EQ(bytes.mid(512, 12), QByteArray("\x02\0\0\0\x04\x03\x02\x01\x07\0\0\0", 12));
  EXPECT_EQ(bytes.mid(524), QByteArray("ab\0\xe9\0x\0\0\0", 9));
}

TEST_F(IpkTest, LayoutOfAWrittenPackage) {
  // a.png: 20x10, thumbnails scaled up; b.bmp: 100x70, edge tiles; c.jpg does
  // not load; d.jpg carries Exif texts; the cover is a PNG.
  const Picture a = MakePicture(20, 10, [](int x, int y) { return Flat(uint8_t(x * 12), uint8_t(y * 25), 77); });
  const Picture b =
      MakePicture(100, 70, [](int x, int y) { return Flat(uint8_t(x * 2), uint8_t(y * 3), uint8_t(x ^ y)); });
  SavePicture(a, folder + "a.png");
  SavePicture(b, folder + "b.bmp");
  WriteBytes(folder + "c.jpg", QByteArray("\xFF\xD8\xFF\xE0 truncated", 15));
  WriteBytes(folder + "d.jpg", JpegWithExif(MakeGradient(64, 48), "  A harbour at dusk  ", "2004:05:06 12:34:56"));
  SavePicture(MakePicture(300, 300, [](int, int) { return Flat(10, 20, 30); }), folder + "_imgview_cover.png");

  PictpressSettings s;
  s.Format = kFormatListZlib;
  // With dithering on, the tile pixels of b.bmp would carry error from their neighbours, and the
  // plain truncation expected below would not hold.
  s.zlib_Dither15bitChk = false;
  s.Thumb4864_15bit = false;  // small thumbnails as palettes
  s.Thumb192256_15bit = true;
  const FolderResult result = Convert(s);
  EXPECT_EQ(result.outcome, FolderOutcome::Written);
  // The cover is neither a converted picture nor a slot: a, b and d make 3, c.jpg is the one
  // skipped, and the package lists four offsets.
  EXPECT_EQ(result.converted, 3);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_TRUE(result.cover);
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains(folder + "c.jpg")) << messenger.shown[0].toStdString();

  const IpkFile f = ReadIpk(ipk());
  EXPECT_EQ(f.header, QByteArray("PackedImages01").append(QByteArray(498, '\0')));
  ASSERT_EQ(f.count, 4u);
  EXPECT_EQ(f.offsets[2], 0u);  // c.jpg keeps its slot
  ASSERT_TRUE(f.cover);
  EXPECT_EQ(f.cover->width, 256u);
  EXPECT_EQ(f.cover->height, 192u);
  EXPECT_EQ(f.cover->data.rawSize, 256u * 192 * 2);
  EXPECT_EQ(f.cover->data.raw.size(), 256u * 192 * 2);

  // a.png
  const IpkRecord& ra = *f.records[0];
  EXPECT_EQ(ra.name, "a.png");
  EXPECT_EQ(ra.infoSize, 2u * 5 + 4);  // no Exif: name, its zero, 0x00 0x00
  EXPECT_FALSE(ra.hasExif);
  // The 2:1 picture is limited by the width of each box, so the heights are half the widths.
  const uint32_t wantThumb[4][2] = {{48, 24}, {64, 32}, {192, 96}, {256, 128}};
  for (int i = 0; i < 4; ++i) {
    const IpkThumb& t = ra.thumbs[i];
    EXPECT_EQ(t.width, wantThumb[i][0]);
    EXPECT_EQ(t.height, wantThumb[i][1]);
    // The ratio is 16.16 fixed point with the rest cut off: 48 / 20 = 2.4 gives 157286.4, stored
    // as 157286.
    EXPECT_EQ(t.scaleRatio, uint32_t(double(t.width) / 20.0 * 65536.0));
    EXPECT_GT(t.scaleRatio, 65536u);  // scaled up
    EXPECT_EQ(t.data.raw.size(), t.data.rawSize);
    if (i < 2) {  // palette form: count, colours, one index per pixel
      // The number of colours depends on the picture, so the expected length is built from the
      // count in the payload: 48x24 pixels with n colours take 1152 + 2 + 2n bytes.
      const uint16_t n = U16At(t.data.raw, 0);
      EXPECT_GE(n, 1);
      EXPECT_LE(n, 256);
      EXPECT_EQ(t.data.rawSize, t.width * t.height + 2 + 2u * n);
      for (int k = 0; k < n; ++k) EXPECT_TRUE(U16At(t.data.raw, size_t(2 + 2 * k)) & 0x8000);
      // The indexes start after the count and the n two-byte colours. An index of n or more would
      // look up a colour beyond the palette.
      for (size_t k = 2 + 2u * n; k < t.data.raw.size(); ++k) ASSERT_LT(t.data.raw[k], n);
    } else {
      EXPECT_EQ(t.data.rawSize, t.width * t.height * 2);
    }
  }
  EXPECT_EQ(ra.thumbs[1].scaleRatio, 209715u);  // 64 / 20 x 65536
  EXPECT_EQ(ra.width, 20u);
  EXPECT_EQ(ra.height, 10u);
  EXPECT_EQ(ra.tilesX, 1);
  EXPECT_EQ(ra.reserved, 0);
  EXPECT_EQ(ra.tilesY, 1);
  EXPECT_EQ(ra.bodyFormat, 0);
  EXPECT_TRUE(ra.quant.empty());

  // b.bmp: every tile pixel is the source pixel truncated, or the fill colour.
  const IpkRecord& rb = *f.records[1];
  EXPECT_EQ(rb.name, "b.bmp");
  ASSERT_EQ(rb.tilesX, 2);
  ASSERT_EQ(rb.tilesY, 2);
  // The fill is 8-bit 31 in each channel cut to five bits, 31 >> 3 = 3, which gives 0x8C63.
  const uint16_t fill = 0x8000 | (3 << 10) | (3 << 5) | 3;
  for (int t = 0; t < 4; ++t) {
    ASSERT_EQ(rb.tiles[size_t(t)].rawSize, 8192);
    // Tiles are stored row by row: t = 3 is column 1, row 1. It starts at source pixel (64, 64),
    // and 36 of its columns and 6 of its rows lie inside the picture.
    const int tx = t % 2, ty = t / 2;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int px = 64 * tx + x, py = 64 * ty + y;
        uint16_t want = fill;
        if (px < 100 && py < 70) {
          // The picture in memory can serve as the reference because a BMP keeps its pixels
          // without loss. The bytes are blue first, hence the reversed indexes.
          const uint8_t* s8 = b.pixel(px, py);
          want = Pixel15(s8[2], s8[1], s8[0]);
        }
        ASSERT_EQ(U16At(rb.tiles[size_t(t)].raw, size_t(2 * (64 * y + x))), want) << t << " " << x << "," << y;
      }
  }

  // d.jpg: Exif texts, trimmed and with slashes in the date.
  const IpkRecord& rd = *f.records[3];
  EXPECT_TRUE(rd.hasExif);
  EXPECT_EQ(rd.description, "A harbour at dusk");
  EXPECT_EQ(rd.dateTime, "2004/05/06 12:34:56");
  // The name takes 10 bytes and its zero 2, then come 0x00, the 0x01 that announces texts, 17
  // characters and a zero, 19 and a zero, and two closing zeros: 54.
  EXPECT_EQ(rd.infoSize, 2u * 5 + 2 + 1 + 1 + 17 + 1 + 19 + 1 + 2);
}

TEST_F(IpkTest, CustomJpegBodyCarriesTheQuantTableAndEncodedTiles) {
  // 130 columns need three tiles, the last with 2 picture columns and 62 of fill; 64 rows fit one
  // row of tiles exactly.
  const Picture pic = MakeGradient(130, 64);
  SavePicture(pic, folder + "g.png");
  PictpressSettings s;
  s.Format = kFormatListCustomJpeg;
  s.customjpeg_QualityBar = 50;
  s.UseExif = false;
  ASSERT_EQ(Convert(s).outcome, FolderOutcome::Written);
  const IpkFile f = ReadIpk(ipk());
  const IpkRecord& r = *f.records[0];
  EXPECT_EQ(r.bodyFormat, 2);
  ASSERT_EQ(r.quant.size(), 64u);
  EXPECT_EQ(r.quant[0], 1);
  EXPECT_EQ(r.quant[1], 44);
  EXPECT_EQ(r.quant[8], 48);
  EXPECT_EQ(r.quant[63], 396);
  ASSERT_EQ(r.tilesX, 3);
  // Each tile is the 4:2:0 encoding of the cut tile (fill colour at the right).
  Picture loaded;
  ASSERT_TRUE(LoadPicture(folder + "g.png", loaded));
  const CustomJpegEncoder jpeg(50);
  RecordingMessenger m;
  for (int tx = 0; tx < 3; ++tx) {
    Picture tile = MakePicture(64, 64, [&](int x, int y) {
      const int px = 64 * tx + x;
      if (px >= loaded.width) return Flat(31, 31, 31);
      const uint8_t* p = loaded.pixel(px, y);
      return Bgr{p[0], p[1], p[2]};
    });
    // The expected bytes come from the same encoder class, so equality shows that the right
    // pixels, fill and quality reached it.
    const std::vector<uint8_t> want = jpeg.EncodeTile420(tile, false, m);
    EXPECT_EQ(r.tiles[size_t(tx)].raw, want) << tx;
    // A 4:2:0 tile has 16 groups of six blocks, so this bound is 66 bytes for each of the 96
    // blocks.
    EXPECT_LE(r.tiles[size_t(tx)].rawSize, 6336);
  }
}

TEST(IpkWriters, ExifPartOfTheInfoBlock) {
  // Name "p.jpg" in UTF-16LE with its zero, 0x00, then the Exif part.
  const QByteArray name("p\0.\0j\0p\0g\0\0\0\0", 13);
  // Two literals are split before the date because "\0" followed by "2004" would be read as the
  // octal escape \020.
  struct Case {
    QByteArray description, dateTime, exifPart;
  } cases[] = {
      {"", "", QByteArray("\0", 1)},
      {"", "2004/05/06 12:34:56",
       QByteArray("\x01\0"
                  "2004/05/06 12:34:56\0\0\0",
                  24)},
      {"Quay", "", QByteArray("\x01Quay\0\0\0\0", 9)},
      {"Quay", "2004/05/06",
       QByteArray("\x01Quay\0"
                  "2004/05/06\0\0\0",
                  19)},
  };
  for (const Case& c : cases) {
    TImgData img;
    img.fileName = QStringLiteral("p.jpg");
    img.exif = {c.description, c.dateTime};
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Just the name and texts are set, with no prepared thumbnails or tiles, so the checks stop at
    // the end of the info block.
    WriteImageRecord(buf, img);
    const QByteArray info = name + c.exifPart;
    // The length does not count its own four bytes. Building it from one char holds for blocks
    // under 256 bytes; the longest here is 13 + 24 = 37.
    EXPECT_EQ(bytes.left(4), QByteArray(1, char(info.size())) + QByteArray(3, '\0')) << c.description.data();
    EXPECT_EQ(bytes.mid(4, info.size()), info) << c.description.data() << "/" << c.dateTime.data();
  }
}

TEST_F(IpkTest, QualityOutsideTheSliderIsHeldToItsEnds) {
  // A hand-edited file or --set may hold any number; the table is that of
  // the nearest end of 0..100 (0 counts as 1).
  SavePicture(MakeGradient(16, 16), folder + "q.png");
  struct Case {
    int quality;
    // Both entries are inversely proportional to the quality: entry 1 is 22 at 100, 44 at 50 and
    // 2200 at 1.
    uint16_t q1, q63;
  } cases[] = {{500, 22, 198}, {101, 22, 198}, {-20, 2200, 19800}, {-1, 2200, 19800}};
  for (const Case& c : cases) {
    PictpressSettings s;
    s.Format = kFormatListCustomJpeg;
    s.customjpeg_QualityBar = c.quality;
    // Each pass writes the package to the same path, so it has to be read before the next pass.
    ASSERT_EQ(Convert(s).outcome, FolderOutcome::Written);
    const IpkFile f = ReadIpk(ipk());
    ASSERT_EQ(f.records[0]->quant.size(), 64u);
    EXPECT_EQ(f.records[0]->quant[1], c.q1) << c.quality;
    EXPECT_EQ(f.records[0]->quant[63], c.q63) << c.quality;
  }
}

TEST_F(IpkTest, ThumbnailRawSizesOfBothForms) {
  SavePicture(MakeGradient(640, 480), folder + "p.png");
  struct Case {
    bool small15, large15;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    PictpressSettings s;
    s.Thumb4864_15bit = c.small15;
    s.Thumb192256_15bit = c.large15;
    ASSERT_EQ(Convert(s).outcome, FolderOutcome::Written);
    const IpkFile f = ReadIpk(ipk());
    const IpkRecord& r = *f.records[0];
    const uint32_t pixels[4] = {48 * 36, 64 * 48, 192 * 144, 256 * 192};
    const uint32_t ratios[4] = {4915, 6553, 19660, 26214};  // 0.075, 0.1, 0.3, 0.4
    for (int i = 0; i < 4; ++i) {
      // The two small thumbnails follow one setting, the two large ones the other.
      const bool form15 = i < 2 ? c.small15 : c.large15;
      const IpkPacked& d = r.thumbs[i].data;
      EXPECT_EQ(r.thumbs[i].scaleRatio, ratios[i]) << i;
      if (form15) {
        EXPECT_EQ(d.rawSize, pixels[i] * 2) << i;
      } else {
        // For 48x36 this is at most 1728 + 2 + 512 = 2242 bytes, against 3456 in the 15-bit form.
        EXPECT_EQ(d.rawSize, pixels[i] + 2 + 2u * U16At(d.raw, 0)) << i;
      }
    }
  }
}

TEST_F(IpkTest, AllPicturesFailing) {
  WriteBytes(folder + "x.png", "not a png at all");
  WriteBytes(folder + "y.bmp", QByteArray());
  PictpressSettings s;
  const FolderResult result = Convert(s);
  EXPECT_EQ(result.outcome, FolderOutcome::Written);
  EXPECT_EQ(result.skipped, 2);
  const IpkFile f = ReadIpk(ipk());
  // Header, count and two zero offsets make 524 bytes, with no cover or record. A folder without
  // one usable picture still yields a package that parses.
  EXPECT_EQ(f.size, 516u + 4 * 2);
  EXPECT_EQ(f.offsets, (std::vector<uint32_t>{0, 0}));
  ASSERT_EQ(messenger.shown.size(), 2);
  EXPECT_TRUE(messenger.shown[0].contains("x.png"));
  EXPECT_TRUE(messenger.shown[1].contains("y.bmp"));
}
}  // namespace
