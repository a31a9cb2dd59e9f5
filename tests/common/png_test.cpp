// SPDX-License-Identifier: MIT
// PNG loading: colour types and depths, and the transparency blend onto the
// file's background colour (or mid grey). Fixtures are written with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <optional>
#include <string>

#include "common/pictures.h"
#include "testfiles.h"

namespace {

// Builds small PNG files from explicit samples, loads them back through LoadPicture and compares
// the pixels with values worked out by hand. A PngSpec holds what WritePng hands to libpng, and
// Cases pairs such specs with the expected colours. The defaults describe one row of two 8-bit RGB
// pixels, so a case sets only what differs. The samples must already be packed for the chosen
// colour type and depth, with every row equally long.
struct PngSpec {
  int width = 2;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint8_t> samples;  // packed rows as stored, from the top
  std::vector<png_color> palette;
  std::vector<uint8_t> paletteAlpha;        // tRNS of a palette file
  std::optional<png_color_16> transparent;  // tRNS of a grey or colour file
  std::optional<png_color_16> background;   // bKGD
  std::string text;                         // a tEXt and a zTXt chunk holding it, before the image data
};

// Returns void because ASSERT_NE needs that. A failed assertion leaves only this function, and the
// calling test runs on.
void WritePng(const QString& path, const PngSpec& s) {
  FILE* fp = std::fopen(path.toLocal8Bit().constData(), "wb");
  ASSERT_NE(fp, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, fp);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.paletteAlpha.empty()) png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
  png_color_16 trns{}, bkgd{};
  if (s.transparent) {
    trns = *s.transparent;
    png_set_tRNS(png, info, nullptr, 0, &trns);
  }
  if (s.background) {
    bkgd = *s.background;
    png_set_bKGD(png, info, &bkgd);
  }
  png_text texts[2] = {};
  for (int i = 0; i < 2; ++i) {
    texts[i].compression = i == 0 ? PNG_TEXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_zTXt;
    texts[i].key = const_cast<char*>(i == 0 ? "Description" : "Comment");
    texts[i].text = const_cast<char*>(s.text.c_str());
    texts[i].text_length = s.text.size();
  }
  // The texts must be set before png_write_info, which writes them ahead of the image data;
  // png_write_end gets no info and so would add none.
  if (!s.text.empty()) png_set_text(png, info, texts, 2);
  png_write_info(png, info);
  // The row length comes from the samples, not from width and depth: the 9 x 9 RGB case has 243
  // bytes, so 27 a row.
  const size_t rowBytes = s.samples.size() / size_t(s.height);
  std::vector<png_bytep> rows(s.height);
  for (int y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.samples.data() + rowBytes * y);
  // png_write_image makes the Adam7 passes itself, which is why it needs pointers to all rows at
  // once.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(fp);
}

// The value is given at the file's own bit depth, so in a 2-bit file it runs from 0 to 3.
png_color_16 Grey(uint16_t g) {
  png_color_16 c{};
  c.gray = g;
  return c;
}
png_color_16 Colour(uint16_t r, uint16_t g, uint16_t b) {
  png_color_16 c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}
// A palette file names its background by palette entry, not by colour.
png_color_16 PaletteIndex(uint8_t i) {
  png_color_16 c{};
  c.index = i;
  return c;
}

struct Case {
  const char* name;
  PngSpec spec;
  std::vector<uint32_t> expected;  // 0xRRGGBB per pixel
};

// Each push_back copies s, so later changes leave earlier cases alone. Where s is not reset with
// {}, a case builds on the one before. A file with alpha or tRNS is expected to lose a little even
// where opaque, since 255 becomes 255 * 255 shr 8 = 254; a file with neither keeps its exact
// values.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  PngSpec s;
  s.samples = {10, 20, 30, 200, 150, 100};
  cases.push_back({"opaque colour is exact", s, {0x0A141E, 0xC89664}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  s.samples = {200, 200, 200, 255, 0, 0, 0, 0};
  // Opaque 200 in a file with alpha: 200 * 255 shr 8 = 199. Fully
  // transparent without bKGD: 128 * 255 div 256 = 127.
  cases.push_back({"alpha onto grey", s, {0xC7C7C7, 0x7F7F7F}});

  s.samples = {100, 100, 100, 128, 0, 0, 0, 0};
  // t = 127: (100 * 128) shr 8 + (128 * 127) div 256 = 50 + 63.
  s.width = 1;
  // One pixel is left, so the second one's four bytes must go or the row would count as eight
  // bytes long.
  s.samples.resize(4);
  cases.push_back({"half transparent", s, {0x717171}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  s.samples = {0, 0, 0, 0, 255, 255, 255, 255};
  s.background = Colour(10, 20, 30);
  // The background gets the same loss: 10, 20, 30 times 255 div 256 gives 9, 19, 29.
  cases.push_back({"colour background", s, {0x09131D, 0xFEFEFE}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
  s.samples = {0, 0, 90, 255};
  s.background = Grey(200);
  cases.push_back({"grey with alpha and grey background", s, {0xC7C7C7, 0x595959}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  s.bitDepth = 16;
  s.samples = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00,  //
               0xC8, 0x00, 0xC8, 0x00, 0xC8, 0x00, 0xFF, 0xFF};
  s.background = Colour(0xAB12, 0x1234, 0xFFFF);
  // Background samples keep their high byte: 0xAB, 0x12, 0xFF.
  cases.push_back({"16-bit with 16-bit background", s, {0xAA11FE, 0xC7C7C7}});

  s = {};
  s.bitDepth = 16;
  // The low byte 0x99 tells cutting from rounding: 0x1299 scaled to eight bits would round to
  // 0x13, while the high byte is 0x12.
  s.samples = {0x12, 0x99, 0x34, 0x99, 0x56, 0x99, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x01};
  cases.push_back({"opaque 16-bit keeps the high byte", s, {0x123456, 0xFF0080}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.bitDepth = 4;
  s.palette = {{255, 0, 0}, {0, 0, 200}};
  s.paletteAlpha = {0};  // entry 0 transparent, entry 1 opaque
  // Two 4-bit pixels share the byte, the left one in the high half: entry 0, then entry 1.
  s.samples = {0x01};
  s.background = PaletteIndex(1);
  // The transparent pixel is expected on mid grey although the file names entry 1 as background;
  // blended onto that entry it would be 0x0000C7.
  cases.push_back({"palette with tRNS", s, {0x7F7F7F, 0x0000C7}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.palette = {{255, 0, 0}, {0, 0, 200}};
  s.samples = {1, 0};
  // Without tRNS nothing is blended, so blue stays 200 (0xC8) instead of the 199 of the case
  // before.
  cases.push_back({"opaque palette", s, {0x0000C8, 0xFF0000}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.samples = {50, 100};
  s.transparent = Grey(50);
  cases.push_back({"grey with a transparent value", s, {0x7F7F7F, 0x636363}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.bitDepth = 2;
  s.samples = {0b01110000};
  s.transparent = Grey(1);
  s.background = Grey(1);  // 2-bit 1 scales to 85
  // Grey 1 is transparent: 85 * 255 div 256 = 84; grey 3 = 255 opaque: 254.
  cases.push_back({"2-bit grey, tRNS, 2-bit background", s, {0x545454, 0xFEFEFE}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_RGB;
  s.samples = {1, 2, 3, 4, 5, 6};
  s.transparent = Colour(4, 5, 6);
  s.background = Colour(0, 255, 0);
  cases.push_back({"colour tRNS onto colour background", s, {0x000102, 0x00FE00}});

  // Texts the loader skips, one of them longer than the chunks libpng may
  // allocate for, change nothing.
  s.text = std::string(3 << 20, 'T');
  // The spec still has the transparent colour and background of the case before, hence the same
  // pixels.
  cases.push_back({"long text chunks", s, {0x000102, 0x00FE00}});

  s = {};
  s.colorType = PNG_COLOR_TYPE_GRAY;
  s.bitDepth = 1;
  s.width = 3;
  s.samples = {0b10100000};
  cases.push_back({"1-bit grey", s, {0xFFFFFF, 0x000000, 0xFFFFFF}});

  s = {};
  // Nine is one more than the 8 x 8 Adam7 tile, so the passes also cover a partly filled tile. The
  // largest sample, 3 * 80 = 240, still fits a byte.
  s.width = 9;
  s.height = 9;
  s.interlaced = true;
  std::vector<uint32_t> expected;
  for (int i = 0; i < 81; ++i) {
    s.samples.insert(s.samples.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)});
    expected.push_back((uint32_t(i) << 16) | (uint32_t(2 * i) << 8) | uint32_t(3 * i));
  }
  cases.push_back({"interlaced", s, expected});
  return cases;
}

TEST(LoadPng, DecodesAndBlendsTransparency) {
  QTemporaryDir tmp;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const QString path = tmp.path() + "/p.png";
    WritePng(path, c.spec);
    Picture p;
    QString error;
    ASSERT_TRUE(LoadPicture(path, p, &error)) << error.toStdString();
    ASSERT_EQ(p.width, c.spec.width);
    ASSERT_EQ(p.height, c.spec.height);
    // Compared exactly, without a tolerance: PNG is lossless and the blend is integer arithmetic.
    EXPECT_EQ(AllRgb(p), c.expected);
  }
}

TEST(LoadPng, FullyTransparentWithoutBackgroundIsUniformGrey127) {
  QTemporaryDir tmp;
  PngSpec s;
  s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  s.width = 5;
  s.height = 4;
  // Red differs from pixel to pixel under zero alpha, so any hidden colour that leaked through
  // would break the uniform grey.
  for (int i = 0; i < 20; ++i) s.samples.insert(s.samples.end(), {uint8_t(i * 12), 77, 250, 0});
  WritePng(tmp.path() + "/t.png", s);
  Picture p;
  ASSERT_TRUE(LoadPicture(tmp.path() + "/t.png", p));
  EXPECT_EQ(AllRgb(p), std::vector<uint32_t>(20, 0x7F7F7F));
}

TEST(LoadPng, DamagedFilesFailWithTheDecodersMessage) {
  QTemporaryDir tmp;
  PngSpec s;
  s.width = 64;
  s.height = 64;
  // Varied samples keep the image data from compressing to almost nothing, so the middle of the
  // file falls inside it.
  for (int i = 0; i < 64 * 64 * 3; ++i) s.samples.push_back(uint8_t(i * 7919 >> 3));
  const QString good = tmp.path() + "/good.png";
  WritePng(good, s);
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();

  struct Damage {
    const char* name;
    QByteArray bytes;
  };
  QByteArray flipped = bytes;
  // XOR with a value other than zero is sure to change the byte. The length stays the same, so
  // only the chunk's checksum or the decompression can reveal the damage.
  flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x55);
  const std::vector<Damage> damages = {
      {"empty", QByteArray()},
      {"signature only", bytes.left(8)},
      {"cut in the middle", bytes.left(bytes.size() / 2)},
      {"corrupted image data", flipped},
      {"not a PNG", QByteArray("GIF89a........")},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const QString path = tmp.path() + "/bad.png";
    WriteBytes(path, std::vector<uint8_t>(d.bytes.begin(), d.bytes.end()));
    // Picture and message are new for each file, so a message from an earlier round cannot satisfy
    // the check.
    Picture p;
    QString error;
    EXPECT_FALSE(LoadPicture(path, p, &error));
    EXPECT_FALSE(error.isEmpty());
  }
}

}  // namespace
