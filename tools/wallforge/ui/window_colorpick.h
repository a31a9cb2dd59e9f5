// SPDX-License-Identifier: MIT
#pragma once
// The colour picker of the pastel colour: a hue bar, the square of one hue
// from white to full colour and from full brightness to black (optionally
// reduced to the 216 web colours), a list of named colours, an eyedropper
// that reads any pixel of the screen while its button is held, and entry of
// a BBGGRR hexadecimal value. The colours come from the engine's
// colorpick.h (0x00BBGGRR values); this window draws them.
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "colorpick.h"
#include "common/messages.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

// The hue bar, 20x256: each row one fully saturated colour at full
// brightness, running red, magenta, blue, cyan, green, yellow and back to red.
QImage HueBarImage();
// The 256x256 square of base: columns from white to base, rows from full
// brightness to black; webLimit reduces every channel to a multiple of 51.
QImage PickSquareImage(uint32_t base, bool webLimit);

// The owner-drawn list of named colours: each row a swatch in a black frame
// and the colour's name; the closed box shows its chosen row the same way.
class NamedColorBox : public QComboBox {
  Q_OBJECT
 public:
  explicit NamedColorBox(QWidget* parent = nullptr);
  static constexpr int kRowHeight = 16;

  // Draws one row of item into rect: cleared in the background colour, the
  // swatch in its frame, the name with a clear background in textColor.
  static void CustomColorBoxDrawItem(QPainter& painter, const QRect& rect, const QString& item,
                                     const QColor& background, const QColor& textColor);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TColorPick : public QDialog {
  Q_OBJECT
 public:
  explicit TColorPick(QWidget* parent = nullptr);

  // The eyedropper's hint in the chosen language; the other texts of this
  // window are fixed.
  void Localise();
  void SetColors(uint32_t color);
  void BuildPickSquare(uint32_t base);
  void ShowColors();

  uint32_t masterColor() const { return master_; }
  uint32_t selectedColor() const { return selected_; }
  bool capturing() const { return capturing_; }

  // Where a message goes when the platform does not let programs read the
  // screen; the process messenger until set.
  void setMessenger(Messenger* messenger) { messenger_ = messenger; }
  // Reads the colour of one screen pixel at a global position; nothing when
  // the platform forbids it. Replaceable for tests.
  std::function<std::optional<QRgb>(const QPoint&)> readScreenPixel;

  QLabel* HImg;
  QLabel* PickImg;
  QLabel* MasterLbl;
  QLabel* MasterColImg;
  QLabel* MasterColLbl;
  QLabel* SelectLbl;
  QLabel* PickColImg;
  QLabel* PickColLbl;
  NamedColorBox* CustomColorBox;
  QCheckBox* WebLimitChk;
  QPushButton* ManualBtn;
  QLabel* DragImg;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QFrame* HBevel;
  QFrame* PickBevel;
  QFrame* MasterColBevel;
  QFrame* PickColBevel;

 public slots:
  void WebLimitChkClick();
  void CustomColorBoxChange(int index);
  void ManualBtnClick();
  void CancelBtnClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void buildControls();
  void HImgMouseDown(const QPoint& pos);
  void PickImgMouseDown(const QPoint& pos);
  void DragImgMouseDown();
  void DragImgMouseMove(const QPoint& globalPos);
  void DragImgMouseUp();
  void drawDragIcon(bool transparent);
  static void fillSwatch(QLabel* swatch, uint32_t color);

  Messenger* messenger_ = &AppMessenger();
  QImage square_;
  uint32_t master_ = 0;
  uint32_t selected_ = 0;
  bool capturing_ = false;
  bool screenReadFailed_ = false;
};
