// SPDX-License-Identifier: MIT
// The cache file's pieces checked against bytes worked out by hand: the
// 16-bit pixel, name records and their padding, empty and all-background
// blocks.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>

#include "thumbcache.h"
#include "thumbsmith/cachereader.h"

namespace {
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(uint8_t(b));
  return v;
}

// A file in memory, written from offset 0.
struct MemoryFile {
  QByteArray data;
  QBuffer buffer{&data};
  LEWriter out{buffer};
  MemoryFile() { buffer.open(QIODevice::ReadWrite); }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data.begin(), data.end()); }
};
}  // namespace

TEST(ThumbPixel, LimeIsTransparentAndEveryOtherColourKeepsItsTopFiveBitsWithBit15) {
  struct Case {
    int r, g, b;
    uint16_t expected;
  } cases[] = {
      {0, 255, 0, 0x0000},  // the background
      {0, 254, 0, 0x83E0},  // a picture's own lime after MakeThumbnail: visible green
      {0, 0, 0, 0x8000},    // black stays visible
      {255, 255, 255, 0xFFFF}, {255, 0, 0, 0x801F},
      {0, 0, 255, 0xFC00},     {7, 15, 23, 0x8000 | 0 | (1 << 5) | (2 << 10)},  // truncated, no rounding
      {1, 255, 0, 0x83E0},                                                      // only the exact lime is transparent
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThumbPixel(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)), c.expected) << c.r << "," << c.g << "," << c.b;
}

TEST(ThumbPixels, RowsFromTheTopLittleEndian) {
  Picture p(2, 2);
  auto set = [&](int x, int y, int r, int g, int b) {
    uint8_t* px = p.pixel(x, y);
    px[0] = uint8_t(b), px[1] = uint8_t(g), px[2] = uint8_t(r);
  };
  set(0, 0, 255, 0, 0);
  set(1, 0, 0, 255, 0);
  set(0, 1, 0, 0, 255);
  set(1, 1, 255, 255, 255);
  EXPECT_EQ(ThumbPixels(p), Bytes({0x1F, 0x80, 0x00, 0x00, 0x00, 0xFC, 0xFF, 0xFF}));
}

TEST(NameRecord, LengthWithTheZeroThenUtf16ThenPaddingToFour) {
  struct Case {
    QString name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // 2 characters: 2 + 6 = 8 bytes, no padding.
      {QStringLiteral("ab"), Bytes({3, 0, 'a', 0, 'b', 0, 0, 0})},
      // 3 characters: 2 + 8 = 10 bytes and 2 bytes of padding.
      {QStringLiteral("abc"), Bytes({4, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0, 0, 0})},
      // 5 characters: 2 + 12 = 14 bytes and 2 bytes of padding.
      {QStringLiteral("a.png"), Bytes({6, 0, 'a', 0, '.', 0, 'p', 0, 'n', 0, 'g', 0, 0, 0, 0, 0})},
      // Japanese names are stored as UTF-16 code units.
      {QStringLiteral("写真"), Bytes({3, 0, 0x99, 0x51, 0x1F, 0x77, 0, 0})},
  };
  for (const Case& c : cases) {
    MemoryFile f;
    WriteNameRecord(f.out, c.name);
    EXPECT_EQ(f.bytes(), c.bytes) << c.name.toStdString();
  }
}

TEST(NameRecord, EachRecordStartsOnAFourByteBoundary) {
  MemoryFile f;
  for (const char* name : {"abc", "a", "abcde", "ab"}) {
    EXPECT_EQ(f.out.position() % 4, 0) << name;
    WriteNameRecord(f.out, QString::fromLatin1(name));
  }
  EXPECT_EQ(f.out.position(), 12 + 8 + 16 + 8);
}

TEST(ThumbHeader, MagicCountDataStartAndTheEntryFields) {
  QList<TImgFile> entries{{QStringLiteral("x"), 0x10, 0x2C, 0x1234, 0}, {QStringLiteral("y"), 0x14, 0x30, 0, 0}};
  MemoryFile f;
  WriteThumbHeader(f.out, entries, 0x2C);
  EXPECT_EQ(f.bytes(), Bytes({'I',  'M', 'G', '0', 2,    0, 0, 0, 0x2C, 0,    0, 0,              //
                              0x10, 0,   0,   0,   0x2C, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0,  //
                              0x14, 0,   0,   0,   0x30, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0}));
}

TEST(ThumbBlock, AnEmptyPictureGivesFourZeroBytes) {
  MemoryFile f;
  WriteThumbBlock(f.out, PackThumbnail(Picture()));
  EXPECT_EQ(f.bytes(), Bytes({0, 0, 0, 0}));
}

TEST(ThumbBlock, AllBackgroundInflatesToTransparentWordsOnly) {
  Picture lime(48, 32);
  for (size_t i = 0; i < lime.bgr.size(); i += 3) lime.bgr[i + 1] = 255;
  MemoryFile f;
  f.out.write(QByteArray(12, 0));  // where a header would be
  WriteThumbBlock(f.out, PackThumbnail(lime));
  std::string problem;
  const auto block = ReadThumbBlock(f.data, 12, 48 * 32, problem);
  ASSERT_TRUE(block) << problem;
  EXPECT_EQ(block->pixels, std::vector<uint16_t>(48 * 32, 0x0000));
  EXPECT_EQ(f.out.position() % 4, 0);
}
