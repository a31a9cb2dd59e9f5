// SPDX-License-Identifier: MIT
// Why a picture could not be read: the decoders give a reason code with its
// values and know no language; the reason is worded in the run's language,
// English where none is chosen.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/mltext.h"
#include "common/pictureloaders.h"
#include "common/pictures.h"
#include "testfiles.h"

namespace {

using Decoder = bool (*)(const uint8_t*, size_t, Picture&, DecodeFailure&);

// A 2 x 1 24-bit BMP with an info header of the given size, cut to keep bytes.
std::vector<uint8_t> SmallBmp(uint32_t headerSize = 40, size_t keep = 0) {
  // The 'B' 'M' mark and the three fields after it make the 14-byte file header; the info header
  // follows at byte 14 and the pixels at byte 54.
  std::vector<uint8_t> b = {'B', 'M'};
  auto put = [&b](uint32_t v, int n) {
    // Low byte first, as BMP fields are stored: put(24, 2) appends 0x18 0x00.
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  put(14 + 40 + 8, 4), put(0, 4), put(14 + 40, 4);
  // Only the stated size changes with headerSize. The fields keep the 40-byte layout, so 41
  // reaches the decoder as a wrong number in an otherwise whole file.
  put(headerSize, 4), put(2, 4), put(1, 4), put(1, 2), put(24, 2), put(0, 4), put(8, 4);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  // One row, blue first: 00 00 FF is a red pixel, 00 FF 00 a green one, and two zeros pad the 6
  // bytes to 8.
  put(0x00FF0000, 4), put(0x000000FF, 4);
  // 0 keeps the whole file. 30 ends it 16 bytes into the info header; 56 leaves 2 of the 8 pixel
  // bytes.
  if (keep) b.resize(keep);
  return b;
}

// Calls the decoders on bytes in memory and compares codes and raw values, so no wording or chosen
// language plays a part. A library's own message travels as a value.
TEST(DecodeReasons, DecodersGiveTheirReasonAsACodeWithItsValues) {
  // The signature, then a header chunk that announces 13 bytes and stops after its type.
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const struct {
    const char* name;
    Decoder decode;
    std::vector<uint8_t> bytes;
    PictureFault fault;
    QStringList values;
  } cases[] = {
      {"not a BMP",
       DecodeBmp,
       {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       PictureFault::NotBmp,
       {}},
      {"a BMP header of 41 bytes", DecodeBmp, SmallBmp(41), PictureFault::BmpHeaderSize, {"41"}},
      {"a BMP cut in its header", DecodeBmp, SmallBmp(40, 30), PictureFault::BmpEndsInHeader, {}},
      {"a BMP cut in its pixels", DecodeBmp, SmallBmp(40, 14 + 40 + 2), PictureFault::BmpTruncated, {}},
      {"not a PNG", DecodePng, {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, PictureFault::NotPng, {}},
      {"a PNG cut in its header", DecodePng, png, PictureFault::PngError, {"the file is truncated"}},
      {"not a JPEG",
       DecodeJpeg,
       {'B', 'M', 0, 0, 0, 0, 0, 0},
       PictureFault::JpegError,
       {"Not a JPEG file: starts with 0x42 0x4d"}},
      {"a JPEG start marker alone", DecodeJpeg, {0xFF, 0xD8}, PictureFault::JpegError, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Picture picture;
    DecodeFailure failure;
    EXPECT_FALSE(c.decode(c.bytes.data(), c.bytes.size(), picture, failure));
    EXPECT_EQ(failure.fault, c.fault);
    // An empty list in the table means the values are not compared, not that there are none: the
    // lone JPEG start marker checks just the code.
    if (!c.values.isEmpty()) {
      EXPECT_EQ(failure.values, c.values);
    }
    // A refused file must not leave a half-filled picture behind.
    EXPECT_TRUE(picture.isNull());
  }
  DecodeFailure failure;
  // The size check needs no file. 70000 x 70000 is 4,900,000,000, which would wrap to 605,032,704
  // in 32 bits.
  EXPECT_FALSE(CheckPictureSize(70000, 70000, failure));
  EXPECT_EQ(failure.fault, PictureFault::TooLarge);
  EXPECT_EQ(failure.values, (QStringList{"70000", "70000"}));
}

// Exact wording is compared for a few codes, chosen to cover no value, one and two. Two values
// always differ, so swapped places show up. The loop after them makes weaker checks on a whole
// range of codes.
TEST(DecodeReasons, EveryReasonHasBothLanguagesWithItsValuesInPlace) {
  const struct {
    DecodeFailure failure;
    const char* english;
    const char* japanese;
  } cases[] = {
      {{PictureFault::NotBmp, {}}, "Not a BMP file.", "BMP ファイルではありません。"},
      {{PictureFault::TooLarge, {"70000", "5"}},
       "The picture is too large (70000 x 5 pixels).",
       "画像が大きすぎます（70000 x 5 ピクセル）。"},
      {{PictureFault::BmpFormat, {"7", "0"}},
       "BMP with 7 bits per pixel and compression 0 is not supported.",
       "7 ビット/ピクセル、圧縮形式 0 の BMP には対応していません。"},
      {{PictureFault::JpegError, {"Bogus marker length"}},
       "JPEG error: Bogus marker length",
       "JPEG エラー: Bogus marker length"},
      {{PictureFault::JpegTruncated, {}},
       "The JPEG file is truncated (Premature end of JPEG file).",
       "JPEG ファイルが途中で切れています（Premature end of JPEG file）。"},
      {{PictureFault::JpegTooShort, {"640", "480"}},
       "The JPEG file is truncated: it is too short to hold its 640 x 480 picture.",
       "JPEG ファイルが途中で切れています。640 x 480 の画像を収めるには短すぎます。"},
      // A library's message is taken as it is, "%2" and "|" included.
      {{PictureFault::PngError, {"odd %2 | text"}}, "PNG error: odd %2 | text", "PNG エラー: odd %2 | text"},
      {{PictureFault::NotAPicture, {"/a/b.tif"}},
       "Not a picture file (.bmp, .jpg, .png): /a/b.tif",
       "画像ファイル（.bmp, .jpg, .png）ではありません: /a/b.tif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeFailureText(c.failure, kMLEnglish), QString::fromUtf8(c.english));
    EXPECT_EQ(DecodeFailureText(c.failure, kMLJapanese), QString::fromUtf8(c.japanese));
  }
  // Walks the codes by number, so a code outside these two ends is not visited; move the bound
  // when adding one there.
  for (int code = int(PictureFault::NotAPicture); code <= int(PictureFault::PngTooShort); ++code) {
    // No values are given, so the places for them are still in the text to be counted. A '|' found
    // below can then come only from the wording itself.
    const DecodeFailure failure{PictureFault(code), {}};
    const QString english = DecodeFailureText(failure, kMLEnglish), japanese = DecodeFailureText(failure, kMLJapanese);
    EXPECT_FALSE(english.isEmpty()) << code;
    EXPECT_NE(english, japanese) << code;
    EXPECT_EQ(english.count(u'%'), japanese.count(u'%')) << code << ": both halves take the same values";
    for (const QString& text : {english, japanese}) EXPECT_FALSE(text.contains(u'|')) << code;
  }
}

// A window or batch run in Japanese shows the reason in Japanese; a run
// with no language chosen (tests, fuzz targets) in English.
TEST(DecodeReasons, LoadPictureWordsTheReasonInTheRunsLanguage) {
  QTemporaryDir dir;
  const QString bmp = dir.filePath("broken.bmp"), jpeg = dir.filePath("broken.jpg"), tif = dir.filePath("scan.tif");
  WriteBytes(bmp, {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p', 0, 0, 0, 0, 0, 0, 0, 0, 0});
  WriteBytes(jpeg, {0xFF, 0xD8});
  // The start of a little-endian TIFF: a real picture format, but not one of the three that are
  // read.
  WriteBytes(tif, {'I', 'I', 42, 0});
  // The JPEG reason is compared by its start alone, since the library's message follows it. The
  // TIFF reason ends in the path, which is known only at run time.
  const struct {
    int language;  // kMLNotChosen: none chosen
    QString bmpReason, jpegStart, tifReason;
  } cases[] = {
      {kMLNotChosen, "Not a BMP file.", "JPEG error: ", "Not a picture file (.bmp, .jpg, .png): " + tif},
      {kMLEnglish, "Not a BMP file.", "JPEG error: ", "Not a picture file (.bmp, .jpg, .png): " + tif},
      {kMLJapanese, QStringLiteral("BMP ファイルではありません。"), QStringLiteral("JPEG エラー: "),
       QStringLiteral("画像ファイル（.bmp, .jpg, .png）ではありません: ") + tif},
  };
  for (const auto& c : cases) {
    // The language outlives a single call, so each case starts from none chosen; otherwise it
    // would inherit the choice of the case or test before.
    ResetMLState();
    if (c.language != kMLNotChosen) SetMLType(c.language);
    Picture p;
    QString error;
    EXPECT_FALSE(LoadPicture(bmp, p, &error));
    EXPECT_EQ(error, c.bmpReason);
    EXPECT_FALSE(LoadPicture(jpeg, p, &error));
    EXPECT_TRUE(error.startsWith(c.jpegStart)) << error.toStdString();
    ReducedPicture reduced;
    // The reduced loader must give the same reason as the full one. error still holds the JPEG
    // text here, so a match proves that it was written anew.
    EXPECT_FALSE(LoadPictureReduced(
        bmp, [](int, int, int& w, int& h) { w = h = 1; }, reduced, &error));
    EXPECT_EQ(error, c.bmpReason);
    EXPECT_FALSE(LoadPicture(tif, p, &error));
    EXPECT_EQ(error, c.tifReason);
  }
  // Leaves no language chosen for tests that run later in the same process.
  ResetMLState();
}

}  // namespace
