// SPDX-License-Identifier: MIT
// 15-bit pixels: the bit layout, and the three ways 8-bit channels come down
// to five bits, against values worked out by hand.
#include <gtest/gtest.h>

#include "common/lewriter.h"
#include "common/pixel15.h"

namespace {

// A picture of one row (or one column) of pixels, each channel as given.
Picture Strip(const std::vector<std::array<uint8_t, 3>>& rgb, bool column = false) {
  const int n = int(rgb.size());
  Picture p(column ? 1 : n, column ? n : 1);
  for (int i = 0; i < n; ++i) {
    uint8_t* px = p.bgr.data() + 3 * size_t(i);
    px[0] = rgb[size_t(i)][2];
    px[1] = rgb[size_t(i)][1];
    px[2] = rgb[size_t(i)][0];
  }
  return p;
}

std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// The red channel's five bits of every pixel.
std::vector<int> Reds(const std::vector<uint8_t>& bytes) {
  std::vector<int> out;
  for (uint16_t w : Words(bytes)) out.push_back(w & 0x1F);
  return out;
}

TEST(Pixel15, BitLayoutRedLowBlueHighBit15Visible) {
  EXPECT_EQ(Pixel15Of(255, 0, 0), 0x801F);
  EXPECT_EQ(Pixel15Of(0, 255, 0), 0x83E0);
  EXPECT_EQ(Pixel15Of(0, 0, 255), 0xFC00);
  EXPECT_EQ(Pixel15Of(8, 16, 24), 0x8000 | 3 << 10 | 2 << 5 | 1);
  EXPECT_EQ(Pixel15Of(7, 7, 7), 0x8000);
  // Stored little-endian, rows from the top.
  const Picture p = Strip({{8, 16, 24}, {255, 255, 255}});
  EXPECT_EQ(PackPixel15(p, Pixel15Rounding::Truncate), (std::vector<uint8_t>{0x41, 0x8C, 0xFF, 0xFF}));
}

TEST(Pixel15, RoundingRulesAgainstHandWorkedCarries) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reds;
    Pixel15Rounding rounding;
    std::vector<int> fives;
  };
  const Case cases[] = {
      // Red 4 throughout: carry 4, then 0, so 0, 1, 0, 1.
      {"sum, red 4", {4, 4, 4, 4}, Pixel15Rounding::CarrySum, {0, 1, 0, 1}},
      {"clamped, red 4", {4, 4, 4, 4}, Pixel15Rounding::CarryClamped, {0, 1, 0, 1}},
      {"truncate, red 4", {4, 4, 4, 4}, Pixel15Rounding::Truncate, {0, 0, 0, 0}},
      // Past 255 the sum keeps its low bits (255+7=262: carry 6), the clamped
      // value passes on 7.
      {"sum, saturating", {255, 255, 250, 0, 1}, Pixel15Rounding::CarrySum, {31, 31, 31, 0, 0}},
      {"clamped, saturating", {255, 255, 250, 0, 1}, Pixel15Rounding::CarryClamped, {31, 31, 31, 0, 1}},
      {"truncate, saturating", {255, 255, 250, 0, 1}, Pixel15Rounding::Truncate, {31, 31, 31, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<uint8_t, 3>> rgb;
    for (uint8_t r : c.reds) rgb.push_back({r, 0, 0});
    EXPECT_EQ(Reds(PackPixel15(Strip(rgb), c.rounding)), c.fives);
    // The carry runs from the end of one row on to the start of the next.
    EXPECT_EQ(Reds(PackPixel15(Strip(rgb, /*column=*/true), c.rounding)), c.fives);
  }
}

TEST(Pixel15, ChannelsCarrySeparatelyAndEveryPixelIsVisible) {
  // Green 4 and blue 2 carry on their own: green 0,1,0,1; blue 0,0,0,1.
  const Picture p = Strip({{0, 4, 2}, {0, 4, 2}, {0, 4, 2}, {0, 4, 2}});
  const std::vector<uint16_t> words = Words(PackPixel15(p, Pixel15Rounding::CarryClamped));
  const std::vector<uint16_t> expected = {0x8000, 0x8000 | 1 << 5, 0x8000, 0x8000 | 1 << 5 | 1 << 10};
  EXPECT_EQ(words, expected);

  // The carrier used pixel by pixel gives the same as the whole picture.
  Pixel15Carrier carrier(Pixel15Rounding::CarryClamped);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(carrier.next(p.bgr.data() + 3 * i), expected[i]) << i;

  // Appending adds after what is there.
  std::vector<uint8_t> out{0xAA};
  AppendPixel15(p, Pixel15Rounding::Truncate, out);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(LoadLE16(out.data() + 1), 0x8000);
}

}  // namespace
