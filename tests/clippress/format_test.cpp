// SPDX-License-Identifier: MIT
// The DPG writer's bytes against layouts worked out by hand.
#include <gtest/gtest.h>

#include "dpgfile.h"

namespace {

// Compares the bytes built by the DPG writer's helpers with sequences written out by hand, so that
// a slip in field order, byte order or offsets shows without any decoder. A sample layout feeds
// the header tests for several versions, and the GOP list, the GOP scanner and the thumbnail are
// each checked on small inputs of their own.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(char(uint8_t(v)));
  return b;
}

// The blocks follow one another without gaps: 0x10203 + 0x400 is 0x10603, and adding 0x80000 gives
// 0x90603. The uneven start values have different bytes, so a swapped byte order would show.
DpgLayout SampleLayout(int version) {
  DpgLayout l;
  l.version = version;
  l.totalFrame = 480;
  l.framePerSec256 = 6144;
  l.soundRate = 32000;
  l.audioStart = 0x10203;
  l.audioSize = 0x400;
  l.movieStart = 0x10603;
  l.movieSize = 0x80000;
  l.gopListStart = 0x90603;
  l.gopListSize = 16;
  return l;
}

TEST(DpgHeader, Version4HasTheGopListBeforeThePixelFormat) {
  const QByteArray expected = Bytes({'D',  'P',  'G',  '4',                       //
                                     0xE0, 0x01, 0,    0,                         // 480 frames
                                     0x00, 0x18, 0,    0,                         // 24 * 256
                                     0x00, 0x7D, 0,    0,                         // 32000 Hz
                                     0,    0,    0,    0,                         // MP2
                                     0x03, 0x02, 0x01, 0,   0x00, 0x04, 0,    0,  //
                                     0x03, 0x06, 0x01, 0,   0x00, 0x00, 0x08, 0,  //
                                     0x03, 0x06, 0x09, 0,   0x10, 0,    0,    0,  //
                                     3,    0,    0,    0});
  EXPECT_EQ(DpgHeaderBytes(SampleLayout(4)), expected);
}

TEST(DpgHeader, Version1PutsThePixelFormatAtOffset36AndVersion0HasNone) {
  const QByteArray v1 = DpgHeaderBytes(SampleLayout(1));
  ASSERT_EQ(v1.size(), 40);
  EXPECT_EQ(v1.left(4), QByteArray("DPG1"));
  // Without a GOP list the pixel format comes directly after the movie's start and size; version 0
  // ends with that size, at 36 bytes.
  EXPECT_EQ(v1.mid(28, 12), Bytes({0x03, 0x06, 0x01, 0, 0x00, 0x00, 0x08, 0, 3, 0, 0, 0}));
  const QByteArray v0 = DpgHeaderBytes(SampleLayout(0));
  ASSERT_EQ(v0.size(), 36);
  EXPECT_EQ(v0.left(4), QByteArray("DPG0"));
  EXPECT_EQ(v0.mid(32, 4), Bytes({0x00, 0x00, 0x08, 0}));
}

TEST(DpgGopList, TwoWordsPerGop) {
  EXPECT_EQ(DpgGopListBytes({{0, 0}, {15, 0x1234}}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0x34, 0x12, 0, 0}));
}

TEST(GopScanner, FindsTheGopHeaderInsideAPacket) {
  GopScanner scanner;
  const uint8_t sequenceThenGop[] = {0, 0, 1, 0xB3, 0x10, 0, 0, 0, 1, 0xB8, 0, 8, 0, 0x40, 0, 0, 1, 0};
  // The 0xB8 at the end has no 00 00 01 in front of it, so a scanner that looked for the bare byte
  // would report a GOP too many.
  const uint8_t pictureOnly[] = {0, 0, 1, 0, 0x00, 0x50, 0xB8};
  scanner.addPacket(sequenceThenGop, sizeof sequenceThenGop, 0, 0);
  scanner.addPacket(pictureOnly, sizeof pictureOnly, 1, 18);
  // The packets are 18 and 7 bytes long, so this one starts at 25. Its GOP start code lies 6 bytes
  // in, which makes the offset in the stream 31.
  scanner.addPacket(sequenceThenGop, sizeof sequenceThenGop, 2, 25);
  ASSERT_EQ(scanner.gops().size(), 2u);
  EXPECT_EQ(scanner.gops()[0].firstFrame, 0);
  EXPECT_EQ(scanner.gops()[0].offset, 6);
  EXPECT_EQ(scanner.gops()[1].firstFrame, 2);
  EXPECT_EQ(scanner.gops()[1].offset, 31);
}

TEST(DpgThumbnail, TagThenTruncatedPixel15RowsFromTheTop) {
  Picture p(256, 192);
  // Top-left pixel: blue 0x08, green 0x10, red 0xFF; bottom-right: white.
  p.pixel(0, 0)[0] = 0x08;
  p.pixel(0, 0)[1] = 0x10;
  p.pixel(0, 0)[2] = 0xFF;
  std::fill(p.pixel(255, 191), p.pixel(255, 191) + 3, 0xFF);
  const QByteArray bytes = DpgThumbnailBytes(p);
  // A four-byte tag and 256 x 192 pixels of two bytes each, which is 98304.
  ASSERT_EQ(bytes.size(), 4 + 98304);
  EXPECT_EQ(bytes.left(4), QByteArray("THM0"));
  // red 31, green 2, blue 1, bit 15: 0x8000 | 1 << 10 | 2 << 5 | 31 = 0x845F
  EXPECT_EQ(bytes.mid(4, 2), Bytes({0x5F, 0x84}));
  EXPECT_EQ(bytes.mid(6, 2), Bytes({0x00, 0x80}));  // black, still visible
  EXPECT_EQ(bytes.right(2), Bytes({0xFF, 0xFF}));
}

}  // namespace
