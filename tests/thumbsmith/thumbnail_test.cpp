// SPDX-License-Identifier: MIT
// MakeThumbnail: fitting into the box, the draw position with its minimum x
// of 1 and the cut right column, and the lime rule; where an entry's picture
// comes from; the reduced JPEG decode against the full one.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QBuffer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "common/pictures.h"
#include "thumbcache.h"
#include "thumbnail.h"
#include "thumbsmith/fixtures.h"

namespace {
Picture SolidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Picture p(w, h);
  for (size_t i = 0; i < p.bgr.size(); i += 3) p.bgr[i] = b, p.bgr[i + 1] = g, p.bgr[i + 2] = r;
  return p;
}

bool IsLime(const uint8_t* p) { return p[0] == 0 && p[1] == 255 && p[2] == 0; }

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.w << "x" << r.h << " at (" << r.x << ", " << r.y << ")";
}

// The bounding box of every pixel that is not background.
Rect DrawnArea(const Picture& thumb) {
  int x0 = thumb.width, y0 = thumb.height, x1 = -1, y1 = -1;
  for (int y = 0; y < thumb.height; ++y)
    for (int x = 0; x < thumb.width; ++x)
      if (!IsLime(thumb.pixel(x, y)))
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  return x1 < 0 ? Rect{} : Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
}  // namespace

TEST(MakeThumbnail, FitsCentresAndKeepsColumnZeroTransparent) {
  struct Case {
    int w, h, boxW, boxH;
    Rect drawn;  // where the scaled picture lands, after the cut at the right edge
  } cases[] = {
      {640, 480, 48, 32, {3, 0, 42, 32}},   {640, 480, 64, 48, {1, 0, 63, 48}},  // 64 wide at x 1: its last column is
                                                                                 // cut
      {480, 640, 48, 32, {12, 0, 24, 32}},  {480, 640, 64, 48, {14, 0, 36, 48}}, {1920, 1080, 48, 32, {1, 2, 47, 27}},
      {1920, 1080, 64, 48, {1, 6, 63, 36}}, {1000, 10, 48, 32, {1, 15, 47, 1}},  // a height of 0 is raised to 1
      {2, 3, 48, 32, {13, 0, 21, 32}},  // small pictures grow until they touch the box
  };
  for (const Case& c : cases) {
    const Picture thumb = MakeThumbnail(SolidPicture(c.w, c.h, 200, 30, 60), c.boxW, c.boxH);
    ASSERT_EQ(thumb.width, c.boxW);
    ASSERT_EQ(thumb.height, c.boxH);
    EXPECT_EQ(DrawnArea(thumb), c.drawn) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    for (int y = 0; y < c.boxH; ++y) EXPECT_TRUE(IsLime(thumb.pixel(0, y))) << "column 0 row " << y;
  }
}

TEST(DrawPosition, CentredWithAMinimumXOfOne) {
  struct Case {
    int pw, ph, w, h;
    DrawPos at;
  } cases[] = {{42, 32, 48, 32, {3, 0}}, {64, 48, 64, 48, {1, 0}}, {24, 32, 48, 32, {12, 0}}, {36, 48, 64, 48, {14, 0}},
               {48, 27, 48, 32, {1, 2}}, {64, 36, 64, 48, {1, 6}}, {47, 32, 48, 32, {1, 0}},  {45, 31, 48, 32, {1, 0}}};
  for (const Case& c : cases) EXPECT_EQ(DrawPosition(c.pw, c.ph, c.w, c.h), c.at) << c.pw << "x" << c.ph;
}

TEST(MakeThumbnail, APictureOfTheBoxSizeIsCopiedOneColumnRight) {
  QImage image = Pattern(48, 32);
  Picture p(48, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) {
      const QColor c = image.pixelColor(x, y);
      uint8_t* px = p.pixel(x, y);
      px[0] = uint8_t(c.blue()), px[1] = uint8_t(c.green()), px[2] = uint8_t(c.red());
    }
  const Picture thumb = MakeThumbnail(p, 48, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 1; x < 48; ++x)
      ASSERT_TRUE(std::equal(thumb.pixel(x, y), thumb.pixel(x, y) + 3, p.pixel(x - 1, y))) << x << "," << y;
}

TEST(MakeThumbnail, PureLimeOfThePictureBecomesGreen254) {
  const Picture thumb = MakeThumbnail(SolidPicture(96, 64, 0, 255, 0), 48, 32);
  EXPECT_TRUE(IsLime(thumb.pixel(0, 10)));  // background
  for (int x = 1; x < 48; ++x) {
    const uint8_t* px = thumb.pixel(x, 10);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 254);
    EXPECT_EQ(px[2], 0);
  }
  EXPECT_EQ(ThumbPixel(0, 254, 0), 0x83E0);
}

TEST(EntryPicturePath, FilesAsNamedAndSubfoldersByTheirFolderPicture) {
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/pics/");
  Save(Solid(4, 4, Qt::red), folder + QStringLiteral("a.png"));
  Save(Solid(4, 4, Qt::red), folder + QStringLiteral("sub/folder.bmp"));
  Save(Solid(4, 4, Qt::red), folder + QStringLiteral("Upper/FOLDER.BMP"));
  EXPECT_EQ(EntryPicturePath(folder, QStringLiteral("a.png")), folder + QStringLiteral("a.png"));
  EXPECT_EQ(EntryPicturePath(folder, QStringLiteral("sub")), folder + QStringLiteral("sub/folder.bmp"));
  EXPECT_EQ(EntryPicturePath(folder, QStringLiteral("Upper")), folder + QStringLiteral("Upper/FOLDER.BMP"));
  EXPECT_EQ(EntryPicturePath(folder + QStringLiteral("sub/"), QStringLiteral("..")),
            folder + QStringLiteral("sub/../folder.bmp"));
}

TEST(MakeEntryThumbs, AReducedJpegDecodeStaysWithinOneStepOfTheFullOne) {
  // A smooth 1600x1200 photo-like JPEG is decoded at 1/8 for a 64x48 box and
  // must give nearly the thumbnails of the full decode.
  QTemporaryDir dir;
  const QString folder = dir.path() + QStringLiteral("/");
  QImage image(1600, 1200, QImage::Format_RGB888);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x) image.setPixelColor(x, y, QColor(x * 255 / 1600, y * 255 / 1200, 128));
  ASSERT_TRUE(image.save(folder + QStringLiteral("p.jpg"), "JPG", 95));

  ReducedPicture reduced;
  ASSERT_TRUE(LoadPictureReduced(
      folder + QStringLiteral("p.jpg"), [](int, int, int& w, int& h) { w = 128, h = 96; }, reduced));
  EXPECT_EQ(reduced.fullWidth, 1600);
  EXPECT_EQ(reduced.fullHeight, 1200);
  EXPECT_EQ(reduced.picture.width, 200);  // 1/8, the smallest scale of at least 128x96
  EXPECT_EQ(reduced.picture.height, 150);

  Picture full;
  ASSERT_TRUE(LoadPicture(folder + QStringLiteral("p.jpg"), full));
  const Picture fromFull = MakeThumbnail(full, 64, 48);
  const EntryThumbs thumbs = MakeEntryThumbs(folder, QStringLiteral("p.jpg"), true);
  ASSERT_TRUE(thumbs.loaded);
  // Both as the console sees them: 5 bits per channel.
  const std::vector<uint8_t> expected = ThumbPixels(fromFull);
  uLongf size = uLongf(expected.size());
  std::vector<uint8_t> got(expected.size());
  ASSERT_EQ(uncompress(got.data(), &size, thumbs.large.PackedData.data(), uLong(thumbs.large.PackedData.size())), Z_OK);
  int worst = 0;
  for (size_t i = 0; i < got.size(); i += 2) {
    const int a = got[i] | got[i + 1] << 8, b = expected[i] | expected[i + 1] << 8;
    for (int shift : {0, 5, 10}) worst = std::max(worst, std::abs(((a >> shift) & 31) - ((b >> shift) & 31)));
  }
  EXPECT_LE(worst, 1);
}
