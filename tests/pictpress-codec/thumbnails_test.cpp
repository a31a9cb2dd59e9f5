// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <set>

#include "common/pictures.h"
#include "ipk.h"
#include "palette.h"
#include "thumbnails.h"

namespace {

// Follows thumbnails from source picture to compressed bytes. MakeThumbnails must run first, since
// it fills the four img.thumbs with reduced pictures and ratios that PackThumbnails then
// compresses in the form its flags choose. The tests inflate that result and compare it with a
// direct Pack15Dither call or with the palette layout. The two packers and MedianCut are also run
// alone on small pictures whose packed values can be worked out by hand. 16-bit values are read
// low byte first.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// rawSize must be the exact unpacked size. zlib reports an error if the output buffer is too
// small, and the returned length exposes one that is too large.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& packed, size_t rawSize) {
  std::vector<uint8_t> out(rawSize);
  uLongf length = uLongf(rawSize);
  EXPECT_EQ(uncompress(out.data(), &length, packed.data(), uLong(packed.size())), Z_OK);
  EXPECT_EQ(length, rawSize);
  return out;
}

// A photo-like picture: smooth colour ramps with noise, far more than 256 colours.
Picture Photo(int w, int h) {
  Picture p(w, h);
  // The fixed seed gives the same noise on each run, so the limits checked below do not vary
  // between runs.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> noise(-12, 12);
  auto clampByte = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = p.pixel(x, y);
      px[0] = clampByte(255 * y / h + noise(rng));
      // Four times the noise keeps this channel within 80 to 176, so it varies widely without
      // being clamped.
      px[1] = clampByte(128 + noise(rng) * 4);
      px[2] = clampByte(255 * x / w + noise(rng));
    }
  return p;
}

TEST(Thumbnails, SizesAndRatios) {
  struct Size {
    int w, h;
  };
  struct Case {
    Size picture;
    std::array<Size, 4> thumbs;
  };
  // The sizes fit boxes of 48x64, 64x48, 192x256 and 256x192, and small pictures are enlarged.
  // Heights are cut, not rounded up: 300x7 at width 256 gives 7 x 256 / 300 = 5.97, stored as 5.
  const Case cases[] = {
      {{640, 480}, {{{48, 36}, {64, 48}, {192, 144}, {256, 192}}}},
      {{480, 640}, {{{48, 64}, {36, 48}, {192, 256}, {144, 192}}}},
      {{10, 10}, {{{48, 48}, {48, 48}, {192, 192}, {192, 192}}}},
      {{20, 10}, {{{48, 24}, {64, 32}, {192, 96}, {256, 128}}}},
      // So flat that the heights round far from the widths' scale.
      {{300, 7}, {{{48, 1}, {64, 1}, {192, 4}, {256, 5}}}},
  };
  for (const Case& c : cases) {
    TImgData img;
    img.picture = Picture(c.picture.w, c.picture.h);
    MakeThumbnails(img);
    for (int i = 0; i < 4; ++i) {
      const TThumb& t = img.thumbs[i];
      EXPECT_EQ(t.picture.width, c.thumbs[i].w) << c.picture.w << "x" << c.picture.h << " #" << i;
      EXPECT_EQ(t.picture.height, c.thumbs[i].h) << c.picture.w << "x" << c.picture.h << " #" << i;
      EXPECT_DOUBLE_EQ(t.ratio, double(c.thumbs[i].w) / c.picture.w);
    }
  }
  TImgData img;
  img.picture = Picture(640, 480);
  MakeThumbnails(img);
  const double ratios[] = {0.075, 0.1, 0.3, 0.4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(img.thumbs[i].ratio, ratios[i], 1e-12);

  // The stored ScaleRatio follows the widths: 48 / 300 = 0.16, 0.16 x 65536 =
  // 10485.76, truncated (the heights would give 1 / 7, 9362).
  img.picture = Picture(300, 7);
  // The same img is used again, so this call must replace the thumbnails and ratios left from the
  // 640x480 picture.
  MakeThumbnails(img);
  EXPECT_EQ(ScaleRatio(img.thumbs[0].ratio), 10485u);
}

// Large pictures go through one intermediate reduction; every channel of
// every thumbnail stays within one 5-bit step of averaging the whole picture
// straight into the box, and the sizes are those of FitToBox.
TEST(Thumbnails, OnePassStaysWithinOne5BitStepOfDirectAveraging) {
  Picture stripes(2400, 1700);  // one-pixel black and white columns
  for (int y = 0; y < stripes.height; ++y)
    for (int x = 0; x < stripes.width; ++x) std::fill_n(stripes.pixel(x, y), 3, uint8_t(x % 2 ? 255 : 0));
  // All large enough for the intermediate reduction.
  const Picture pictures[] = {Photo(2200, 1650), Photo(1650, 2200), Photo(3000, 500), stripes};
  for (const Picture& picture : pictures) {
    TImgData img;
    img.picture = picture;
    MakeThumbnails(img);
    for (size_t i = 0; i < kThumbBoxes.size(); ++i) {
      SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height << " #" << i);
      const Picture direct = FitToBox(picture, kThumbBoxes[i].width, kThumbBoxes[i].height);
      const Picture& thumb = img.thumbs[i].picture;
      ASSERT_EQ(thumb.width, direct.width);
      ASSERT_EQ(thumb.height, direct.height);
      // The difference is counted in 5-bit steps, not in 8-bit levels: 127 and 128 are one step
      // apart (15 and 16), and so are 120 and 135.
      int worst = 0;
      for (size_t k = 0; k < thumb.bgr.size(); ++k)
        worst = std::max(worst, std::abs((thumb.bgr[k] >> 3) - (direct.bgr[k] >> 3)));
      EXPECT_LE(worst, 1);
    }
  }
}

TEST(Thumbnails, PackedFormsFollowTheFlags) {
  TImgData img;
  img.picture = Photo(640, 480);
  MakeThumbnails(img);

  PackThumbnails(img, true, true);
  // Two bytes per pixel without row padding, for example 48 x 36 x 2 = 3456.
  const int raw15[] = {3456, 6144, 55296, 98304};
  for (int i = 0; i < 4; ++i) {
    const TThumb& t = img.thumbs[i];
    EXPECT_EQ(t.rawSize, raw15[i]) << i;
    EXPECT_EQ(t.packedSize, int(t.packed.size()));
    EXPECT_EQ(Inflate(t.packed, t.rawSize), Pack15Dither(t.picture)) << i;
  }

  // Packing again replaces the earlier packed data and sizes; the thumbnail pictures stay usable
  // as its source.
  PackThumbnails(img, false, false);
  for (int i = 0; i < 4; ++i) {
    const TThumb& t = img.thumbs[i];
    const std::vector<uint8_t> payload = Inflate(t.packed, t.rawSize);
    const int n = U16(payload, 0);
    // The palette form is a 2-byte colour count, n 2-byte colours, then one index byte per pixel.
    EXPECT_EQ(t.rawSize, t.picture.width * t.picture.height + 2 + 2 * n) << i;
  }

  PackThumbnails(img, false, true);
  // With the first flag off, thumbnail 0 takes the palette form, at most 48 x 36 + 2 + 512 = 2242
  // bytes; the second flag still gives thumbnail 3 the 15-bit form.
  EXPECT_NE(img.thumbs[0].rawSize, 3456);
  EXPECT_EQ(img.thumbs[3].rawSize, 98304);
}

TEST(Pack15Dither, CarriesRunAcrossPixelsAndRows) {
  // One column of red 4: the carry continues from one row into the next.
  Picture column(1, 6);
  for (int y = 0; y < 6; ++y) column.pixel(0, y)[2] = 4;
  const std::vector<uint8_t> packed = Pack15Dither(column);
  ASSERT_EQ(packed.size(), 12u);
  // Row 0 gives 4 >> 3 = 0 and carries 4; row 1 gives (4 + 4) >> 3 = 1 and carries 0, and so on. A
  // carry reset at each row would give 0 throughout.
  for (int y = 0; y < 6; ++y) EXPECT_EQ(U16(packed, 2 * y), 0x8000 | (y % 2)) << y;

  // 255 plus a carry caps at 31 while the carry keeps running 7, 6, 5, ...
  Picture row(9, 1);
  for (int x = 0; x < 9; ++x) row.pixel(x, 0)[0] = 255;  // blue
  const std::vector<uint8_t> blue = Pack15Dither(row);
  // Pixel 1 holds 255 + 7 = 262, and 262 >> 3 is 32. Without the cap, 32 << 10 would land on the
  // top bit, which is already set, and the blue would vanish.
  for (int x = 0; x < 9; ++x) EXPECT_EQ(U16(blue, 2 * x), 0x8000 | (31 << 10)) << x;

  // Channels land in their bit fields: red low, green middle, blue high.
  Picture one(1, 1);
  one.pixel(0, 0)[0] = 8;   // blue 1
  one.pixel(0, 0)[1] = 16;  // green 2
  one.pixel(0, 0)[2] = 24;  // red 3
  // Multiples of 8 leave no carry, and the three different values expose swapped channels: the
  // result is 0x8443.
  EXPECT_EQ(U16(Pack15Dither(one), 0), 0x8000 | (1 << 10) | (2 << 5) | 3);
}

// A palette payload taken apart: colours keep their set top bit, and indices run row by row, one
// per pixel.
struct DecodedPalette {
  std::vector<uint16_t> colours;
  std::vector<uint8_t> indices;
};

DecodedPalette ReadPalette(const std::vector<uint8_t>& payload, const Picture& picture) {
  DecodedPalette d;
  const int n = U16(payload, 0);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 256);
  EXPECT_EQ(payload.size(), size_t(2 + 2 * n + picture.width * picture.height));
  for (int i = 0; i < n; ++i) {
    d.colours.push_back(U16(payload, 2 + 2 * i));
    EXPECT_TRUE(d.colours.back() & 0x8000) << i;
  }
  d.indices.assign(payload.begin() + 2 + 2 * n, payload.end());
  // The tests look up d.colours by these indices, so one at or above n would read past the
  // palette.
  for (uint8_t index : d.indices) EXPECT_LT(index, n);
  return d;
}

TEST(PackPalette, FewColoursAreKeptExactly) {
  // Multiples of 8 carry nothing, so each pixel's 5-bit colour is its own.
  Picture p(16, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* px = p.pixel(x, y);
      px[0] = uint8_t(8 * x);
      px[1] = uint8_t(64 * y);
      px[2] = 248;
    }
  const DecodedPalette d = ReadPalette(PackPalette(p), p);
  // 16 blue values times 4 green values, with red constant, give 64 different colours.
  EXPECT_EQ(d.colours.size(), 64u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* px = p.pixel(x, y);
      const uint16_t expect = 0x8000 | ((px[0] >> 3) << 10) | ((px[1] >> 3) << 5) | (px[2] >> 3);
      EXPECT_EQ(d.colours[d.indices[y * 16 + x]], expect) << x << "," << y;
    }

  Picture grey(5, 5);
  std::fill(grey.bgr.begin(), grey.bgr.end(), 80);
  // 80 >> 3 is 10 in each channel, so the whole picture needs a single entry.
  EXPECT_EQ(ReadPalette(PackPalette(grey), grey).colours, std::vector<uint16_t>{0x8000 | (10 << 10) | (10 << 5) | 10});
}

TEST(PackPalette, ManyColoursMapToNearbyPaletteColours) {
  const Picture p = Photo(192, 144);
  const std::vector<uint8_t> payload = PackPalette(p);
  const DecodedPalette d = ReadPalette(payload, p);
  EXPECT_EQ(d.colours.size(), 256u);

  // Compare against the 5-bit values the carry produces (Pack15Dither's).
  const std::vector<uint8_t> fifteen = Pack15Dither(p);
  long total = 0;
  int worst = 0;
  for (size_t i = 0; i < d.indices.size(); ++i) {
    const uint16_t want = U16(fifteen, 2 * i), got = d.colours[d.indices[i]];
    for (int shift : {0, 5, 10}) {
      const int diff = std::abs(int((want >> shift) & 31) - int((got >> shift) & 31));
      total += diff;
      worst = std::max(worst, diff);
    }
  }
  // The sum covers three channels per pixel, hence the divisor. The mean must stay below 1.5 steps
  // of the 0 to 31 scale, while a single channel may be off by up to 8.
  EXPECT_LT(double(total) / (3.0 * d.indices.size()), 1.5);
  EXPECT_LE(worst, 8);
}

TEST(MedianCut, RespectsTheColourLimit) {
  const Picture p = Photo(64, 64);
  Picture five(p.width, p.height);
  // MedianCut is given channels already reduced to 0 to 31.
  for (size_t i = 0; i < p.bgr.size(); ++i) five.bgr[i] = p.bgr[i] >> 3;
  for (int limit : {1, 2, 16, 256}) {
    const PalettePicture r = MedianCut(five, limit);
    // The photo has enough different 5-bit colours to fill even the largest limit, so the count is
    // exact; 256 is also the most a one-byte index can address.
    EXPECT_EQ(int(r.colours.size()), limit);
    const std::set<uint8_t> used(r.indices.begin(), r.indices.end());
    EXPECT_EQ(int(used.size()), limit);  // every cell holds pixels
  }
}

}  // namespace
