// SPDX-License-Identifier: MIT
// The colour picker's arithmetic: the square of a hue from white to the
// colour and down to black, its web-colour limit, the hue bar, the named
// colours and the manual entry of BBGGRR values. Expected values are worked
// out by hand from the integer formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "colorpick.h"

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

TEST(PickSquare, RunsFromWhiteToTheColourAndDownToBlack) {
  struct Case {
    int x, y;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, ColorOf(255, 255, 255)},
      {254, 0, ColorOf(255, 1, 255)},
      {255, 0, ColorOf(255, 0, 255)},
      {0, 255, ColorOf(0, 0, 0)},
      {255, 255, ColorOf(0, 0, 0)},
      // (255 x 127) div 255 = 127 on the colour's channels, (ramp x 127) div 255 elsewhere.
      {255, 128, ColorOf(127, 0, 127)},
      {0, 128, ColorOf(127, 127, 127)},
  };
  for (const Case& c : cases) EXPECT_EQ(PickSquareColor(kMagenta, c.x, c.y, false), c.expected) << c.x << ',' << c.y;
}

TEST(PickSquare, TheWebLimitLeavesOnlyMultiplesOf51) {
  EXPECT_EQ(WebLimited(0), 0);
  EXPECT_EQ(WebLimited(25), 0);
  EXPECT_EQ(WebLimited(26), 51);
  EXPECT_EQ(WebLimited(127), 102);  // (127 + 25) div 51 = 2
  EXPECT_EQ(WebLimited(255), 255);
  const uint32_t base = ColorOf(200, 100, 50);
  EXPECT_EQ(PickSquareColor(base, 255, 0, true), ColorOf(204, 102, 51));
  for (int y = 0; y < kPickSquareSide; y += 17)
    for (int x = 0; x < kPickSquareSide; x += 3) {
      const uint32_t c = PickSquareColor(base, x, y, true);
      for (int channel : {RedOf(c), GreenOf(c), BlueOf(c)}) ASSERT_EQ(channel % 51, 0) << x << ',' << y;
    }
}

TEST(HueBar, RunsThroughTheSixLegsAtFullSaturation) {
  EXPECT_EQ(HueBarColor(0), ColorOf(255, 0, 0));
  EXPECT_EQ(HueBarColor(1), ColorOf(255, 0, 6));
  EXPECT_EQ(HueBarColor(85), ColorOf(0, 0, 255));   // 510 = two legs: blue after red and magenta
  EXPECT_EQ(HueBarColor(170), ColorOf(0, 255, 0));  // 1020 = four legs: green after cyan
  EXPECT_EQ(HueBarColor(255), ColorOf(255, 0, 0));  // 1530 = six legs: red again
  for (int y = 0; y < kHueBarHeight; ++y) {
    const uint32_t c = HueBarColor(y);
    ASSERT_EQ(std::max({RedOf(c), GreenOf(c), BlueOf(c)}), 255) << y;
    ASSERT_EQ(std::min({RedOf(c), GreenOf(c), BlueOf(c)}), 0) << y;
  }
}

TEST(NamedColors, ItemsReadAsBlueGreenRed) {
  const QStringList& items = NamedColorItems();
  ASSERT_EQ(items.size(), 51);
  EXPECT_EQ(NamedColorValue(items[0]), 0xCC6666u);  // "6666CC": blue CC in bits 16-23
  EXPECT_EQ(NamedColorName(items[0]), QStringLiteral("ラベンダー"));
  EXPECT_EQ(NamedColorValue(items[5]), 0x66FFFFu);
  EXPECT_EQ(NamedColorValue(items[50]), 0u);
  EXPECT_EQ(NamedColorName(items[50]), QStringLiteral("まっ黒"));
}

TEST(ManualColor, ReadsBBGGRRInHexadecimal) {
  struct Case {
    const char* text;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {"00FF00", 0x00FF00u},  {"$123", 0x000123u},
      {"ff0000", 0xFF0000u},  {"12345678", 0x123456u},  // only the first six digits count
      {"zz12", std::nullopt}, {"", std::nullopt},
      {"$", std::nullopt},    {"0x12", std::nullopt},  // no prefix but "$"
      {" 12", std::nullopt},                           // no blanks
  };
  for (const Case& c : cases) EXPECT_EQ(ParseManualColor(QString::fromLatin1(c.text)), c.expected) << c.text;
  EXPECT_EQ(ColorLabelText(0x000123), QStringLiteral("$000123"));
  EXPECT_EQ(ColorLabelText(0x66FFFF), QStringLiteral("$66FFFF"));
}

}  // namespace
