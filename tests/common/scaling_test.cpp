// SPDX-License-Identifier: MIT
// Box scaling sizes and the area-averaging stretch.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/pictures.h"
#include "testfiles.h"

namespace {

// Checks the box-size rules and the resampling functions on pictures that store three interleaved
// bytes per pixel in blue, green, red order. Small builders make flat, grey or noisy sources, the
// function under test scales them, and the result is read back as sizes, as one channel's levels
// or as packed 0xRRGGBB values. StretchPicture is held to bytes worked out by hand, while
// ShrinkPicture is compared with AreaMean, a slow floating-point reference. The tests build their
// own pictures, so they share no state and can run in any order.
Picture Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  Picture p(w, h);
  for (size_t i = 0; i < p.bgr.size(); i += 3) {
    p.bgr[i] = b;
    p.bgr[i + 1] = g;
    p.bgr[i + 2] = r;
  }
  return p;
}

// A one-row grey picture from the given levels.
Picture GreyRow(const std::vector<uint8_t>& levels) {
  Picture p(int(levels.size()), 1);
  for (size_t i = 0; i < levels.size(); ++i) p.bgr[3 * i] = p.bgr[3 * i + 1] = p.bgr[3 * i + 2] = levels[i];
  return p;
}

// Reads channel 0 of row 0, which is enough for GreyRow pictures because their three channels hold
// the same level.
std::vector<uint8_t> Levels(const Picture& p) {
  std::vector<uint8_t> out;
  for (int x = 0; x < p.width; ++x) out.push_back(p.pixel(x, 0)[0]);
  return out;
}

TEST(FitToBox, Sizes) {
  struct Case {
    int w, h, boxW, boxH, wantW, wantH;
  };
  // The smaller of the two scales wins and fractions are cut off: 480x640 into 256x192 scales by
  // 192/640 = 0.3, giving 144x192, and 3000x2000 into 100x100 gives 66 rows from 66.67.
  const Case cases[] = {
      {1000, 10, 48, 64, 48, 1},  // Trunc(0.48) = 0 is raised to 1
      {10, 1000, 48, 64, 1, 64},  // Trunc(0.64) = 0 is raised to 1
      {640, 480, 256, 192, 256, 192},  {480, 640, 256, 192, 144, 192},
      {10, 10, 48, 64, 48, 48},  // small pictures grow to touch the box
      {3000, 2000, 100, 100, 100, 66},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " into " << c.boxW << "x" << c.boxH);
    const Picture p = FitToBox(Picture(c.w, c.h), c.boxW, c.boxH);
    EXPECT_EQ(p.width, c.wantW);
    EXPECT_EQ(p.height, c.wantH);
  }
}

TEST(FitCover, Sizes) {
  struct Case {
    int w, h, boxW, boxH, wantW, wantH;
  };
  // Here the larger scale wins, so the box is covered: 512x256 over 256x192 has scales 0.5 and
  // 0.75, and 0.75 gives 384x192.
  const Case cases[] = {
      {512, 256, 256, 192, 384, 192},
      {256, 512, 256, 192, 256, 512},
      {256, 192, 256, 192, 256, 192},
      {64, 48, 256, 192, 256, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " over " << c.boxW << "x" << c.boxH);
    const Picture p = FitCover(Picture(c.w, c.h), c.boxW, c.boxH);
    EXPECT_EQ(p.width, c.wantW);
    EXPECT_EQ(p.height, c.wantH);
  }
}

TEST(FitCover, AbsurdlyThinPictureGivesNullInsteadOfGiantBitmap) {
  // Covering 256x192 would need 19,200,000 x 192 pixels.
  EXPECT_TRUE(FitCover(Picture(100000, 1), 256, 192).isNull());
  EXPECT_TRUE(FitToBox(Picture(), 48, 64).isNull());
}

TEST(StretchPicture, TwoByTwoToOneIsTheMean) {
  Picture p(2, 2);
  // Rows of this table are pixels from left to right, then down; columns are channels. Channel 0
  // sums to 101, hence 25.25.
  const uint8_t values[4][3] = {{10, 0, 255}, {20, 100, 255}, {30, 0, 0}, {41, 200, 0}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) p.pixel(i % 2, i / 2)[c] = values[i][c];
  const Picture q = StretchPicture(p, 1, 1);
  ASSERT_EQ(q.width, 1);
  ASSERT_EQ(q.height, 1);
  EXPECT_EQ(q.pixel(0, 0)[0], 25);  // 25.25
  EXPECT_EQ(q.pixel(0, 0)[1], 75);
  EXPECT_EQ(q.pixel(0, 0)[2], 128);  // 127.5 rounds up
}

TEST(StretchPicture, UniformColourStaysUniform) {
  const int sizes[][4] = {{7, 5, 3, 2}, {3, 2, 10, 7}, {1, 1, 5, 5}, {4000, 3, 7, 1}, {5, 9, 5, 9}, {13, 11, 12, 10}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3]);
    const Picture q = StretchPicture(Filled(s[0], s[1], 17, 128, 255), s[2], s[3]);
    ASSERT_EQ(q.width, s[2]);
    ASSERT_EQ(q.height, s[3]);
    // Blue 17, green 128 and red 255 pack to 0xFF8011. The match is exact, so weights that sum to
    // slightly less than one would show as a darker level.
    EXPECT_EQ(AllRgb(q), std::vector<uint32_t>(size_t(s[2]) * s[3], 0xFF8011));
  }
}

TEST(StretchPicture, WeightsFollowTheCoveredArea) {
  struct Case {
    std::vector<uint8_t> in;
    int w;
    std::vector<uint8_t> out;
  };
  // In the second case each target pixel spans 1.5 source pixels: (0 + 90/2) / 1.5 = 30 and (90/2
  // + 180) / 1.5 = 150. In the fourth the middle pixel takes equal parts of 0 and 99, and 49.5
  // rounds up to 50.
  const Case cases[] = {
      {{0, 0, 255, 255}, 2, {0, 255}},
      {{0, 90, 180}, 2, {30, 150}},                           // 2/3 + 1/3 coverage
      {{0, 100}, 4, {0, 0, 100, 100}},                        // growing repeats each pixel
      {{0, 99}, 3, {0, 50, 99}},                              // the middle pixel straddles both
      {{0, 10, 20, 30, 40, 50}, 6, {0, 10, 20, 30, 40, 50}},  // same size copies
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Levels(StretchPicture(GreyRow(c.in), c.w, 1)), c.out);
  }
}

TEST(StretchPicture, VeryLargeRatiosStillAverage) {
  std::vector<uint8_t> stripes(200000);
  // Each target pixel averages 100,000 source pixels. A single weight of 1/100000 is smaller than
  // one step of a 16-bit fraction, so rounding weights one by one at that precision would lose the
  // level.
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = i % 2 ? 200 : 0;
  const std::vector<uint8_t> out = Levels(StretchPicture(GreyRow(stripes), 2, 1));
  for (uint8_t v : out) EXPECT_NEAR(v, 100, 1);
}

TEST(StretchPicture, EmptyTargetOrSource) {
  EXPECT_TRUE(StretchPicture(Filled(4, 4, 1, 2, 3), 0, 5).isNull());
  // A zero target side gives null, but an empty source with a real target size gives a black
  // picture of that size.
  const Picture black = StretchPicture(Picture(), 3, 2);
  EXPECT_EQ(AllRgb(black), std::vector<uint32_t>(6, 0));
}

TEST(MakeBlankBitmap, IsBlack) {
  const Picture p = MakeBlankBitmap(5, 3);
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(AllRgb(p), std::vector<uint32_t>(15, 0));
}

}  // namespace

namespace {
// The exact area mean of the source pixels under target pixel (x, y) for
// channel c, in doubles: the reference the fixed-point passes approximate.
double AreaMean(const Picture& src, int w, int h, int x, int y, int c) {
  // The target pixel's span in source coordinates. For 97 columns shrunk to 20, column 1 covers
  // 4.85 to 9.7.
  const double x0 = double(x) * src.width / w, x1 = double(x + 1) * src.width / w;
  const double y0 = double(y) * src.height / h, y1 = double(y + 1) * src.height / h;
  double sum = 0;
  for (int sy = int(y0); sy < src.height && sy < y1; ++sy) {
    const double dy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
    for (int sx = int(x0); sx < src.width && sx < x1; ++sx) {
      // Clipping the unit-wide source pixel to the span gives its weight: for 4.85 to 9.7, column
      // 4 counts 0.15, columns 5 to 8 count 1 each and column 9 counts 0.7, together 4.85.
      const double dx = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
      sum += dx * dy * src.pixel(sx, sy)[c];
    }
  }
  return sum / ((x1 - x0) * (y1 - y0));
}
}  // namespace

// The fast reduction lands within one level of the exact area mean, on noise
// and on one-pixel stripes (where weights that are off show most), and keeps
// a flat colour flat.
TEST(ShrinkPicture, IsTheAreaMeanWithinOneLevel) {
  const int sizes[][4] = {{97, 61, 20, 13}, {443, 332, 102, 77}, {50, 700, 7, 100}, {64, 64, 64, 64}, {9, 9, 4, 4}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3]);
    Picture noise(s[0], s[1]), stripes(s[0], s[1]);
    uint32_t seed = 12345;
    for (size_t i = 0; i < noise.bgr.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is used because the low bits of this kind of generator repeat after short
      // periods. The fixed seed makes a failure repeatable.
      noise.bgr[i] = uint8_t(seed >> 24);
      // i / 3 is the pixel index, so the parity is that of column plus row: neighbours differ
      // along both axes for even and odd widths alike.
      stripes.bgr[i] = ((i / 3) % size_t(s[0]) + (i / 3) / size_t(s[0])) % 2 ? 255 : 0;
    }
    for (const Picture* src : {&noise, &stripes}) {
      const Picture q = ShrinkPicture(*src, s[2], s[3]);
      ASSERT_EQ(q.width, s[2]);
      ASSERT_EQ(q.height, s[3]);
      for (int y = 0; y < s[3]; ++y)
        for (int x = 0; x < s[2]; ++x)
          for (int c = 0; c < 3; ++c) ASSERT_NEAR(q.pixel(x, y)[c], AreaMean(*src, s[2], s[3], x, y, c), 1.0);
    }
    const Picture flat = ShrinkPicture(Filled(s[0], s[1], 17, 128, 255), s[2], s[3]);
    EXPECT_EQ(AllRgb(flat), std::vector<uint32_t>(size_t(s[2]) * s[3], 0xFF8011));
  }
  EXPECT_TRUE(ShrinkPicture(Filled(4, 4, 1, 2, 3), 0, 5).isNull());
}
