// SPDX-License-Identifier: MIT
#pragma once
// Picture folders made in code for the thumbsmith tests.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A picture of one colour.
inline QImage Solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

// A picture whose every pixel differs from its neighbours and is never lime:
// red = 4x, green = 8y, blue = 100 + x + y.
inline QImage Pattern(int w, int h) {
  QImage image(w, h, QImage::Format_RGB888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixelColor(x, y, QColor((4 * x) & 255, (8 * y) & 255, (100 + x + y) & 255));
  return image;
}

inline void Save(const QImage& image, const QString& path) {
  QDir().mkpath(path.left(path.lastIndexOf(u'/')));
  if (!image.save(path)) qFatal("cannot write %s", qPrintable(path));
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(path.left(path.lastIndexOf(u'/')));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
