// SPDX-License-Identifier: MIT
// JPEG loading: colour, greyscale and CMYK files written here with libjpeg,
// odd sizes, and files that are cut short or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "common/pictureloaders.h"
#include "common/pictures.h"
#include "testfiles.h"

namespace {

// How a file is written beyond its pixels.
struct JpegLayout {
  bool progressive = false;
  int restartRows = 0;        // a restart marker every so many MCU rows; 0 for none
  std::vector<uint8_t> app1;  // an APP1 segment's data, as a camera's Exif block

  static JpegLayout Progressive() {
    JpegLayout layout;
    layout.progressive = true;
    return layout;
  }
  static JpegLayout Restarts(int rows) {
    JpegLayout layout;
    layout.restartRows = rows;
    return layout;
  }
  static JpegLayout WithApp1(std::vector<uint8_t> data) {
    JpegLayout layout;
    layout.app1 = std::move(data);
    return layout;
  }
};

// Writes a w x h JPEG of one colour given as samples of the colour space.
// With noise every sample varies, so that the scan dominates the file.
// Without the Adobe marker CMYK samples are stored as plain ink values.
std::vector<uint8_t> EncodeJpeg(int w, int h, J_COLOR_SPACE space, std::vector<uint8_t> sample, bool noise = false,
                                bool adobeMarker = true, const JpegLayout& layout = {}) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = int(sample.size());
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  cinfo.write_Adobe_marker = adobeMarker && cinfo.write_Adobe_marker;
  if (layout.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = layout.restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  if (!layout.app1.empty()) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, layout.app1.data(), unsigned(layout.app1.size()));
  std::vector<uint8_t> row;
  while (cinfo.next_scanline < cinfo.image_height) {
    row.clear();
    for (int x = 0; x < w; ++x)
      for (uint8_t v : sample) row.push_back(noise ? uint8_t(v + (x * 7 + cinfo.next_scanline * 13) % 61) : v);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&cinfo);
  return out;
}

bool Near(uint32_t rgb, uint32_t want, int tolerance = 3) {
  for (int shift : {0, 8, 16}) {
    const int a = int((rgb >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) return false;
  }
  return true;
}

class LoadJpeg : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString write(const std::vector<uint8_t>& bytes, const QString& name = "p.jpg") {
    const QString path = tmp.path() + "/" + name;
    WriteBytes(path, bytes);
    return path;
  }
};

TEST_F(LoadJpeg, DecodesColourGreyAndCmykToItsColours) {
  struct Case {
    const char* name;
    int w, h;
    J_COLOR_SPACE space;
    std::vector<uint8_t> sample;
    uint32_t expected;
    bool adobe = true;
  };
  const std::vector<Case> cases = {
      {"red, in the picture's blue-green-red order", 16, 16, JCS_RGB, {250, 10, 20}, 0xFA0A14},
      {"odd size across row batches", 37, 23, JCS_RGB, {30, 140, 220}, 0x1E8CDC},
      {"one pixel", 1, 1, JCS_RGB, {90, 90, 90}, 0x5A5A5A},
      {"greyscale comes out as grey colour", 20, 18, JCS_GRAYSCALE, {77}, 0x4D4D4D},
      // libjpeg writes CMYK with an Adobe marker: samples are stored inverted.
      {"Adobe CMYK", 16, 16, JCS_CMYK, {255, 0, 0, 255}, 0xFF0000},
      {"Adobe CMYK with black", 16, 16, JCS_CMYK, {255, 255, 255, 128}, 0x808080},
      // Other writers store ink: no cyan, full magenta and yellow is red.
      {"plain CMYK", 16, 16, JCS_CMYK, {0, 255, 255, 0}, 0xFF0000, false},
      {"plain CMYK with black", 16, 16, JCS_CMYK, {0, 0, 0, 128}, 0x7F7F7F, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p;
    QString error;
    ASSERT_TRUE(LoadPicture(write(EncodeJpeg(c.w, c.h, c.space, c.sample, false, c.adobe)), p, &error))
        << error.toStdString();
    ASSERT_EQ(p.width, c.w);
    ASSERT_EQ(p.height, c.h);
    for (uint32_t rgb : AllRgb(p)) ASSERT_TRUE(Near(rgb, c.expected)) << std::hex << rgb;
  }
}

TEST_F(LoadJpeg, ExtensionIgnoresCase) {
  Picture p;
  EXPECT_TRUE(LoadPicture(write(EncodeJpeg(8, 8, JCS_RGB, {1, 2, 3}), "UP.JPG"), p));
}

// A null picture that still holds the storage of one that is done with gets
// the next JPEG decoded into that memory, with the same pixels as a fresh
// load; a picture that is not null is never taken apart.
TEST_F(LoadJpeg, StorageOfANullPictureIsReused) {
  const QString path = write(EncodeJpeg(40, 30, JCS_RGB, {200, 100, 50}, true));
  Picture fresh;
  ASSERT_TRUE(LoadPicture(path, fresh));

  Picture recycled;
  recycled.bgr.assign(size_t(64) * 64 * 3, 7);
  const uint8_t* memory = recycled.bgr.data();
  ASSERT_TRUE(LoadPicture(path, recycled));
  EXPECT_EQ(recycled.bgr.data(), memory);
  EXPECT_EQ(recycled.width, 40);
  EXPECT_EQ(recycled.height, 30);
  EXPECT_EQ(recycled.bgr, fresh.bgr);

  Picture tooSmall;
  tooSmall.bgr.assign(10, 7);
  ASSERT_TRUE(LoadPicture(path, tooSmall));
  EXPECT_EQ(tooSmall.bgr, fresh.bgr);

  // A failed load leaves a picture that is not null as it was.
  Picture kept = fresh;
  EXPECT_FALSE(LoadPicture(write({0xFF, 0xD8, 0xFF}, "cut.jpg"), kept));
  EXPECT_EQ(kept.bgr, fresh.bgr);
}

// libjpeg fills rows missing at the end of a cut file with grey and only
// warns: such a file is refused as truncated, so it is never taken for a
// whole picture. A file that lacks no more than its end marker is whole.
TEST_F(LoadJpeg, FileCutBeforeItsLastRowIsRefusedAsTruncated) {
  const std::vector<uint8_t> whole = EncodeJpeg(128, 128, JCS_RGB, {150, 100, 50}, true);
  std::vector<uint8_t> cut = whole, noEndMarker = whole;
  cut.resize(whole.size() * 3 / 4);
  noEndMarker.resize(whole.size() - 2);
  Picture p;
  QString error;
  EXPECT_FALSE(LoadPicture(write(cut), p, &error));
  EXPECT_EQ(error, "The JPEG file is truncated (Premature end of JPEG file).");
  ASSERT_TRUE(LoadPicture(write(noEndMarker), p, &error)) << error.toStdString();
  EXPECT_EQ(p.width, 128);
  EXPECT_EQ(p.height, 128);
}

// A file that LoadPicture reads as the decoder asks, a chunk at a time, gives
// the very pixels of the same bytes decoded from memory, also where the
// decoder skips segments larger than a chunk; a reduced decode of such a file
// equals that of the file without them; and where the file ends early past the
// first chunk it is refused as the memory decode refuses it.
TEST_F(LoadJpeg, FileReadAsItDecodesGivesThePixelsOfTheWholeBytes) {
  const std::vector<uint8_t> large = EncodeJpeg(1600, 1200, JCS_RGB, {40, 90, 160}, true);
  ASSERT_GT(large.size(), 600u * 1024) << "the file should span several reading chunks";
  // Five APP1 segments of 60,000 bytes after the start marker: 300 KB that the
  // decoder skips across chunk boundaries.
  std::vector<uint8_t> padded(large.begin(), large.begin() + 2);
  for (int k = 0; k < 5; ++k) {
    const size_t length = 60000;
    padded.insert(padded.end(), {0xFF, 0xE1, uint8_t((length + 2) >> 8), uint8_t((length + 2) & 0xFF)});
    padded.insert(padded.end(), length, uint8_t(k));
  }
  padded.insert(padded.end(), large.begin() + 2, large.end());
  const std::vector<uint8_t> cut(padded.begin(), padded.begin() + ptrdiff_t(padded.size() * 6 / 10));

  const MinimumDecodeSize quarter = [](int w, int h, int& minW, int& minH) {
    minW = w / 4;
    minH = h / 4;
  };
  std::vector<std::vector<uint8_t>> reducedPixels;
  for (const auto& [name, bytes] : {std::pair{"large", large}, std::pair{"large segments", padded}}) {
    SCOPED_TRACE(name);
    const QString path = write(bytes);
    Picture fromMemory, streamed;
    DecodeFailure failure;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), fromMemory, failure));
    QString error;
    ASSERT_TRUE(LoadPicture(path, streamed, &error)) << error.toStdString();
    EXPECT_EQ(streamed.width, 1600);
    EXPECT_EQ(streamed.bgr, fromMemory.bgr);

    ReducedPicture reduced;
    ASSERT_TRUE(LoadPictureReduced(path, quarter, reduced, &error)) << error.toStdString();
    EXPECT_EQ(reduced.picture.width, 400);
    EXPECT_EQ(reduced.fullWidth, 1600);
    EXPECT_EQ(reduced.fullHeight, 1200);
    reducedPixels.push_back(reduced.picture.bgr);
  }
  EXPECT_EQ(reducedPixels[0], reducedPixels[1]);
  Picture p;
  QString error;
  EXPECT_FALSE(LoadPicture(write(cut), p, &error));
  EXPECT_EQ(error, "The JPEG file is truncated (Premature end of JPEG file).");
}

// The first marker from byte from on, as its index.
size_t FindMarker(const std::vector<uint8_t>& bytes, uint8_t marker, size_t from = 0) {
  for (size_t i = from; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return i;
  return bytes.size();
}

// The first part of a file closed with an end marker, as a copy broken off
// and closed by another program would be.
std::vector<uint8_t> CutAndClosed(const std::vector<uint8_t>& whole, size_t percent) {
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() * percent / 100));
  cut.insert(cut.end(), {0xFF, 0xD9});
  return cut;
}

// A progressive file holds the picture in several scans, each refining the
// last: one broken off cleanly after a whole scan, without its end marker,
// decodes without a warning of damage, yet lacks the scans that follow. It
// is refused as truncated (libjpeg cannot tell it from a missing end marker).
TEST_F(LoadJpeg, ProgressiveFileEndingAfterAWholeScanIsRefusedAsTruncated) {
  const std::vector<uint8_t> progressive =
      EncodeJpeg(64, 64, JCS_RGB, {150, 100, 50}, true, true, JpegLayout::Progressive());
  const size_t firstScan = FindMarker(progressive, 0xDA);
  const size_t secondScan = FindMarker(progressive, 0xDA, firstScan + 2);
  ASSERT_LT(secondScan, progressive.size()) << "a progressive file has more than one scan";
  const std::vector<uint8_t> afterFirstScan(progressive.begin(), progressive.begin() + ptrdiff_t(secondScan));
  Picture p;
  QString error;
  EXPECT_FALSE(LoadPicture(write(afterFirstScan), p, &error));
  EXPECT_EQ(error, "The JPEG file is truncated (Premature end of JPEG file).");
  EXPECT_TRUE(p.isNull());
  DecodeFailure failure;
  EXPECT_FALSE(DecodeJpeg(afterFirstScan.data(), afterFirstScan.size(), p, failure));
  EXPECT_EQ(failure.fault, PictureFault::JpegTruncated);
}

// libjpeg only warns where picture data is missing or corrupt, fills the gap
// with grey and lets the file end properly: such a file is refused as
// damaged, in a full and in a reduced decode alike, never taken for a whole
// picture.
TEST_F(LoadJpeg, MissingOrCorruptPictureDataIsRefusedEvenWithAnEndMarker) {
  const std::vector<uint8_t> baseline = EncodeJpeg(128, 128, JCS_RGB, {150, 100, 50}, true);
  const std::vector<uint8_t> progressive =
      EncodeJpeg(128, 128, JCS_RGB, {150, 100, 50}, true, true, JpegLayout::Progressive());
  std::vector<uint8_t> wrongRestart =
      EncodeJpeg(128, 128, JCS_RGB, {150, 100, 50}, true, true, JpegLayout::Restarts(1));
  wrongRestart[FindMarker(wrongRestart, 0xD0, FindMarker(wrongRestart, 0xDA)) + 1] = 0xD1;  // RST1 for RST0
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"baseline cut at 40 %", CutAndClosed(baseline, 40)},
      {"progressive cut at 40 %", CutAndClosed(progressive, 40)},
      {"progressive cut at 85 %", CutAndClosed(progressive, 85)},
      {"a restart marker out of order", wrongRestart},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const QString path = write(bytes);
    Picture p;
    QString error;
    EXPECT_FALSE(LoadPicture(path, p, &error));
    EXPECT_TRUE(error.startsWith("The JPEG file is damaged (Corrupt JPEG data: ")) << error.toStdString();
    EXPECT_TRUE(p.isNull());
    ReducedPicture reduced;
    const MinimumDecodeSize eighth = [](int, int, int& w, int& h) { w = h = 1; };
    EXPECT_FALSE(LoadPictureReduced(path, eighth, reduced, &error));
    EXPECT_TRUE(error.startsWith("The JPEG file is damaged")) << error.toStdString();
  }
  Picture p;
  QString error;
  EXPECT_FALSE(LoadPicture(write(CutAndClosed(baseline, 40)), p, &error));
  EXPECT_EQ(error, "The JPEG file is damaged (Corrupt JPEG data: premature end of data segment).");
}

// Warnings that leave the picture data whole do not refuse a file: stray
// bytes before the end marker, a camera's Exif block. Progressive files and
// restart markers load as well.
TEST_F(LoadJpeg, FilesWhosePictureDataIsWholeLoadDespiteWarnings) {
  const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  std::vector<uint8_t> strayBytes = EncodeJpeg(64, 48, JCS_RGB, {40, 160, 220});
  strayBytes.insert(strayBytes.end() - 2, {0x00, 0x12, 0x34});
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"stray bytes before the end marker", strayBytes},
      {"progressive", EncodeJpeg(64, 48, JCS_RGB, {40, 160, 220}, false, true, JpegLayout::Progressive())},
      {"restart markers", EncodeJpeg(64, 48, JCS_RGB, {40, 160, 220}, false, true, JpegLayout::Restarts(1))},
      {"Exif block", EncodeJpeg(64, 48, JCS_RGB, {40, 160, 220}, false, true, JpegLayout::WithApp1(exif))},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Picture p;
    QString error;
    ASSERT_TRUE(LoadPicture(write(bytes), p, &error)) << error.toStdString();
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 48);
    for (uint32_t rgb : AllRgb(p)) ASSERT_TRUE(Near(rgb, 0x28A0DC)) << std::hex << rgb;
  }
}

TEST_F(LoadJpeg, DamagedFilesFailWithTheDecodersMessage) {
  const std::vector<uint8_t> good = EncodeJpeg(32, 32, JCS_RGB, {1, 2, 3});
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 30);
  std::vector<uint8_t> huge = good;
  // The frame header's height and width (after FFC0, length, precision).
  for (size_t i = 0; i + 9 < huge.size(); ++i) {
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      break;
    }
  }
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}},
      {"start marker only", {0xFF, 0xD8}},
      {"cut inside the headers", headerOnly},
      {"65535 x 65535 pixels", huge},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Picture p;
    QString error;
    EXPECT_FALSE(LoadPicture(write(bytes), p, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(p.isNull());
  }
}

}  // namespace
