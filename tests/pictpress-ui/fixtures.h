// SPDX-License-Identifier: MIT
#pragma once
// Small picture folders and settings files made in code for the window tests.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <ostream>

// The engine tests' file helpers and IPK reader.
#include "pictpress/fixtures.h"

// Readable test failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << "{ ";
  for (const QString& text : list) *os << '"' << text.toStdString() << "\" ";
  *os << '}';
}

// A picture with gradients and a few shapes, so that every codec path has
// something to encode; seed varies the content.
inline QImage TestImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(
          x, y, QColor((x * 255 / width + seed * 40) & 255, (y * 255 / height) & 255, ((x ^ y) * 3 + seed * 17) & 255));
  QPainter p(&image);
  p.setBrush(QColor(20 + seed * 30, 200, 90));
  p.drawEllipse(width / 4, height / 4, width / 2, height / 2);
  return image;
}

// Writes count pictures "pN.png" (or .jpg) of width x height into folder.
inline void MakePictureFolder(const QString& folder, int count, int width = 96, int height = 80,
                              const char* suffix = "png") {
  QDir().mkpath(folder);
  for (int i = 0; i < count; ++i)
    TestImage(width, height, i).save(folder + QStringLiteral("/p%1.").arg(i) + QLatin1String(suffix));
}
