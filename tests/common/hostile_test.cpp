// SPDX-License-Identifier: MIT
// Hostile files handed to the picture loaders and the listing: things that
// are not regular files, short files that declare huge pictures, truncated
// data and names that are not valid UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "common/inputfile.h"
#include "common/pictures.h"
#include "memorylimit.h"
#include "testfiles.h"

namespace {

class HostileFiles : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.path() + "/" + name; }
};

// Bytes of a little-endian field.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// A 24-bit uncompressed BMP header that declares size x size pixels and
// carries 100 bytes of them.
std::vector<uint8_t> ShortBmp(uint32_t size) {
  std::vector<uint8_t> b{'B', 'M'};
  Put(b, 54 + 100, 4), Put(b, 0, 4), Put(b, 54, 4);
  Put(b, 40, 4), Put(b, size, 4), Put(b, size, 4), Put(b, 1, 2), Put(b, 24, 2);
  for (int i = 0; i < 6; ++i) Put(b, 0, 4);
  b.resize(b.size() + 100, 0x40);
  return b;
}

// A PNG chunk with its CRC.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;  // the PNG chunk CRC, worked out bit by bit
  for (uint8_t byte : body) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian(out, crc ^ 0xFFFFFFFFu);
}

// An RGB PNG that declares size x size pixels and holds a 12-byte image data
// chunk and the end chunk.
std::vector<uint8_t> ShortPng(uint32_t size) {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBigEndian(ihdr, size), PutBigEndian(ihdr, size);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  PutChunk(png, "IDAT", {0x78, 0x9C, 0xED, 0xC1, 0x01, 0x0D, 0x00, 0x00, 0x00, 0xC2, 0xA0, 0xF7});
  PutChunk(png, "IEND", {});
  return png;
}

// A 101-byte PNG: a 16 x 16 header, then an ancillary chunk of the given
// type that declares 0x7FFFFFF0 bytes and holds the 60 that fit, starting
// with a keyword as text, palette and profile chunks do.
std::vector<uint8_t> PngWithHugeChunk(const char* type) {
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBigEndian(ihdr, 16), PutBigEndian(ihdr, 16);
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", ihdr);
  PutBigEndian(png, 0x7FFFFFF0);
  png.insert(png.end(), type, type + 4);
  const char keyword[] = "Comment";
  png.insert(png.end(), keyword, keyword + sizeof keyword);
  png.resize(101, 'x');
  return png;
}

// A JPEG header for size x size grey pixels: tables, the frame header
// (baseline 0xC0 or progressive 0xC2) and the header of its first scan (all
// coefficients, or the DC coefficients of a progressive file), and not one
// byte of scan data.
std::vector<uint8_t> GreyJpegHeader(uint16_t size, uint8_t frame = 0xC0) {
  const bool progressive = frame == 0xC2;
  std::vector<uint8_t> j{0xFF, 0xD8};
  j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
  j.insert(j.end(), 64, 1);  // quantisation table 0: all ones
  j.insert(j.end(), {0xFF, frame, 0x00, 0x0B, 0x08, uint8_t(size >> 8), uint8_t(size), uint8_t(size >> 8),
                     uint8_t(size), 0x01, 0x01, 0x11, 0x00});
  // DC table 0 and AC table 0, one code of one bit each.
  j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01});
  j.insert(j.end(), 15, 0);
  j.push_back(0x00);
  j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01});
  j.insert(j.end(), 15, 0);
  j.push_back(0x00);
  j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, uint8_t(progressive ? 0x00 : 0x3F), 0x00});
  return j;
}

std::vector<uint8_t> HeaderOnlyJpeg(uint16_t size) { return GreyJpegHeader(size); }

// A progressive JPEG of a few hundred bytes that declares 16384 x 16384
// pixels: the DC scan of its first 128 blocks (one bit each, a difference of
// 0), then the end marker. A decoder would make its whole-picture
// coefficient buffer (512 MB) and the picture (768 MB) for it.
std::vector<uint8_t> ProgressiveJpegWithoutData() {
  std::vector<uint8_t> j = GreyJpegHeader(16384, 0xC2);
  j.insert(j.end(), 16, 0x00);
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

// A tiny file that declares a 16384 x 16384 picture (768 MB of pixels) must
// be refused before the picture is allocated.
TEST_F(HostileFiles, ShortFilesDeclaringHugePicturesAreRefusedWithoutTheirMemory) {
  const std::vector<std::pair<QString, std::vector<uint8_t>>> cases = {
      {"huge.bmp", ShortBmp(16384)}, {"huge.png", ShortPng(16384)}, {"huge.jpg", HeaderOnlyJpeg(16384)}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name.toStdString());
    WriteBytes(path(name), bytes);
    QString error;
    const bool refused = RunsWithinMemory(256ll << 20, [&] {
      Picture p;
      return !LoadPicture(path(name), p, &error);
    });
    EXPECT_TRUE(refused);
    Picture p;
    EXPECT_FALSE(LoadPicture(path(name), p, &error));
    EXPECT_TRUE(error.contains("truncated") || error.contains("no picture data")) << error.toStdString();
  }
}

// A few hundred bytes must not cost gigabytes: a PNG chunk that declares
// 2 GB (libpng would fill a buffer of that size before it finds the file
// short), a progressive JPEG that declares 16384 x 16384 pixels and carries a
// few bytes of one scan (accepted with its buffers filled). Each is refused
// as truncated, and its load never fills more than a little memory.
TEST_F(HostileFiles, FewBytesNeverCostGigabytes) {
  const std::vector<std::pair<QString, std::vector<uint8_t>>> cases = {
      {"text.png", PngWithHugeChunk("tEXt")},
      {"compressed-text.png", PngWithHugeChunk("zTXt")},
      {"international-text.png", PngWithHugeChunk("iTXt")},
      {"palette.png", PngWithHugeChunk("sPLT")},
      {"progressive.jpg", ProgressiveJpegWithoutData()}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_LT(bytes.size(), 1024u);
    WriteBytes(path(name), bytes);
    const MeasuredRun run = RunMeasuringMemory(4ll << 30, [&] {
      Picture p;
      QString error;
      return !LoadPicture(path(name), p, &error) && error.contains("truncated");
    });
    EXPECT_TRUE(run.result);
    ASSERT_GE(run.peakGrowth, 0);
    EXPECT_LT(run.peakGrowth, 64ll << 20);
  }
}

// The same kinds of header with their data present still load: the checks
// refuse only what the file cannot hold.
TEST_F(HostileFiles, SmallHeadersWithTheirDataStillLoad) {
  std::vector<uint8_t> bmp = ShortBmp(5);  // 5 rows of 16 bytes fit in the 100
  WriteBytes(path("ok.bmp"), bmp);
  Picture p;
  QString error;
  ASSERT_TRUE(LoadPicture(path("ok.bmp"), p, &error)) << error.toStdString();
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(Rgb(p, 4, 4), 0x404040u);
}

TEST_F(HostileFiles, EntriesThatAreNotRegularFilesAreRefusedByName) {
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.jpg")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", path("zero.png")));
  ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.bmp"));
  const std::pair<const char*, const char*> cases[] = {
      {"fifo.jpg", "a FIFO"}, {"zero.png", "a device"}, {"folder.bmp", "a folder"}};
  for (const auto& [name, kind] : cases) {
    SCOPED_TRACE(name);
    Picture p;
    QString error;
    // A FIFO without a writer would block an ordinary open for ever.
    EXPECT_FALSE(LoadPicture(path(name), p, &error));
    EXPECT_TRUE(error.contains(path(name))) << error.toStdString();
    EXPECT_TRUE(error.contains(kind)) << error.toStdString();
    EXPECT_FALSE(ReadRegularFile(path(name), 100, error).has_value());
  }
}

TEST_F(HostileFiles, ReadsNeverExceedTheirBound) {
  WriteBytes(path("ten"), std::vector<uint8_t>(10, 7));
  QString error;
  EXPECT_EQ(ReadRegularFile(path("ten"), 10, error), QByteArray(10, 7));
  EXPECT_FALSE(ReadRegularFile(path("ten"), 9, error).has_value());
  EXPECT_TRUE(error.contains("too large")) << error.toStdString();
  EXPECT_EQ(ReadRegularFilePrefix(path("ten"), 4, error), QByteArray(4, 7));
  EXPECT_EQ(ReadRegularFilePrefix(path("ten"), 40, error), QByteArray(10, 7));
  // A symlink to a regular file is that file.
  ASSERT_TRUE(QFile::link(path("ten"), path("link")));
  EXPECT_EQ(ReadRegularFile(path("link"), 10, error), QByteArray(10, 7));
  EXPECT_FALSE(ReadRegularFile(path("missing"), 10, error).has_value());
  EXPECT_TRUE(error.contains(path("missing"))) << error.toStdString();
}

// Qt cannot name a file whose name is not valid UTF-8, so the listing leaves
// it out; the second list names it so that it is reported, not dropped.
TEST_F(HostileFiles, PictureNamesThatAreNotUtf8AreListedForReporting) {
  const QByteArray folder = QFile::encodeName(tmp.path()) + "/";
  for (const char* name : {"b\xFF.jpg", "a\xE3\x81.PNG", "c\xFF.txt", "fine.bmp"}) {
    FILE* f = std::fopen((folder + name).constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(::mkdir((folder + "d\xFF.jpg").constData(), 0700), 0);
  EXPECT_EQ(ListPictures(tmp.path() + "/"), QStringList{"fine.bmp"});
  EXPECT_EQ(PicturesWithUndecodableNames(tmp.path() + "/"),
            (QStringList{QStringLiteral(u"a\uFFFD\uFFFD.PNG"), QStringLiteral(u"b\uFFFD.jpg")}));
  ::rmdir((folder + "d\xFF.jpg").constData());  // QTemporaryDir cannot name it either
}

}  // namespace
