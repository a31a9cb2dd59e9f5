// SPDX-License-Identifier: MIT
// Pictures (blue, green, red bytes) to images and back.
#include <gtest/gtest.h>

#include "widgets/pictureimage.h"

namespace {

TEST(PictureImage, ChannelsKeepTheirMeaningBothWays) {
  Picture p(2, 1);
  const uint8_t bgr[] = {1, 2, 3, 250, 128, 0};
  std::copy(std::begin(bgr), std::end(bgr), p.bgr.begin());
  const QImage image = PictureToImage(p);
  ASSERT_EQ(image.size(), QSize(2, 1));
  EXPECT_EQ(image.pixel(0, 0), qRgb(3, 2, 1));
  EXPECT_EQ(image.pixel(1, 0), qRgb(0, 128, 250));

  // Any image format comes back as the same bytes; alpha is dropped.
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(3, 2, 1, 255));
  argb.setPixel(1, 0, qRgba(0, 128, 250, 255));
  const Picture back = ImageToPicture(argb);
  ASSERT_EQ(back.width, 2);
  ASSERT_EQ(back.height, 1);
  EXPECT_EQ(back.bgr, p.bgr);
}

}  // namespace
