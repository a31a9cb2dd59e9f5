// SPDX-License-Identifier: MIT
#include "widgets/pictureimage.h"

// Both conversions swap the first and third byte of every pixel: blue, green, red 10, 20, 30
// becomes 30, 20, 10, and back.
QImage PictureToImage(const Picture& picture) {
  QImage image(picture.width, picture.height, QImage::Format_RGB888);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.row(y);
    // Fetched per row because QImage pads lines to four bytes: 3 pixels take 9 bytes, stored as
    // 12.
    uint8_t* dst = image.scanLine(y);
    for (int x = 0; x < picture.width; ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return image;
}

Picture ImageToPicture(const QImage& image) {
  // The steps of 3 below depend on this format.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  Picture picture(rgb.width(), rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const uint8_t* src = rgb.constScanLine(y);
    uint8_t* dst = picture.row(y);
    for (int x = 0; x < rgb.width(); ++x, src += 3, dst += 3) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return picture;
}
