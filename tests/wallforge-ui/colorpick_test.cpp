// SPDX-License-Identifier: MIT
// The colour picker on the offscreen platform: the square and its web-colour
// limit, the hue bar, the named colours, manual entry, the eyedropper, and
// what OK and Cancel leave as the selected colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "common/messages.h"
#include "common/mltext.h"
#include "ui/window_colorpick.h"

namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

QRgb SquarePixel(const TColorPick& pick, int x, int y) { return pick.PickImg->pixmap().toImage().pixel(x, y); }
QRgb SwatchPixel(const QLabel* swatch) {
  return swatch->pixmap().toImage().pixel(swatch->width() / 2, swatch->height() / 2);
}

// A mouse event sent to a control as the window system would send it.
void Mouse(QWidget* control, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(pos), QPointF(control->mapToGlobal(pos)), button, held, Qt::NoModifier);
  QApplication::sendEvent(control, &event);
}

class ColorPickTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMLState();
    SetMLType(kMLEnglish);
    pick.setMessenger(&messages);
    pick.SetColors(kMagenta);
  }
  void TearDown() override { ResetMLState(); }

  // Answers the manual entry box: text, or Cancel when nothing.
  void EnterManually(const std::optional<QString>& text) {
    QTimer::singleShot(0, [text] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      if (text) {
        box->setTextValue(*text);
        box->accept();
      } else {
        box->reject();
      }
    });
    pick.ManualBtn->click();
  }

  RecordingMessenger messages;
  TColorPick pick;
};

TEST_F(ColorPickTest, MagentaSquareRunsFromWhiteToTheColourAndDownToBlack) {
  EXPECT_EQ(SquarePixel(pick, 0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(SquarePixel(pick, 254, 0), qRgb(255, 1, 255));
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(255, 0, 255));
  EXPECT_EQ(SquarePixel(pick, 0, 255), qRgb(0, 0, 0));
  EXPECT_EQ(SquarePixel(pick, 255, 255), qRgb(0, 0, 0));
  // Half way down: (255 x 127) div 255 = 127, (ramp x 128) div 255 elsewhere.
  EXPECT_EQ(SquarePixel(pick, 255, 128), qRgb(127, 0, 127));
  EXPECT_EQ(SquarePixel(pick, 0, 128), qRgb(127, 127, 127));
  EXPECT_EQ(pick.MasterColLbl->text(), QStringLiteral("$FF00FF"));
  EXPECT_EQ(pick.PickColLbl->text(), QStringLiteral("$FF00FF"));
  EXPECT_EQ(SwatchPixel(pick.PickColImg), qRgb(255, 0, 255));
}

TEST_F(ColorPickTest, WebLimitRebuildsFromTheSquaresOwnPixelAndUsesOnlyWebChannels) {
  // A colour whose web reduction differs from itself shows which colour a
  // toggle rebuilds from: red 200, green 100, blue 50.
  pick.SetColors(0x3264C8);
  pick.WebLimitChk->click();
  ASSERT_TRUE(pick.WebLimitChk->isChecked());
  const QImage limited = pick.PickImg->pixmap().toImage();
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const QRgb p = limited.pixel(x, y);
      for (int channel : {qRed(p), qGreen(p), qBlue(p)}) ASSERT_EQ(channel % 51, 0) << x << ',' << y;
    }
  EXPECT_EQ(limited.pixel(255, 0), qRgb(204, 102, 51));
  // Switching off rebuilds from the limited square's pixel at column 254,
  // not from the colour the window was opened with.
  pick.WebLimitChk->click();
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(204, 102, 51));
  EXPECT_EQ(SquarePixel(pick, 254, 0), qRgb(204, 102, 51));
  EXPECT_EQ(SquarePixel(pick, 0, 0), qRgb(255, 255, 255));
  // Neither toggle changes the selected colour.
  EXPECT_EQ(pick.selectedColor(), 0x3264C8u);
}

TEST_F(ColorPickTest, MagentaToggledOnRebuildsFromColumn254AndOffAgainFromMagenta) {
  pick.WebLimitChk->click();
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(255, 0, 255));  // from (255, 1, 255), reduced
  pick.WebLimitChk->click();
  EXPECT_EQ(SquarePixel(pick, 254, 0), qRgb(255, 1, 255));
}

TEST_F(ColorPickTest, HueBarRowsAndMouse) {
  const QImage hue = pick.HImg->pixmap().toImage();
  ASSERT_EQ(hue.size(), QSize(20, 256));
  EXPECT_EQ(hue.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(hue.pixel(19, 255), qRgb(255, 0, 0));
  EXPECT_EQ(hue.pixel(10, 1), qRgb(255, 0, 6));
  EXPECT_EQ(hue.pixel(10, 85), qRgb(0, 0, 255));   // blue after red and magenta
  EXPECT_EQ(hue.pixel(10, 170), qRgb(0, 255, 0));  // green after cyan
  for (int y = 0; y < 256; ++y) {                  // every row fully saturated at full brightness
    const QColor c = QColor::fromRgb(hue.pixel(0, y));
    ASSERT_EQ(std::max({c.red(), c.green(), c.blue()}), 255) << y;
    ASSERT_EQ(std::min({c.red(), c.green(), c.blue()}), 0) << y;
  }

  // Any button pressed on the bar rebuilds the square from the row's colour.
  Mouse(pick.HImg, QEvent::MouseButtonPress, {5, 85}, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0, 0, 255));
  // Moving with the right button held does nothing.
  Mouse(pick.HImg, QEvent::MouseMove, {5, 170}, Qt::NoButton, Qt::RightButton);
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0, 0, 255));
  Mouse(pick.HImg, QEvent::MouseButtonRelease, {5, 170}, Qt::RightButton, Qt::NoButton);
  // With the left button alone it follows, clamped into the bar.
  Mouse(pick.HImg, QEvent::MouseButtonPress, {5, 170}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0, 255, 0));
  Mouse(pick.HImg, QEvent::MouseMove, {-40, 900}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(255, 0, 0));
  Mouse(pick.HImg, QEvent::MouseButtonRelease, {-40, 900}, Qt::LeftButton, Qt::NoButton);
  // The bar only chooses the hue: the selected colour stays.
  EXPECT_EQ(pick.selectedColor(), kMagenta);
}

TEST_F(ColorPickTest, SquarePicksTheColourUnderThePointer) {
  Mouse(pick.PickImg, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(pick.PickColLbl->text(), QStringLiteral("$FFFFFF"));
  Mouse(pick.PickImg, QEvent::MouseMove, {600, -5}, Qt::NoButton, Qt::LeftButton);  // clamped to (255, 0)
  EXPECT_EQ(pick.selectedColor(), kMagenta);
  Mouse(pick.PickImg, QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(pick.selectedColor(), kMagenta);  // not the left button alone
  Mouse(pick.PickImg, QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(pick.MasterColLbl->text(), QStringLiteral("$FF00FF"));
}

TEST_F(ColorPickTest, NamedColours) {
  const QStringList& items = NamedColorItems();
  ASSERT_EQ(items.size(), 51);
  EXPECT_EQ(pick.CustomColorBox->count(), 51);
  EXPECT_EQ(NamedColorValue(items[0]), 0xCC6666u);  // "6666CC": blue CC in bits 16-23
  EXPECT_EQ(NamedColorName(items[0]), QStringLiteral("ラベンダー"));
  EXPECT_EQ(NamedColorValue(items[50]), 0u);
  EXPECT_EQ(NamedColorName(items[50]), QStringLiteral("まっ黒"));

  // Item 6 (すいせん) chosen from the keyboard as a user would.
  pick.CustomColorBox->setCurrentIndex(4);
  pick.CustomColorBox->setFocus();
  QTest::keyClick(pick.CustomColorBox, Qt::Key_Down);
  ASSERT_EQ(pick.CustomColorBox->currentIndex(), 5);
  EXPECT_EQ(pick.selectedColor(), 0x66FFFFu);
  EXPECT_EQ(pick.PickColLbl->text(), QStringLiteral("$66FFFF"));
  EXPECT_EQ(SwatchPixel(pick.PickColImg), qRgb(0xFF, 0xFF, 0x66));
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0xFF, 0xFF, 0x66));
  EXPECT_EQ(pick.MasterColLbl->text(), QStringLiteral("$FF00FF"));
}

TEST_F(ColorPickTest, ListRowsShowASwatchInABlackFrameAndTheName) {
  QImage row(200, 16, QImage::Format_RGB32);
  QPainter painter(&row);
  NamedColorBox::CustomColorBoxDrawItem(painter, row.rect(), NamedColorItems()[5], Qt::white, Qt::black);
  painter.end();
  // q = 3, s = 6: an 8-pixel black square at (4, 2), the colour inside at (5, 3).
  EXPECT_EQ(row.pixel(3, 2), qRgb(255, 255, 255));
  EXPECT_EQ(row.pixel(4, 2), qRgb(0, 0, 0));
  EXPECT_EQ(row.pixel(11, 9), qRgb(0, 0, 0));
  EXPECT_EQ(row.pixel(5, 3), qRgb(0xFF, 0xFF, 0x66));
  EXPECT_EQ(row.pixel(10, 8), qRgb(0xFF, 0xFF, 0x66));
  EXPECT_EQ(row.pixel(12, 10), qRgb(255, 255, 255));
  // The name is written from x = 16 on: some dark pixels there, none between.
  bool nameDrawn = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 200; ++x) nameDrawn |= qGray(row.pixel(x, y)) < 128;
  EXPECT_TRUE(nameDrawn);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(row.pixel(14, y), qRgb(255, 255, 255)) << y;
}

TEST_F(ColorPickTest, ManualEntryReadsBBGGRRInHexadecimal) {
  struct Case {
    std::optional<QString> text;
    uint32_t expected;
  };
  const Case cases[] = {
      {QStringLiteral("00FF00"), 0x00FF00},    // pure green
      {QStringLiteral("$123"), 0x000123},      // red 0x23, green 0x01
      {QStringLiteral("zz12"), 0x000123},      // not hexadecimal: unchanged
      {QStringLiteral("ff0000"), 0xFF0000},    // pure blue, lower case taken
      {QStringLiteral("12345678"), 0x123456},  // only the first six digits count
      {QStringLiteral(""), 0x123456},          // empty: nothing
      {std::nullopt, 0x123456},                // cancelled: nothing
      {QStringLiteral("$"), 0x123456},
      {QStringLiteral("0x12"), 0x123456},  // no prefix but "$"
      {QStringLiteral(" 12"), 0x123456},   // no blanks
  };
  for (const Case& c : cases) {
    EnterManually(c.text);
    EXPECT_EQ(pick.selectedColor(), c.expected) << (c.text ? c.text->toStdString() : "cancel");
    EXPECT_EQ(pick.PickColLbl->text(), ColorLabelText(c.expected));
  }
  // The square follows the entered colour.
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0x56, 0x34, 0x12));
}

TEST_F(ColorPickTest, ManualEntryOpensWithTheSelectedColour) {
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->textValue();
    box->reject();
  });
  pick.ManualBtn->click();
  EXPECT_EQ(shown, QStringLiteral("FF00FF"));
}

TEST_F(ColorPickTest, TheListNamesTheSelectedColourOrNoneWhenItHasNoName) {
  // Item 6 (すいせん) chosen from the list, then colours chosen elsewhere.
  pick.CustomColorBox->setCurrentIndex(5);
  pick.CustomColorBoxChange(5);
  struct Case {
    std::function<void()> choose;
    int item;
  };
  const Case cases[] = {
      {[&] { EnterManually(QStringLiteral("123456")); }, -1},  // typed, no name
      {[&] { EnterManually(QStringLiteral("66FFFF")); }, 5},   // typed, the colour of すいせん
      {[&] {
         Mouse(pick.PickImg, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
       },
       45},  // まっ白
      {[&] {
         Mouse(pick.PickImg, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
       },
       -1},
      {[&] { pick.SetColors(0x000000); }, 50},  // まっ黒
  };
  for (const Case& c : cases) {
    c.choose();
    EXPECT_EQ(pick.CustomColorBox->currentIndex(), c.item) << pick.PickColLbl->text().toStdString();
    EXPECT_EQ(pick.CustomColorBox->currentText(), c.item < 0 ? QString() : NamedColorItems()[c.item]);
  }
}

TEST_F(ColorPickTest, EyedropperReadsTheScreenUnderThePointerWhileHeld) {
  pick.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pick));
  // A selected colour other than the master, so that the drop onto the
  // master swatch shows.
  Mouse(pick.PickImg, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
  Mouse(pick.PickImg, QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(pick.selectedColor(), 0xFFFFFFu);
  pick.repaint();

  // The grabbed pointer's positions arrive at the icon wherever it goes.
  const QPoint onMaster =
      pick.DragImg->mapFromGlobal(pick.MasterColImg->mapToGlobal(pick.MasterColImg->rect().center()));
  Mouse(pick.DragImg, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(pick.capturing());
  Mouse(pick.DragImg, QEvent::MouseMove, onMaster, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(pick.selectedColor(), kMagenta);
  EXPECT_EQ(pick.PickColLbl->text(), QStringLiteral("$FF00FF"));
  const QPoint onSquare = pick.DragImg->mapFromGlobal(pick.PickImg->mapToGlobal(QPoint(255, 128)));
  Mouse(pick.DragImg, QEvent::MouseMove, onSquare, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(pick.selectedColor(), 0x7F007Fu);
  Mouse(pick.DragImg, QEvent::MouseButtonRelease, onSquare, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(pick.capturing());
  // Released: the square is rebuilt from the picked colour.
  EXPECT_EQ(SquarePixel(pick, 255, 0), qRgb(0x7F, 0, 0x7F));
  EXPECT_TRUE(messages.shown.isEmpty());
  // Moves without a press pick nothing.
  Mouse(pick.DragImg, QEvent::MouseMove, onMaster, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(pick.selectedColor(), 0x7F007Fu);
}

TEST_F(ColorPickTest, EyedropperReportsAScreenThatCannotBeRead) {
  pick.readScreenPixel = [](const QPoint&) { return std::optional<QRgb>(); };
  Mouse(pick.DragImg, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
  Mouse(pick.DragImg, QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::LeftButton);
  Mouse(pick.DragImg, QEvent::MouseMove, {310, 300}, Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(messages.shown.isEmpty());  // not while the button is held
  Mouse(pick.DragImg, QEvent::MouseButtonRelease, {310, 300}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].contains(QStringLiteral("eyedropper")));
  EXPECT_EQ(pick.selectedColor(), kMagenta);
}

TEST_F(ColorPickTest, OkKeepsTheSelectionAndCancelFallsBackToTheMaster) {
  for (bool ok : {true, false}) {
    pick.SetColors(kMagenta);
    pick.show();
    Mouse(pick.PickImg, QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
    (ok ? pick.OKBtn : pick.CancelBtn)->click();
    EXPECT_EQ(pick.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(pick.isVisible());
    EXPECT_EQ(pick.selectedColor(), ok ? 0xFFFFFFu : kMagenta);
  }
}

}  // namespace
