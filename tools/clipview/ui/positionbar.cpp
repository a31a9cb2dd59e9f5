// SPDX-License-Identifier: MIT
#include "positionbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include "playmath.h"
#include "widgets/named.h"

namespace {
constexpr int kNoteMs = 1500;
// The slider's own width, and the least it keeps beside the time: in a
// window as wide as the console's screen the frame count needs the rest.
constexpr int kSliderWidth = 50;
constexpr int kLeastSliderWidth = 30;
}  // namespace

TPositionSlider::TPositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::ClickFocus);
  connect(this, &QSlider::sliderReleased, this, [this] { emit seekRequested(value()); });
}

QSize TPositionSlider::sizeHint() const { return {kSliderWidth, QSlider::sizeHint().height()}; }

int TPositionSlider::FrameAt(int x) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  return QStyle::sliderValueFromPosition(minimum(), maximum(), x - handle.width() / 2, width() - handle.width());
}

void TPositionSlider::mousePressEvent(QMouseEvent* event) {
  // The handle jumps to the click (not a page step), and the press goes on
  // as a drag of it.
  if (event->button() == Qt::LeftButton) {
    setValue(FrameAt(int(event->position().x())));
    emit seekRequested(value());
  }
  QSlider::mousePressEvent(event);
}

void TPositionSlider::keyPressEvent(QKeyEvent* event) {
  // Every key belongs to the player's window.
  event->ignore();
}

TPositionBar::TPositionBar(QWidget* parent) : QWidget(parent) {
  slider_ = Named(new TPositionSlider(this), "PositionBar");
  slider_->setToolTip(
      QStringLiteral("Click or drag to go to another place of the video.\nクリックまたはドラッグで動画の別の場所へ。"));
  label_ = Named(new QLabel(this), "PositionLbl");
  label_->setToolTip(QStringLiteral("The time shown and the length of the video.\n表示中の時刻と動画の長さ。"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  // The width it asks for and no more: the status text takes the rest.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  layout->addWidget(slider_, 1);
  layout->addWidget(label_);
  noteTimer_.setSingleShot(true);
  connect(&noteTimer_, &QTimer::timeout, this, [this] { ShowTime(shown_); });
  connect(slider_, &TPositionSlider::seekRequested, this, &TPositionBar::seekRequested);
  connect(slider_, &QSlider::sliderMoved, this, [this](int frame) { ShowTime(frame); });
  ShowTime(0);
}

QSize TPositionBar::sizeHint() const {
  // At least the time and a short slider; in a wider window all the room the
  // status text leaves.
  const int least = label_->sizeHint().width() + kLeastSliderWidth;
  const int rest = parentWidget() ? parentWidget()->width() - textRoom_ : 0;
  return {std::max(least, rest), QWidget::sizeHint().height()};
}

void TPositionBar::SetTextRoom(int pixels) {
  textRoom_ = pixels;
  updateGeometry();
}

QSize TPositionBar::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

void TPositionBar::SetClip(int totalFrames, double framePerSec) {
  totalFrames_ = totalFrames;
  framePerSec_ = framePerSec;
  slider_->setRange(0, std::max(0, totalFrames - 1));
  slider_->setPageStep(std::max(1, int(framePerSec * 60)));
  ShowFrame(0);
}

void TPositionBar::ShowFrame(int frame) {
  shown_ = frame;
  if (slider_->isSliderDown()) return;
  const QSignalBlocker quiet(slider_);
  slider_->setValue(frame);
  if (!noteTimer_.isActive()) ShowTime(frame);
}

void TPositionBar::ShowNote(const QString& note) {
  label_->setText(note);
  noteTimer_.start(kNoteMs);
}

void TPositionBar::ShowTime(int frame) {
  if (noteTimer_.isActive()) return;
  label_->setText(PositionText(frame, totalFrames_, framePerSec_));
}
