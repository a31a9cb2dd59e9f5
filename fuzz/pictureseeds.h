// SPDX-License-Identifier: MIT
#pragma once
// Small pictures of the kinds the loaders meet, made with Qt's own writers
// (independent of the decoders under test), as seeds for the picture loaders.
#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "fuzzing.h"

namespace fuzzing {

// A few colours and a gradient, so that every channel and row differs.
inline QImage SeedPicture(int w, int h, QImage::Format format) {
  QImage rgb(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rgb.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, (x ^ y) * 16 & 255, 128 + x * 127 / w));
  return rgb.convertToFormat(format);
}

inline QByteArray Encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return bytes;
}

}  // namespace fuzzing
