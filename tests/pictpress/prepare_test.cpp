// SPDX-License-Identifier: MIT
// Picture preparation: size limit, 15-bit error carry and packing, tiles with
// their fill colour, the cover canvas.
#include <gtest/gtest.h>

#include "customjpeg.h"
#include "fixtures.h"
#include "prepare.h"
#include "thumbnails.h"

namespace {
// Feeds pictures of known size or colour to the preparation steps and checks the resulting sizes,
// pixels and packed bytes without writing a package. LimitSize, PreDither15 and PrepareCover
// change the picture passed to them, so the tests inspect it after the call. EncodeTiles and
// PrepareImage work on a TImgData whose BodyFormat and picture are set first, and leave their
// results in the same object. Compressed data is inflated before it is compared.
Bgr Uniform(uint8_t r, uint8_t g, uint8_t b) { return Bgr{b, g, r}; }

// The smaller of the two scales applies to both sides and fractions are dropped: 2000x500 scales
// by 0.32 to 640x160, and for 641x100 the height 100 x 640 / 641 = 99.8 becomes 99.
TEST(LimitSize, Cases) {
  struct Case {
    int maxW, maxH, w, h, wantW, wantH;
  } cases[] = {
      {640, 0, 1600, 1200, 1600, 1200},  // either 0 disables the limit
      {0, 480, 1600, 1200, 1600, 1200},  {640, 480, 1600, 1200, 640, 480},
      {640, 480, 2000, 500, 640, 160},   {640, 480, 600, 400, 600, 400},  // never scaled up
      {640, 480, 640, 480, 640, 480},                                     // exactly the box
      {640, 480, 641, 100, 640, 99},                                      // one pixel too wide
      {-5, 480, 1600, 1200, 1600, 1200},                                  // a hand-edited negative limit is no limit
  };
  for (const Case& c : cases) {
    Picture p(c.w, c.h);
    LimitSize(p, c.maxW, c.maxH);
    EXPECT_EQ(p.width, c.wantW) << c.maxW << "x" << c.maxH << " " << c.w << "x" << c.h;
    EXPECT_EQ(p.height, c.wantH) << c.maxW << "x" << c.maxH << " " << c.w << "x" << c.h;
  }
}

TEST(PreDither15, CarriesRunAlongRowsAndAcrossThem) {
  // The low three bits, lost when packing to five, are added to the next pixel. With 4, the first
  // pixel stays 4 and passes on 4; the second becomes 8 and passes on 0.
  struct Case {
    uint8_t value;
    std::vector<uint8_t> want;  // red channel of consecutive pixels
  } cases[] = {
      // capped at 255; the carry runs 7, 6, 5, ..., 0, 7
      {255, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {4, {4, 8, 4, 8, 4, 8}},        // carry 4, then 0
      {1, {1, 2, 3, 4, 5, 6, 7, 8}},  // carry grows until the low bits fill
      {8, {8, 8, 8, 8}},              // no low bits, no carry
  };
  for (const Case& c : cases) {
    // Two rows of half the length each: the carry continues into row two.
    const int n = int(c.want.size());
    // For the value 1 the rows hold 1 2 3 4 and 5 6 7 8; a carry reset at the start of a row would
    // give 1 2 3 4 twice.
    Picture p = MakePicture(n / 2, 2, [&](int, int) { return Uniform(c.value, 0, 0); });
    PreDither15(p);
    // Rows follow each other without padding, so i runs straight across both; the + 2 selects red.
    for (int i = 0; i < n; ++i) EXPECT_EQ(p.bgr[size_t(3 * i + 2)], c.want[size_t(i)]) << int(c.value) << " @" << i;
  }
}

TEST(PreDither15, ChannelsCarrySeparately) {
  // Three different values below 8 are carried whole, so a carry that reached the wrong channel
  // would change a sum.
  Picture p = MakePicture(2, 1, [](int, int) { return Uniform(3, 5, 7); });
  PreDither15(p);
  EXPECT_EQ(p.pixel(1, 0)[0], 14);  // blue 7 + 7
  EXPECT_EQ(p.pixel(1, 0)[1], 10);  // green 5 + 5
  EXPECT_EQ(p.pixel(1, 0)[2], 6);   // red 3 + 3
}

TEST(Pack15, TruncatesEachChannelAndSetsBit15) {
  Picture p = MakePicture(2, 1, [](int x, int) { return x ? Uniform(255, 128, 7) : Uniform(8, 16, 248); });
  const std::vector<uint8_t> out = Pack15(p);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(U16At(out, 0), Pixel15(8, 16, 248));
  // Spelled out in numbers so that the Pixel15 helper is checked as well: 8 >> 3 = 1, 16 >> 3 = 2
  // and 248 >> 3 = 31, with red in the low bits.
  EXPECT_EQ(U16At(out, 0), 0x8000 | (31 << 10) | (2 << 5) | 1);
  EXPECT_EQ(U16At(out, 2), 0x8000 | (0 << 10) | (16 << 5) | 31);
}

TEST(EncodeTiles, EdgeTilesCarryTheFillColour) {
  TImgData img;
  img.BodyFormat = kBodyPixel15;
  img.picture = MakePicture(100, 70, [](int, int) { return Uniform(200, 100, 50); });
  RecordingMessenger m;
  EncodeTiles(img, m);
  ASSERT_EQ(img.TilesX, 2);
  ASSERT_EQ(img.TilesY, 2);
  // Tile 3 is column 1, row 1 of the grid and holds 100 - 64 = 36 columns and 70 - 64 = 6 rows of
  // the picture.
  const TTile& corner = img.tiles[3];
  EXPECT_EQ(corner.rawSize, kPixel15TileBytes);
  const std::vector<uint8_t> raw = Inflate(corner.packed.data(), corner.packed.size(), size_t(corner.rawSize));
  const uint16_t fill = 0x8000 | (3 << 10) | (3 << 5) | 3;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x < 36 && y < 6;
      EXPECT_EQ(U16At(raw, size_t(2 * (64 * y + x))), inside ? Pixel15(200, 100, 50) : fill) << x << "," << y;
    }
  EXPECT_TRUE(m.shown.isEmpty());
}

TEST(EncodeTiles, ExactTileHasNoFill) {
  TImgData img;
  img.BodyFormat = kBodyPixel15;
  img.picture = MakePicture(64, 64, [](int, int) { return Uniform(0, 0, 0); });
  RecordingMessenger m;
  EncodeTiles(img, m);
  ASSERT_EQ(img.tiles.size(), 1u);
  const std::vector<uint8_t> raw = Inflate(img.tiles[0].packed.data(), img.tiles[0].packed.size(), 8192);
  // Black packs to 0x8000 and the fill colour to 0x8C63, so a single stray fill pixel would show.
  for (size_t i = 0; i < 8192; i += 2) ASSERT_EQ(U16At(raw, i), 0x8000);
}

TEST(PrepareImage, DitherOnlyForFormatZero) {
  // A flat red 4 picture: dithered, every second pixel becomes 8 (5-bit 1).
  PictpressSettings s;
  // The setting is on for both formats, so a difference in the result can come only from
  // BodyFormat.
  s.zlib_Dither15bitChk = true;
  for (const uint8_t format : {kBodyPixel15, kBodyJpeg420}) {
    TImgData img;
    img.BodyFormat = format;
    img.picture = MakePicture(64, 1, [](int, int) { return Uniform(4, 0, 0); });
    RecordingMessenger m;
    PrepareImage(img, s, m);
    // The second pixel is the first to receive a carry: 4 + 4 = 8.
    EXPECT_EQ(img.picture.pixel(1, 0)[2], format == kBodyPixel15 ? 8 : 4) << int(format);
    // The thumbnails are scaled from the picture before the carry: still flat 4.
    for (const TThumb& t : img.thumbs)
      for (int x = 0; x < t.picture.width; ++x) ASSERT_EQ(t.picture.pixel(x, 0)[2], 4) << int(format) << " " << x;
  }
}

TEST(PrepareCover, Geometries) {
  struct Case {
    // Square and wide covers get a 256x192 canvas, tall ones 192x256. The picture is scaled to fit
    // and centred: 300x300 becomes 192x192, with (256 - 192) / 2 = 32 border columns on the left.
    int w, h, canvasW, canvasH, left, top, fitW, fitH;
  } cases[] = {
      {300, 300, 256, 192, 32, 0, 192, 192},
      {100, 400, 192, 256, 64, 0, 64, 256},
      {1024, 768, 256, 192, 0, 0, 256, 192},
      {400, 100, 256, 192, 0, 64, 256, 64},
  };
  for (const Case& c : cases) {
    Picture cover = MakePicture(c.w, c.h, [](int, int) { return Uniform(200, 120, 40); });
    const TThumb packed = PrepareCover(cover);
    ASSERT_EQ(cover.width, c.canvasW);
    ASSERT_EQ(cover.height, c.canvasH);
    EXPECT_EQ(packed.picture.width, c.canvasW);
    EXPECT_EQ(packed.rawSize, c.canvasW * c.canvasH * 2);
    for (int y = 0; y < c.canvasH; ++y)
      for (int x = 0; x < c.canvasW; ++x) {
        const bool inside = x >= c.left && x < c.left + c.fitW && y >= c.top && y < c.top + c.fitH;
        ASSERT_EQ(cover.pixel(x, y)[2], inside ? 200 : 0) << c.w << "x" << c.h << " @" << x << "," << y;
      }
    // The expected bytes are packed from the canvas that PrepareCover left in cover, so cover must
    // stay unchanged until here.
    EXPECT_EQ(Inflate(packed.packed.data(), packed.packed.size(), size_t(packed.rawSize)), Pack15Dither(cover));
  }
}
}  // namespace
