// SPDX-License-Identifier: MIT
#pragma once
// The pastel colour's swatch: a 20x20 picture that opens the colour picker
// when clicked, or, once Tab has brought the focus to it, with Space or
// Return. A focus frame is drawn in the margin around the picture.
#include <QLabel>

class ColorSwatch : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kSide = 20;   // the picture
  static constexpr int kMargin = 2;  // room for the focus frame on every side

  explicit ColorSwatch(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
