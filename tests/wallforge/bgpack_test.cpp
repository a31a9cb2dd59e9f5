// SPDX-License-Identifier: MIT
// The pack's pieces against hand-worked bytes: Flags, the header, the 15-bit
// pixels with and without the carry, and one entry block inflated back.
#include <QBuffer>
#include <gtest/gtest.h>

#include "bgpack.h"
#include "fixtures.h"

namespace {

Picture Flat(uint8_t v) {
  return MakePicture(kScreenWidth, kScreenHeight, [v](int, int) { return Bgr{v, v, v}; });
}

std::vector<uint16_t> Encode(const Picture& image, bool carry) {
  std::vector<uint8_t> bytes{0xAA};  // appended after what the array holds
  Encode15Bit(image, carry, bytes);
  EXPECT_EQ(bytes.size(), 1 + 2 * kScreenPixels);
  bytes.erase(bytes.begin());
  std::vector<uint16_t> pixels;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) pixels.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
  return pixels;
}

TEST(PackFlags, OptionBitsAndTheChangeInterval) {
  struct Case {
    bool help, ssApply, ssFilter, ssDays, autoChange;
    int list;
    uint32_t flags;
  };
  const Case cases[] = {
      {true, true, true, false, true, 2, 0x37},      // the design state: 3 minutes
      {false, false, false, false, false, 2, 0x00},  // change off: bits 4-31 are 0 whatever the list shows
      {false, false, true, false, false, 9, 0x04},   // bit 2 as its box stands, even with SSApply off
      {true, false, false, true, true, 0, 0x19},     // "1" minute
      {false, true, false, false, true, 14, 0xF2},   // "15" minutes
      {false, false, false, false, true, 99, 0xF0},  // a hand-edited index is clamped into the list
  };
  for (const Case& c : cases) {
    ConvertSettings s;
    s.NotDrawHelpTextChk = c.help;
    s.SSApplyChk = c.ssApply;
    s.SSUseFilterChk = c.ssFilter;
    s.SSNotDrawDaysChk = c.ssDays;
    s.AutoChangeChk = c.autoChange;
    s.AutoChangeTimeSecLst = c.list;
    EXPECT_EQ(PackFlags(s), c.flags) << "list " << c.list;
  }
}

TEST(BgPackHeader, LayoutOfHeaderAndOffsetTable) {
  const std::vector<uint8_t> header = BgPackHeader(0x37, 24, {24, 0x01020304});
  const std::vector<uint8_t> expected = {'B', 'G', 'P', '1', 0x37, 0, 0, 0, 2, 0, 0, 0,
                                         24,  0,   0,   0,   24,   0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(header, expected);
  EXPECT_EQ(FirstBlockOffsetFor(1), 20u);
  EXPECT_EQ(FirstBlockOffsetFor(2), 24u);
}

TEST(Encode15Bit, PixelsWithAndWithoutTheCarry) {
  const uint16_t grey12 = ShellPixel(12, 12, 12), grey13 = ShellPixel(13, 13, 13);
  // Black is 0x8000, never the transparent 0.
  for (bool carry : {false, true})
    for (uint16_t v : Encode(Flat(0), carry)) ASSERT_EQ(v, 0x8000);

  // Grey 100 with the carry: 100 (12, carry 4), 104 (13, carry 0), 100 ...
  const std::vector<uint16_t> carried = Encode(Flat(100), true);
  for (size_t i = 0; i < carried.size(); ++i) ASSERT_EQ(carried[i], i % 2 ? grey13 : grey12) << i;
  for (uint16_t v : Encode(Flat(100), false)) ASSERT_EQ(v, grey12);

  // A channel saturating at 255 passes on 7: 254 (31, carry 6), 260 -> 255
  // (31, carry 7), then 0 + 7 (0, carry 7), 1 + 7 = 8 (1).
  Picture red = Flat(0);
  const uint8_t reds[] = {254, 254, 0, 1};
  for (int x = 0; x < 4; ++x) red.pixel(x, 0)[2] = reds[x];
  const std::vector<uint16_t> saturated = Encode(red, true);
  EXPECT_EQ(saturated[0], ShellPixel(31, 0, 0));
  EXPECT_EQ(saturated[1], ShellPixel(31, 0, 0));
  EXPECT_EQ(saturated[2], ShellPixel(0, 0, 0));
  EXPECT_EQ(saturated[3], ShellPixel(1, 0, 0));

  // The carry runs on from the last pixel of a row to the first of the next.
  Picture rows = Flat(0);
  rows.pixel(255, 0)[1] = 7;  // green
  rows.pixel(0, 1)[1] = 1;
  EXPECT_EQ(Encode(rows, true)[256], ShellPixel(0, 1, 0));
  EXPECT_EQ(Encode(rows, false)[256], ShellPixel(0, 0, 0));

  // Blue lands in bits 10-14, red in bits 0-4.
  const Picture bgr = MakePicture(kScreenWidth, kScreenHeight, [](int, int) { return Bgr{0xF8, 0x40, 0x08}; });
  EXPECT_EQ(Encode(bgr, false)[0], 0x8000 | (31 << 10) | (8 << 5) | 1);
}

TEST(EntryBlock, InflatesToTheThreeImagesEachStartingWithoutCarry) {
  TImgFile entry;
  entry.TopImage = Flat(100);
  entry.TopImage.pixel(255, 191)[0] = 255;  // the last pixel saturates and leaves a blue carry of 7
  entry.TopAltImage = Flat(1);              // 1 would become 8 (five-bit 1) with that carry
  entry.BottomImage = Flat(255);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  LEWriter out(buffer);
  out.write("xyz", 3);  // a block after an odd position still ends on a multiple of 4
  const int32_t packedSize = WriteEntryBlock(out, entry, true);
  EXPECT_EQ(packedSize % 4, 0);
  EXPECT_EQ(bytes.size() % 4, 0);
  EXPECT_EQ(bytes.size(), 3 + 4 + packedSize + 1);

  // Read back as a one-entry pack: a header pointing at the block.
  const std::vector<uint8_t> header = BgPackHeader(0, 20, {20});
  QByteArray pack(reinterpret_cast<const char*>(header.data()), qsizetype(header.size()));
  pack += bytes.mid(3, 4 + packedSize);
  const PackFile read = ParsePack(pack);
  ASSERT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(read.blocks[0].packedSize, uint32_t(packedSize));
  const std::vector<uint16_t>& px = read.blocks[0].pixels;
  ASSERT_EQ(px.size(), kEntryPixels);
  EXPECT_TRUE(read.blocks[0].paddingZero);
  EXPECT_EQ(px[0], ShellPixel(12, 12, 12));
  EXPECT_EQ(px[kScreenPixels], ShellPixel(0, 0, 0));  // TopAltImage starts afresh
  EXPECT_EQ(px[2 * kScreenPixels], ShellPixel(31, 31, 31));
  EXPECT_EQ(px.back(), ShellPixel(31, 31, 31));
}

TEST(CompressionLogLine, PercentOfTheRawSizeAndBytes) {
  EXPECT_EQ(CompressionLogLine(104).toStdString(), "ZLIB compressed 0% 104byte.");
  EXPECT_EQ(CompressionLogLine(147456).toStdString(), "ZLIB compressed 50% 147456byte.");
  EXPECT_EQ(CompressionLogLine(294912).toStdString(), "ZLIB compressed 100% 294912byte.");
}

}  // namespace
