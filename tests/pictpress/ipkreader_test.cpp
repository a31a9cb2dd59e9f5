// SPDX-License-Identifier: MIT
// The IPK reader: packages written by the writer read back and decoded to the
// writer's own pixels (every body format, both thumbnail forms, the cover),
// a tile decoded from bytes worked out by hand, and damaged packages that
// give a reason instead of a crash.
#include <QBuffer>
#include <gtest/gtest.h>

#include "common/compress.h"
#include "common/pictures.h"
#include "common/pixel15.h"
#include "fixtures.h"
#include "ipk.h"
#include "ipkreader.h"
#include "prepare.h"

namespace {

struct Written {
  QByteArray bytes;
  std::vector<TImgData> imgs;  // as prepared, in record order
  std::optional<TThumb> cover;
};

// Prepares the pictures as the run does and writes them as one package,
// the first list slot left empty as for a picture that did not load.
Written WritePackage(const std::vector<Picture>& pictures, uint8_t bodyFormat, const PictpressSettings& settings,
                     const Picture* cover) {
  Written w;
  RecordingMessenger messenger;
  QBuffer out(&w.bytes);
  out.open(QIODevice::ReadWrite);
  std::vector<uint32_t> offsets(pictures.size() + 1, 0);
  WriteHeader(out);
  WriteOffsets(out, offsets);
  if (cover) {
    Picture copy = *cover;
    w.cover = PrepareCover(copy);
    WriteCoverChunk(out, *w.cover);
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    TImgData img;
    img.fileName = QStringLiteral("picture %1.png").arg(i);
    img.picture = pictures[i];
    img.BodyFormat = bodyFormat;
    img.jpeg.SetQuality(settings.customjpeg_QualityBar);
    PrepareImage(img, settings, messenger);
    offsets[i + 1] = uint32_t(out.pos());
    WriteImageRecord(out, img);
    w.imgs.push_back(std::move(img));
  }
  WriteOffsets(out, offsets);
  EXPECT_TRUE(messenger.errors.isEmpty());
  return w;
}

// The body as the writer made it: the 15-bit pixels it packed, or the
// customjpeg encoder's own preview of each tile.
std::vector<uint16_t> WriterBody(TImgData& img) {
  std::vector<uint16_t> pixels(size_t(img.picture.width) * size_t(img.picture.height));
  Picture tile(64, 64);
  for (int ty = 0; ty < img.TilesY; ++ty)
    for (int tx = 0; tx < img.TilesX; ++tx) {
      CutTile(img.picture, tx, ty, tile);
      if (img.BodyFormat == kBodyJpeg444) img.jpeg.EncodeTile444(tile, true);
      if (img.BodyFormat == kBodyJpeg420) img.jpeg.EncodeTile420(tile, true);
      for (int y = 0; y < 64 && ty * 64 + y < img.picture.height; ++y)
        for (int x = 0; x < 64 && tx * 64 + x < img.picture.width; ++x) {
          const uint8_t* p = tile.pixel(x, y);
          pixels[size_t(ty * 64 + y) * size_t(img.picture.width) + size_t(tx * 64 + x)] = Pixel15Of(p[2], p[1], p[0]);
        }
    }
  return pixels;
}

// A thumbnail as the writer packed it: 15-bit with the carry, or its palette
// payload looked up index by index.
std::vector<uint16_t> WriterThumb(const TThumb& thumb, bool fifteenBit) {
  if (fifteenBit) {
    const std::vector<uint8_t> bytes = PackPixel15(thumb.picture, Pixel15Rounding::CarrySum);
    std::vector<uint16_t> pixels(bytes.size() / 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = U16At(bytes, 2 * i);
    return pixels;
  }
  const std::vector<uint8_t> raw = Inflate(thumb.packed.data(), thumb.packed.size(), size_t(thumb.rawSize));
  const size_t colours = U16At(raw, 0);
  std::vector<uint16_t> pixels(size_t(thumb.picture.width) * size_t(thumb.picture.height));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = U16At(raw, 2 + 2 * raw[2 + 2 * colours + i]);
  return pixels;
}

struct RoundTripCase {
  const char* name;
  uint8_t bodyFormat;
  bool thumb15;
  int quality;
};

TEST(IpkReaderTest, WrittenPackagesDecodeToTheWritersPixels) {
  const RoundTripCase cases[] = {{"15-bit body, palette thumbnails", kBodyPixel15, false, 75},
                                 {"customjpeg 4:4:4, 15-bit thumbnails", kBodyJpeg444, true, 50},
                                 {"customjpeg 4:2:0, palette thumbnails", kBodyJpeg420, false, 93},
                                 {"customjpeg 4:2:0 at quality 1", kBodyJpeg420, true, 1}};
  const std::vector<Picture> pictures{MakeGradient(130, 70), MakeGradient(20, 10), MakeGradient(64, 64)};
  const Picture cover = MakeGradient(300, 300);
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    PictpressSettings settings;
    settings.Thumb4864_15bit = settings.Thumb192256_15bit = c.thumb15;
    settings.customjpeg_QualityBar = c.quality;
    Written w = WritePackage(pictures, c.bodyFormat, settings, &cover);
    MemorySource source(reinterpret_cast<const uint8_t*>(w.bytes.constData()), size_t(w.bytes.size()));
    const IpkPackageInfo package = ReadIpkPackage(source);
    ASSERT_TRUE(package.problem.isEmpty()) << package.problem.toStdString();
    EXPECT_EQ(package.imageCount, 4u);
    EXPECT_EQ(package.offsets[0], 0u);
    ASSERT_EQ(package.records.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      const IpkRecordInfo& record = package.records[i];
      TImgData& img = w.imgs[i];
      EXPECT_EQ(record.slot, int(i) + 1);
      EXPECT_EQ(record.name, img.fileName);
      EXPECT_EQ(record.bodyFormat, c.bodyFormat);
      QString error;
      const auto picture = DecodeIpkPicture(source, record, &error);
      ASSERT_TRUE(picture) << error.toStdString();
      EXPECT_EQ(picture->width, img.picture.width);
      EXPECT_EQ(picture->height, img.picture.height);
      EXPECT_EQ(picture->pixels, WriterBody(img));
      for (int t = 0; t < 4; ++t) {
        const auto thumb = DecodeIpkThumbnail(source, record, t, &error);
        ASSERT_TRUE(thumb) << error.toStdString();
        EXPECT_EQ(thumb->width, img.thumbs[t].picture.width);
        EXPECT_EQ(thumb->pixels, WriterThumb(img.thumbs[t], c.thumb15)) << "thumbnail " << t;
      }
    }
    const auto decodedCover = DecodeIpkCover(source, package, nullptr);
    ASSERT_TRUE(decodedCover);
    EXPECT_EQ(decodedCover->width, 256);
    EXPECT_EQ(decodedCover->pixels, WriterThumb(*w.cover, true));
  }
}

// The bundled sample pictures (photo-like JPEGs, a PNG with transparency, a
// BMP), packed as pictpress packs them, decode to the writer's own pixels.
TEST(IpkReaderTest, TheSamplePicturesDecodeToTheWritersPixels) {
  std::vector<Picture> pictures;
  for (const QString& name : ListPictures(QStringLiteral(TESSARO_SAMPLES "/"))) {
    Picture picture;
    QString error;
    ASSERT_TRUE(LoadPicture(QStringLiteral(TESSARO_SAMPLES "/") + name, picture, &error)) << error.toStdString();
    pictures.push_back(std::move(picture));
  }
  ASSERT_GE(pictures.size(), 5u);
  for (uint8_t format : {kBodyPixel15, kBodyJpeg420}) {
    SCOPED_TRACE(int(format));
    Written w = WritePackage(pictures, format, PictpressSettings(), nullptr);
    const MemorySource source(reinterpret_cast<const uint8_t*>(w.bytes.constData()), size_t(w.bytes.size()));
    const IpkPackageInfo package = ReadIpkPackage(source);
    ASSERT_TRUE(package.problem.isEmpty()) << package.problem.toStdString();
    ASSERT_EQ(package.records.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      const auto picture = DecodeIpkPicture(source, package.records[i], nullptr);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->pixels, WriterBody(w.imgs[i])) << i;
      const auto thumb = DecodeIpkThumbnail(source, package.records[i], 3, nullptr);
      ASSERT_TRUE(thumb);
      EXPECT_EQ(thumb->pixels, WriterThumb(w.imgs[i].thumbs[3], true)) << i;
    }
  }
}

// A uniform grey tile of format 2, by hand: per MCU the DC values 64, 64, 64,
// 64, 0, 0 and six empty AC counts. Each luminance sample rebuilds to
// (64 x 1 x 2) >> 6 = 2, so Y = 130 and R = G = B = 130; the carry over the
// MCU's rows then gives 130, 132, 134, 136 before the shift: 16, 16, 16, 17.
TEST(IpkReaderTest, AGreyTileOfFormat2DecodesAsWorkedOutByHand) {
  std::vector<uint8_t> payload;
  for (int mcu = 0; mcu < 16; ++mcu)
    for (int dc : {64, 64, 64, 64, 0, 0}) payload.insert(payload.end(), {uint8_t(dc), 0});
  payload.resize(payload.size() + 96, 0);
  ASSERT_EQ(payload.size(), 288u);
  CustomJpegEncoder quality(75);
  Picture tile;
  QString error;
  ASSERT_TRUE(DecodeTile420(payload.data(), payload.size(), quality.QuantTable(), tile, &error));
  for (int y : {0, 7, 16, 63})
    for (int x = 0; x < 64; ++x) EXPECT_EQ(tile.pixel(x, y)[1] >> 3, x % 4 == 3 ? 17 : 16) << x << "," << y;
  // The same tile with one AC count too many, or one byte left over, is damaged.
  payload[192] = 64;
  EXPECT_FALSE(DecodeTile420(payload.data(), payload.size(), quality.QuantTable(), tile, &error));
  payload[192] = 0;
  payload.push_back(0);
  EXPECT_FALSE(DecodeTile420(payload.data(), payload.size(), quality.QuantTable(), tile, &error));
}

// A package of one 1x1 picture laid out by hand: the header, one offset, a
// record named "a" with four 1x1 thumbnails and one 15-bit tile.
struct HandMade {
  QByteArray bytes;
  qsizetype bodyAt = 0;  // of the body header
};
HandMade HandMadePackage(uint16_t pixel) {
  HandMade made;
  QByteArray& b = made.bytes;
  b = QByteArray("PackedImages01");
  b.resize(512, '\0');
  auto u32 = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.append(char(v >> (8 * i)));
  };
  auto u16 = [&b](uint16_t v) { b.append(char(v)).append(char(v >> 8)); };
  auto packed = [&](const std::vector<uint8_t>& raw) {
    const std::vector<uint8_t> z = CompressBlock(raw.data(), raw.size());
    return QByteArray(reinterpret_cast<const char*>(z.data()), qsizetype(z.size()));
  };
  u32(1);
  u32(520);
  u32(6);  // InfoSize: "a", its zero, 0x00, no Exif
  u16('a');
  u16(0);
  b.append('\0').append('\0');
  const QByteArray thumb = packed({uint8_t(pixel), uint8_t(pixel >> 8)});
  for (int t = 0; t < 4; ++t) {
    u32(1);
    u32(1);
    u32(65536);
    u32(2);
    u32(uint32_t(thumb.size()));
    b.append(thumb);
  }
  made.bodyAt = b.size();
  u32(1);
  u32(1);
  u16(1);
  u16(0);
  u16(1);
  u16(0);
  std::vector<uint8_t> tile(8192, 0);
  tile[0] = uint8_t(pixel);
  tile[1] = uint8_t(pixel >> 8);
  const QByteArray z = packed(tile);
  u16(uint16_t(z.size()));
  u16(8192);
  b.append(z);
  return made;
}

TEST(IpkReaderTest, AHandMadePackageReadsAndEveryCutOfItIsRefused) {
  const QByteArray bytes = HandMadePackage(Pixel15(1, 2, 3)).bytes;
  MemorySource source(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  const IpkPackageInfo package = ReadIpkPackage(source);
  ASSERT_TRUE(package.problem.isEmpty()) << package.problem.toStdString();
  ASSERT_EQ(package.records.size(), 1u);
  EXPECT_EQ(package.records[0].name, QStringLiteral("a"));
  EXPECT_FALSE(package.records[0].hasExif);
  const auto picture = DecodeIpkPicture(source, package.records[0], nullptr);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels, std::vector<uint16_t>{Pixel15(1, 2, 3)});
  // Any shorter file is damaged: a reason, never a record read past the end.
  for (qsizetype n = 0; n < bytes.size(); ++n) {
    MemorySource cut(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(n));
    EXPECT_FALSE(ReadIpkPackage(cut).problem.isEmpty()) << n;
  }
}

TEST(IpkReaderTest, DamagedFieldsGiveAReason) {
  struct Case {
    const char* what;
    qsizetype at;
    char value;
  };
  const HandMade made = HandMadePackage(Pixel15(4, 5, 6));
  const QByteArray& bytes = made.bytes;
  const qsizetype body = made.bodyAt;
  const Case cases[] = {
      {"magic", 0, 'X'},          {"huge picture count", 515, '\x7F'},           {"offset past the end", 519, '\x7F'},
      {"info size", 523, '\x7F'}, {"thumbnail wider than its box", 532, '\x7F'}, {"body format", body + 14, 9}};
  for (const Case& c : cases) {
    QByteArray damaged = bytes;
    damaged[c.at] = c.value;
    MemorySource source(reinterpret_cast<const uint8_t*>(damaged.constData()), size_t(damaged.size()));
    EXPECT_FALSE(ReadIpkPackage(source).problem.isEmpty()) << c.what;
  }
}

}  // namespace
