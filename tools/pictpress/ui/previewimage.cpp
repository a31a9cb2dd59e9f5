// SPDX-License-Identifier: MIT
#include "ui/previewimage.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
constexpr int kPreviewSide = 256;

// Sky, sun and two hills: large smooth areas where block edges and colour
// banding show first.
void DrawLandscape(QPainter& p) {
  QLinearGradient sky(0, 0, 0, 150);
  sky.setColorAt(0, QColor(40, 90, 190));
  sky.setColorAt(1, QColor(250, 200, 150));
  p.fillRect(0, 0, kPreviewSide, 150, sky);

  QRadialGradient sun(190, 60, 34);
  sun.setColorAt(0, QColor(255, 255, 230));
  sun.setColorAt(0.6, QColor(255, 220, 90));
  sun.setColorAt(1, QColor(255, 160, 60, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(190, 60), 34, 34);

  QPainterPath far;
  far.moveTo(0, 120);
  far.cubicTo(60, 80, 120, 140, 256, 100);
  far.lineTo(256, 256);
  far.lineTo(0, 256);
  p.setBrush(QColor(70, 120, 90));
  p.drawPath(far);

  QLinearGradient grass(0, 130, 0, 200);
  grass.setColorAt(0, QColor(90, 170, 60));
  grass.setColorAt(1, QColor(30, 90, 30));
  QPainterPath near;
  near.moveTo(0, 160);
  near.cubicTo(90, 120, 170, 170, 256, 140);
  near.lineTo(256, 256);
  near.lineTo(0, 256);
  p.setBrush(grass);
  p.drawPath(near);
}

// Saturated colour bars and a grey ramp along the bottom: hard edges between
// strong colours, where halved colour resolution shows.
void DrawColourBars(QPainter& p) {
  const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue, Qt::black};
  const int barWidth = kPreviewSide / 8;
  for (int i = 0; i < 8; ++i) p.fillRect(i * barWidth, 200, barWidth, 28, bars[i]);
  QLinearGradient ramp(0, 0, kPreviewSide, 0);
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, Qt::white);
  p.fillRect(0, 228, kPreviewSide, 28, ramp);
}

// Fine detail: a fan of thin lines and a small checkerboard.
void DrawFineDetail(QPainter& p) {
  p.setPen(QPen(QColor(20, 20, 20), 1));
  for (int i = 0; i <= 16; ++i) p.drawLine(QPointF(8, 190), QPointF(8 + i * 5, 150));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if ((x + y) % 2 == 0) p.fillRect(200 + x * 6, 150 + y * 6, 6, 6, QColor(240, 240, 240));
}
}  // namespace

QImage BuiltInPreviewImage() {
  QImage image(kPreviewSide, kPreviewSide, QImage::Format_RGB888);
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DrawLandscape(p);
  DrawColourBars(p);
  DrawFineDetail(p);
  return image;
}
