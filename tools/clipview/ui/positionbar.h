// SPDX-License-Identifier: MIT
#pragma once
// The position bar in the status bar's row: a slider over the frames and the
// time "m:ss / m:ss". A click puts the slider where it points and a drag
// moves it; either asks for a seek. It takes keyboard focus only by a click
// and leaves every key to the window, so Space and the arrows keep working.
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QWidget>

class TPositionSlider : public QSlider {
  Q_OBJECT
 public:
  explicit TPositionSlider(QWidget* parent);
  QSize sizeHint() const override;

 signals:
  // The user clicked or let go of the slider at frame.
  void seekRequested(int frame);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int FrameAt(int x) const;
};

class TPositionBar : public QWidget {
  Q_OBJECT
 public:
  explicit TPositionBar(QWidget* parent);
  // The status bar's row but the room its text asks (SetTextRoom); the bar
  // gives way to the text and to a narrow video, so the window keeps the
  // video's width.
  QSize sizeHint() const override;
  void SetTextRoom(int pixels);
  QSize minimumSizeHint() const override;

  // The file's frames and rate; the bar starts at frame 0.
  void SetClip(int totalFrames, double framePerSec);
  // The frame shown (0-based); the slider stays where a drag holds it.
  void ShowFrame(int frame);
  // A short note in place of the time ("volume 70%"), for a moment.
  void ShowNote(const QString& note);

  TPositionSlider* slider() const { return slider_; }
  QLabel* label() const { return label_; }

 signals:
  void seekRequested(int frame);

 private:
  void ShowTime(int frame);

  TPositionSlider* slider_;
  QLabel* label_;
  QTimer noteTimer_;
  int totalFrames_ = 0;
  double framePerSec_ = 0;
  int textRoom_ = 0;
  int shown_ = 0;
};
