// SPDX-License-Identifier: MIT
// BMP reading: every header form and pixel layout, made here byte by byte,
// and files that are damaged or claim absurd sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "common/pictures.h"
#include "testfiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0,
                   kYellow = 0xFFFF00, kGrey = 0x808080;

struct BmpForm {
  uint32_t headerSize = 40;
  int32_t width = 3;
  int32_t height = 2;  // negative: rows stored from the top
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a larger one
  Bytes pixels;                   // as stored in the file
};

Bytes BuildBmp(const BmpForm& f) {
  const bool core = f.headerSize == 12;
  const size_t entry = core ? 3 : 4;
  const size_t masksAfterHeader = f.headerSize == 40 ? f.masks.size() * 4 : 0;
  const uint32_t pixelOffset = uint32_t(14 + f.headerSize + masksAfterHeader + f.palette.size() * entry);
  Bytes b = {'B', 'M'};
  Put32(b, uint32_t(pixelOffset + f.pixels.size()));
  Put32(b, 0);
  Put32(b, pixelOffset);
  Put32(b, f.headerSize);
  if (core) {
    Put16(b, uint16_t(f.width));
    Put16(b, uint16_t(f.height));
    Put16(b, 1);
    Put16(b, f.bitsPerPixel);
  } else {
    Put32(b, uint32_t(f.width));
    Put32(b, uint32_t(f.height));
    Put16(b, 1);
    Put16(b, f.bitsPerPixel);
    Put32(b, f.compression);
    Put32(b, uint32_t(f.pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, uint32_t(f.palette.size()));
    Put32(b, 0);
    size_t written = 40;
    if (f.headerSize > 40) {
      for (uint32_t m : f.masks) Put32(b, m), written += 4;
    }
    b.resize(b.size() + (f.headerSize - written), 0);
    if (f.headerSize == 40)
      for (uint32_t m : f.masks) Put32(b, m);
  }
  for (uint32_t c : f.palette) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
    if (!core) b.push_back(0);
  }
  b.insert(b.end(), f.pixels.begin(), f.pixels.end());
  return b;
}

// Rows given from the top are padded to 4 bytes and stored bottom-up, or
// top-down when asked.
Bytes StoreRows(std::vector<Bytes> rowsFromTop, bool topDown) {
  if (!topDown) std::reverse(rowsFromTop.begin(), rowsFromTop.end());
  Bytes out;
  for (Bytes& row : rowsFromTop) {
    row.resize((row.size() + 3) & ~size_t(3), 0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The 3x2 picture most cases store: red green blue / white black yellow.
const std::vector<uint32_t> kSixColours = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
const std::vector<uint32_t> kSixPalette = kSixColours;  // index i holds colour i

Bytes Direct24(bool topDown) {
  std::vector<Bytes> rows(2);
  for (int i = 0; i < 6; ++i) {
    const uint32_t c = kSixColours[i];
    Bytes& r = rows[i / 3];
    r.insert(r.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  }
  return StoreRows(rows, topDown);
}

// Each colour packed as a 16- or 32-bit value under the given masks.
Bytes Masked(int bpp, uint32_t rMask, uint32_t gMask, uint32_t bMask) {
  auto scale = [](uint8_t v, uint32_t mask) {
    const int shift = std::countr_zero(mask);
    const uint32_t maxValue = mask >> shift;
    return (uint32_t(v) * maxValue / 255) << shift;
  };
  std::vector<Bytes> rows(2);
  for (int i = 0; i < 6; ++i) {
    const uint32_t c = kSixColours[i];
    const uint32_t v = scale(uint8_t(c >> 16), rMask) | scale(uint8_t(c >> 8), gMask) | scale(uint8_t(c), bMask);
    Bytes& r = rows[i / 3];
    bpp == 16 ? Put16(r, v) : Put32(r, v);
  }
  return StoreRows(rows, false);
}

Bytes Indexed8() { return StoreRows({{0, 1, 2}, {3, 4, 5}}, false); }
Bytes Indexed4() { return StoreRows({{0x01, 0x20}, {0x34, 0x50}}, false); }

struct GoodCase {
  const char* name;
  BmpForm form;
  int width, height;
  std::vector<uint32_t> expected;
};

std::vector<GoodCase> GoodCases() {
  std::vector<GoodCase> cases;
  auto add = [&](const char* name, BmpForm f, std::vector<uint32_t> expected = kSixColours, int w = 3, int h = 2) {
    cases.push_back({name, std::move(f), w, h, std::move(expected)});
  };
  BmpForm f;
  f.pixels = Direct24(false);
  add("24-bit bottom-up", f);
  f.height = -2;
  f.pixels = Direct24(true);
  add("24-bit top-down", f);

  f.height = 2;
  f.pixels = Direct24(false);
  f.pixels.resize(f.pixels.size() - 3);  // writers often leave out the last row's padding
  add("24-bit without the last row's padding", f);

  f = {};
  f.headerSize = 12;
  f.pixels = Direct24(false);
  add("24-bit OS/2 core header", f);

  f = {};
  f.bitsPerPixel = 32;
  f.pixels = Masked(32, 0xFF0000, 0xFF00, 0xFF);
  add("32-bit plain", f);
  f.compression = 3;
  f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
  f.pixels = Masked(32, 0xFF, 0xFF00, 0xFF0000);
  add("32-bit bit fields after the header", f);
  f.headerSize = 124;
  add("32-bit bit fields in a V5 header", f);

  f = {};
  f.bitsPerPixel = 16;
  f.pixels = Masked(16, 0x7C00, 0x03E0, 0x001F);
  add("16-bit plain 5-5-5", f);
  f.compression = 3;
  f.masks = {0xF800, 0x07E0, 0x001F};
  f.pixels = Masked(16, 0xF800, 0x07E0, 0x001F);
  add("16-bit bit fields 5-6-5", f);
  f.headerSize = 108;
  add("16-bit bit fields in a V4 header", f);

  f = {};
  f.bitsPerPixel = 16;
  // 5-bit 16 repeats its bits: 10000 -> 10000100.
  f.pixels = StoreRows({{0x10, 0x42}}, false);
  f.width = 1;
  f.height = 1;
  add("16-bit mid grey", f, {0x848484}, 1, 1);

  f = {};
  f.bitsPerPixel = 8;
  f.palette = kSixPalette;
  f.pixels = Indexed8();
  add("8-bit palette", f);
  f.headerSize = 12;
  add("8-bit OS/2 core palette of three-byte entries", f);
  f.headerSize = 124;
  add("8-bit V5 header", f);

  f = {};
  f.bitsPerPixel = 8;
  f.palette = {kRed, kGreen};  // indices beyond a short palette are black
  f.pixels = StoreRows({{0, 1, 7}, {1, 0, 200}}, false);
  add("8-bit short palette", f, {kRed, kGreen, kBlack, kGreen, kRed, kBlack});

  f = {};
  f.bitsPerPixel = 4;
  f.palette = kSixPalette;
  f.pixels = Indexed4();
  add("4-bit palette", f);

  f = {};
  f.bitsPerPixel = 1;
  f.palette = {kBlack, kWhite};
  f.width = 9;  // crosses a byte
  f.height = -2;
  f.pixels = StoreRows({{0b10100000, 0b10000000}, {0b01011111, 0b00000000}}, true);
  add("1-bit top-down", f,
      {kWhite, kBlack, kWhite, kBlack, kBlack, kBlack, kBlack, kBlack, kWhite,  //
       kBlack, kWhite, kBlack, kWhite, kWhite, kWhite, kWhite, kWhite, kBlack},
      9, 2);

  f = {};
  f.bitsPerPixel = 8;
  f.compression = 1;
  f.palette = {kGrey, kRed, kGreen, kBlue, kWhite, kBlack};
  // Bottom row: a literal run of three. Top row: a run of two, then one.
  f.pixels = {0, 3, 3, 4, 5, 0, 0, 0, 2, 1, 1, 2, 0, 0, 0, 1};
  add("RLE8", f, {kRed, kRed, kGreen, kBlue, kWhite, kBlack});
  // A skip of one right and one up leaves entry 0 behind.
  f.pixels = {1, 3, 0, 2, 1, 1, 1, 5, 0, 1};
  add("RLE8 with a skip", f, {kGrey, kGrey, kBlack, kBlue, kGrey, kGrey});
  // Data that ends without an end marker keeps what it has.
  f.pixels = {3, 4};
  add("RLE8 cut short", f, {kGrey, kGrey, kGrey, kWhite, kWhite, kWhite});

  // A run longer than its row stops at the row's end; nothing spills into the
  // row above it in the picture.
  f.pixels = {3, 3, 0, 0, 5, 1, 0, 0, 0, 1};
  add("RLE8 run past the row's end", f, {kRed, kRed, kRed, kBlue, kBlue, kBlue});

  f = {};
  f.bitsPerPixel = 4;
  f.compression = 2;
  f.palette = {kGrey, kRed, kGreen, kBlue, kWhite, kBlack};
  // Bottom row: a literal run of three nibbles. Top row: a run alternating 1 and 2.
  f.pixels = {0, 3, 0x34, 0x50, 0, 0, 3, 0x12, 0, 1};
  add("RLE4", f, {kRed, kGreen, kRed, kBlue, kWhite, kBlack});
  return cases;
}

TEST(LoadBmp, ReadsEveryForm) {
  QTemporaryDir tmp;
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    const QString path = tmp.path() + "/p.bmp";
    WriteBytes(path, BuildBmp(c.form));
    Picture p;
    QString error;
    ASSERT_TRUE(LoadPicture(path, p, &error)) << error.toStdString();
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    EXPECT_EQ(AllRgb(p), c.expected);
  }
}

TEST(LoadBmp, ExtensionIgnoresCase) {
  QTemporaryDir tmp;
  BmpForm f;
  f.pixels = Direct24(false);
  WriteBytes(tmp.path() + "/P.BMP", BuildBmp(f));
  Picture p;
  EXPECT_TRUE(LoadPicture(tmp.path() + "/P.BMP", p));
}

struct BadCase {
  const char* name;
  Bytes bytes;
};

std::vector<BadCase> BadCases() {
  std::vector<BadCase> cases;
  BmpForm f;
  f.pixels = Direct24(false);
  const Bytes good = BuildBmp(f);

  cases.push_back({"empty file", {}});
  cases.push_back({"not BM", Bytes(good.begin() + 2, good.end())});
  cases.push_back({"cut inside the header", Bytes(good.begin(), good.begin() + 30)});
  cases.push_back({"cut inside the pixels", Bytes(good.begin(), good.end() - 4)});
  cases.push_back({"cut before the pixels", Bytes(good.begin(), good.begin() + 54)});

  BmpForm g = f;
  g.width = 0;
  cases.push_back({"width 0", BuildBmp(g)});
  g = f;
  g.height = 0;
  cases.push_back({"height 0", BuildBmp(g)});
  g = f;
  g.width = -3;
  cases.push_back({"negative width", BuildBmp(g)});
  g = f;
  g.width = 100000;
  g.height = 100000;
  cases.push_back({"absurd size", BuildBmp(g)});
  g = f;
  g.width = 0x7FFFFFFF;
  g.height = int32_t(0x80000000);
  cases.push_back({"extreme size fields", BuildBmp(g)});
  g = f;
  g.width = 4000;
  g.height = 4000;  // plausible size, but the file holds 6 pixels
  cases.push_back({"size the file cannot hold", BuildBmp(g)});
  g = f;
  g.compression = 4;
  cases.push_back({"JPEG inside", BuildBmp(g)});
  g = f;
  g.bitsPerPixel = 7;
  cases.push_back({"7 bits per pixel", BuildBmp(g)});
  g = f;
  g.compression = 1;  // RLE8 needs 8 bits
  cases.push_back({"RLE8 at 24 bits", BuildBmp(g)});
  g = f;
  g.headerSize = 20;
  cases.push_back({"unknown header size", BuildBmp(g)});
  g = f;
  g.compression = 3;
  g.masks = {0xFF, 0xFF00, 0xFF0000};
  cases.push_back({"bit fields at 24 bits", BuildBmp(g)});
  Bytes badOffset = good;
  badOffset[10] = 0xFF;
  badOffset[11] = 0xFF;
  cases.push_back({"pixel offset beyond the file", badOffset});
  return cases;
}

TEST(LoadBmp, RefusesDamagedFilesWithAReason) {
  QTemporaryDir tmp;
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    const QString path = tmp.path() + "/bad.bmp";
    WriteBytes(path, c.bytes);
    Picture p;
    QString error;
    EXPECT_FALSE(LoadPicture(path, p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(p.isNull());
  }
}

}  // namespace
