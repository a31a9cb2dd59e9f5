// SPDX-License-Identifier: MIT
#include "ui/window_colorpick.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>
#include <algorithm>

#include "common/mltext.h"
#include "widgets/named.h"

namespace {
// Lets the user choose a colour from a hue bar, a shade square, a list of names, typed digits or
// the screen itself. The dialog keeps two colours: master_, the one it was opened with, and
// selected_, the current choice. Mouse events on the three picture labels arrive through
// eventFilter, which passes them to the handlers; these change selected_, the square or both, and
// ShowColors then brings labels, swatches and list into line. The caller runs SetColors first and
// reads selectedColor afterwards, which holds the master colour again after a cancel.
constexpr int kHueWidth = 20;
constexpr int kRampColumn = 254;  // the square's pixel a web-limit toggle rebuilds from
constexpr int kBevelWidth = 2;    // each bevel lies this far outside its picture
constexpr int kIconSide = 24;
// The key colour of the eyedropper icon: pixels of this value become transparent, so the drawing
// itself must not use it.
const QColor kIconTransparent(0, 255, 0);  // lime
const QSize kSwatchSize(48, 32);

// These three convert between 0x00BBGGRR and Qt's red-first order. Pure red is 0x000000FF here and
// 0xFFFF0000 as a QRgb, so a value passed on unconverted would swap red and blue.
QColor ToQColor(uint32_t c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
QRgb ToQRgb(uint32_t c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }
uint32_t FromRgb(QRgb rgb) { return ColorOf(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// The colour of one pixel of the screen under a global position, grabbed
// from the screen itself so that any window or the desktop counts. Platforms
// that keep the screen from programs (many Wayland sessions) give nothing.
std::optional<QRgb> ReadScreenPixel(const QPoint& global) {
  // Null when the point lies on no screen, such as a gap between monitors of different heights.
  QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) return std::nullopt;
  // The grab counts from the screen's own corner. On a screen that starts at x 1920, global x 2000
  // becomes local x 80.
  const QPoint local = global - screen->geometry().topLeft();
  const QPixmap grab = screen->grabWindow(0, local.x(), local.y(), 1, 1);
  if (grab.isNull()) return std::nullopt;
  const QImage image = grab.toImage();
  if (image.isNull()) return std::nullopt;
  // On a scaled display the grab can hold several device pixels; the top-left one stands for the
  // point.
  return image.pixel(0, 0);
}

// A framed place for a picture: raised or sunken, 2 pixels wide.
QFrame* Bevel(QWidget* picture, QFrame::Shadow shadow, const char* name, QWidget* parent) {
  auto* bevel = Named(new QFrame(parent), name);
  bevel->setFrameStyle(QFrame::Panel | shadow);
  bevel->setLineWidth(kBevelWidth);
  // Adding the picture to this layout makes the bevel its parent, whatever parent it was created
  // with.
  auto* layout = new QVBoxLayout(bevel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(picture);
  return bevel;
}

// The fixed size and the top-left alignment make a mouse position in the label equal to a pixel
// position in its image, which the mouse handlers depend on.
QLabel* PictureControl(const QSize& size, const char* name, QWidget* parent) {
  auto* picture = Named(new QLabel(parent), name);
  picture->setFixedSize(size);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return picture;
}

// A drag that leaves the picture still reports positions to it. In a picture 256 wide, x 300
// becomes 255 and x -5 becomes 0, so the later pixel lookup stays inside the image.
QPoint Clamped(const QPoint& pos, const QSize& size) {
  return {std::clamp(pos.x(), 0, size.width() - 1), std::clamp(pos.y(), 0, size.height() - 1)};
}

// The list's rows: drawn by the box's own routine, 16 pixels high or the
// font's height when that is more.
class NamedColorDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    NamedColorBox::CustomColorBoxDrawItem(*painter, option.rect, index.data().toString(),
                                          selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base),
                                          selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The extra width is room for the swatch, which takes a square as wide as the row is high. A
    // font height of 14 gives 16 pixel rows, one of 20 gives 22.
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    return {hint.width() + NamedColorBox::kRowHeight,
            std::max(NamedColorBox::kRowHeight, option.fontMetrics.height() + 2)};
  }
};
}  // namespace

// ---- the pictures ---------------------------------------------------------

QImage HueBarImage() {
  QImage image(kHueWidth, kHueBarHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHueBarHeight; ++y) {
    // Format_RGB32 stores one QRgb per pixel, so the row can be written as an array of them.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill_n(line, kHueWidth, ToQRgb(HueBarColor(y)));
  }
  return image;
}

// Computes each pixel separately, 65,536 for a 256x256 square, and runs again for each mouse move
// along the hue bar.
QImage PickSquareImage(uint32_t base, bool webLimit) {
  QImage image(kPickSquareSide, kPickSquareSide, QImage::Format_RGB32);
  for (int y = 0; y < kPickSquareSide; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kPickSquareSide; ++x) line[x] = ToQRgb(PickSquareColor(base, x, y, webLimit));
  }
  return image;
}
// ---- the named-colour list ------------------------------------------------

NamedColorBox::NamedColorBox(QWidget* parent) : QComboBox(parent) {
  // The box does not take ownership of a delegate set on it; the parent given here is what deletes
  // it.
  setItemDelegate(new NamedColorDelegate(this));
  addItems(NamedColorItems());
  // Filling an empty combo box selects its first row. This undoes that, so no name shows before a
  // colour is set.
  setCurrentIndex(-1);
}

void NamedColorBox::CustomColorBoxDrawItem(QPainter& painter, const QRect& rect, const QString& item,
                                           const QColor& background, const QColor& textColor) {
  const int L = rect.left(), T = rect.top(), h = rect.height();
  painter.fillRect(rect, background);
  // The swatch is about half the row's height. For h = 16, q is 3 and s is 6: the black square is
  // 8x8 at (L + 4, T + 2), the colour 6x6 at (L + 5, T + 3), and the name starts at L + 16.
  const int q = (h - 2) / 4, s = 2 * q;
  painter.fillRect(QRect(L + q + 1, T + q - 1, s + 2, s + 2), Qt::black);
  painter.fillRect(QRect(L + q + 2, T + q, s, s), ToQColor(NamedColorValue(item)));
  // Measuring a fixed character instead of the name keeps the text at the same height in each row,
  // whatever letters the name has.
  const int textHeight = painter.fontMetrics().boundingRect(QStringLiteral("0")).height();
  const int y = T + ((h - 2) - textHeight) / 2;
  painter.setPen(textColor);
  painter.drawText(QRect(L + h, y, rect.right() - (L + h), std::max(textHeight, h - y + T)),
                   Qt::AlignLeft | Qt::AlignTop, NamedColorName(item));
}

void NamedColorBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With text and icon cleared, the style draws just the frame and arrow, and the row drawn below
  // does not land on a second copy of the name.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0) return;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // Same height rule as the list's rows, but never taller than the field. A field of 20 with a row
  // of 16 leaves 2 pixels above it.
  const int h = std::min(field.height(), std::max(kRowHeight, fontMetrics().height() + 2));
  const QRect row(field.left(), field.top() + (field.height() - h) / 2, field.width(), h);
  CustomColorBoxDrawItem(painter, row, currentText(), palette().color(QPalette::Base), palette().color(QPalette::Text));
}

// ---- the window -----------------------------------------------------------

TColorPick::TColorPick(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ColorPick"));
  setWindowTitle(QStringLiteral("Color Picker"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  readScreenPixel = ReadScreenPixel;
  // Has to come before the lines below, which use the control pointers it sets.
  buildControls();

  // Form creation: a black square until the first colour is set, the hue bar
  // drawn once, the eyedropper transparent where it is lime.
  PickImg->setPixmap(QPixmap::fromImage(PickSquareImage(0, false)));
  square_ = PickImg->pixmap().toImage();
  HImg->setPixmap(QPixmap::fromImage(HueBarImage()));
  drawDragIcon(true);

  // Plain labels have no mouse signals, so the dialog watches their events itself.
  for (QLabel* picture : {HImg, PickImg, DragImg}) picture->installEventFilter(this);
  connect(WebLimitChk, &QCheckBox::clicked, this, &TColorPick::WebLimitChkClick);
  // activated reports a choice by the user and not an index set from code. ShowColors sets the
  // index, and with currentIndexChanged that would run the handler again and rebuild the square.
  connect(CustomColorBox, &QComboBox::activated, this, &TColorPick::CustomColorBoxChange);
  connect(ManualBtn, &QPushButton::clicked, this, &TColorPick::ManualBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &TColorPick::CancelBtnClick);
}

// Creates the controls first and arranges them afterwards. Each Bevel call needs its picture to
// exist already, and the layouts take the bevels, not the pictures inside them.
void TColorPick::buildControls() {
  HImg = PictureControl({kHueWidth, kHueBarHeight}, "HImg", this);
  PickImg = PictureControl({kPickSquareSide, kPickSquareSide}, "PickImg", this);
  HImg->setCursor(Qt::PointingHandCursor);
  PickImg->setCursor(Qt::CrossCursor);
  HBevel = Bevel(HImg, QFrame::Raised, "HBevel", this);
  PickBevel = Bevel(PickImg, QFrame::Raised, "PickBevel", this);

  MasterLbl = Named(new QLabel(QStringLiteral("Master"), this), "MasterLbl");
  MasterColImg = PictureControl(kSwatchSize, "MasterColImg", this);
  MasterColBevel = Bevel(MasterColImg, QFrame::Sunken, "MasterColBevel", this);
  MasterColLbl = Named(new QLabel(this), "MasterColLbl");
  SelectLbl = Named(new QLabel(QStringLiteral("Select"), this), "SelectLbl");
  PickColImg = PictureControl(kSwatchSize, "PickColImg", this);
  PickColBevel = Bevel(PickColImg, QFrame::Sunken, "PickColBevel", this);
  PickColLbl = Named(new QLabel(this), "PickColLbl");
  for (QLabel* text : {MasterLbl, MasterColLbl, SelectLbl, PickColLbl}) text->setAlignment(Qt::AlignCenter);
  for (QLabel* text : {MasterColLbl, PickColLbl}) text->setTextInteractionFlags(Qt::TextSelectableByMouse);

  DragImg = PictureControl({kIconSide, kIconSide}, "DragImg", this);
  WebLimitChk = Named(new QCheckBox(QStringLiteral("WEBカラー制限"), this), "WebLimitChk");
  ManualBtn = Named(new QPushButton(QStringLiteral("数値入力"), this), "ManualBtn");
  CustomColorBox = Named(new NamedColorBox(this), "CustomColorBox");
  OKBtn = Named(new QPushButton(QStringLiteral("適用 (&A)"), this), "OKBtn");
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel (&C)"), this), "CancelBtn");
  OKBtn->setDefault(true);
  OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

  auto* swatches = new QGridLayout;
  swatches->addWidget(MasterLbl, 0, 0);
  swatches->addWidget(SelectLbl, 0, 1);
  swatches->addWidget(MasterColBevel, 1, 0, Qt::AlignHCenter);
  swatches->addWidget(PickColBevel, 1, 1, Qt::AlignHCenter);
  swatches->addWidget(MasterColLbl, 2, 0);
  swatches->addWidget(PickColLbl, 2, 1);

  auto* dropper = new QHBoxLayout;
  dropper->addWidget(DragImg);
  dropper->addStretch();

  auto* side = new QVBoxLayout;
  side->addLayout(swatches);
  side->addSpacing(8);
  side->addLayout(dropper);
  side->addWidget(WebLimitChk);
  side->addWidget(ManualBtn);
  side->addStretch();
  side->addWidget(CustomColorBox);

  auto* pictures = new QHBoxLayout;
  pictures->addWidget(HBevel, 0, Qt::AlignTop);
  pictures->addWidget(PickBevel, 0, Qt::AlignTop);
  pictures->addLayout(side);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);

  auto* main = new QVBoxLayout(this);
  main->addLayout(pictures);
  main->addLayout(buttons);
  // Holds the dialog at its layout's preferred size, so the user cannot resize it.
  main->setSizeConstraint(QLayout::SetFixedSize);
}

// The constructor does not call this, so the eyedropper has no hint until the caller does. The
// text carries both languages, parted by a bar.
void TColorPick::Localise() {
  DragImg->setToolTip(
      GetMLStr(QStringLiteral("Eyedropper: hold the button down here and point at any place of the screen.|"
                              "スポイト: ここでボタンを押したまま、画面上の好きな場所を指してください。")));
}

// With transparent false the lime ground stays visible, which marks the icon while the eyedropper
// is in use.
void TColorPick::drawDragIcon(bool transparent) {
  QPixmap icon(kIconSide, kIconSide);
  icon.fill(kIconTransparent);
  {
    // An eyedropper pointing down-left: a bulb, a collar and a glass tube.
    QPainter p(&icon);
    // Smoothed edges would mix with the lime into shades the mask does not match, leaving a green
    // fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QRect(15, 2, 7, 7));
    p.drawPolygon(QPolygon({QPoint(12, 8), QPoint(16, 12), QPoint(18, 10), QPoint(14, 6)}));
    p.setBrush(QColor(0xE0, 0xF0, 0xFF));
    p.drawPolygon(QPolygon({QPoint(13, 10), QPoint(4, 19), QPoint(3, 21), QPoint(5, 20), QPoint(14, 11)}));
    p.drawLine(QPoint(3, 21), QPoint(2, 22));
  }
  // The block above ends the painter first, because setting a mask on a pixmap still being painted
  // on is undefined.
  if (transparent) icon.setMask(icon.createMaskFromColor(kIconTransparent, Qt::MaskInColor));
  DragImg->setPixmap(icon);
}

void TColorPick::fillSwatch(QLabel* swatch, uint32_t color) {
  QPixmap fill(swatch->size());
  fill.fill(ToQColor(color));
  swatch->setPixmap(fill);
}

// Starts a new session: both colours become the given one, and master_ keeps it for a later
// cancel.
void TColorPick::SetColors(uint32_t color) {
  master_ = color;
  selected_ = color;
  BuildPickSquare(color);
  ShowColors();
  capturing_ = false;
}

// square_ and the shown pixmap are replaced together, since clicks are answered from square_. The
// selected colour is left alone.
void TColorPick::BuildPickSquare(uint32_t base) {
  square_ = PickSquareImage(base, WebLimitChk->isChecked());
  PickImg->setPixmap(QPixmap::fromImage(square_));
}

// The list names the selected colour, or shows no name when the colour has
// none: a colour picked elsewhere or typed in leaves no stale name behind.
void TColorPick::ShowColors() {
  CustomColorBox->setCurrentIndex(NamedColorIndex(selected_));
  MasterColLbl->setText(ColorLabelText(master_));
  fillSwatch(MasterColImg, master_);
  PickColLbl->setText(ColorLabelText(selected_));
  fillSwatch(PickColImg, selected_);
}

// ---- events ---------------------------------------------------------------

bool TColorPick::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint pos = mouse->position().toPoint();
  // True when the left button and no other is held. It limits dragging in the bar and the square,
  // while a press there counts with any button.
  const bool leftAlone = mouse->buttons() == Qt::LeftButton;
  if (watched == HImg) {
    if (type == QEvent::MouseButtonPress) HImgMouseDown(Clamped(pos, HImg->size()));
    if (type == QEvent::MouseMove && leftAlone) HImgMouseDown(Clamped(pos, HImg->size()));
    return true;
  }
  if (watched == PickImg) {
    if (type == QEvent::MouseButtonPress) PickImgMouseDown(Clamped(pos, PickImg->size()));
    if (type == QEvent::MouseMove && leftAlone) PickImgMouseDown(Clamped(pos, PickImg->size()));
    return true;
  }
  if (watched == DragImg) {
    if (type == QEvent::MouseButtonPress) DragImgMouseDown();
    // The eyedropper needs the global position because the pointer is usually outside this window
    // by then. The label keeps getting moves while the button that was pressed on it is held.
    if (type == QEvent::MouseMove) DragImgMouseMove(mouse->globalPosition().toPoint());
    if (type == QEvent::MouseButtonRelease) DragImgMouseUp();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The column does not matter, as each row of the bar has one colour. This changes the square's hue
// but not the selection, which waits for a click in the square.
void TColorPick::HImgMouseDown(const QPoint& pos) { BuildPickSquare(FromRgb(HImg->pixmap().toImage().pixel(pos))); }

void TColorPick::PickImgMouseDown(const QPoint& pos) {
  // Read from the square as built, so the web limit is already applied to the colour.
  selected_ = FromRgb(square_.pixel(pos));
  ShowColors();
}

// The base of the square is not stored, so it is taken back from the top row near the full-colour
// edge. With the limit on, that pixel is already reduced, so switching it off rebuilds from the
// reduced colour.
void TColorPick::WebLimitChkClick() { BuildPickSquare(FromRgb(square_.pixel(kRampColumn, 0))); }

void TColorPick::CustomColorBoxChange(int index) {
  if (index < 0) return;
  selected_ = NamedColorValue(CustomColorBox->itemText(index));
  // A named colour also becomes the square's base. With the web limit on the square is reduced,
  // while selected_ keeps the exact named value.
  BuildPickSquare(selected_);
  ShowColors();
}

void TColorPick::ManualBtnClick() {
  QInputDialog box(this);
  box.setObjectName(QStringLiteral("ManualInputBox"));
  box.setWindowTitle(QStringLiteral("数値入力ウィンドウ"));
  box.setLabelText(QStringLiteral("色情報をBBGGRR形式で入力して下さい。"));
  // Drops the label's first character, so the field starts with the rest of the current value.
  box.setTextValue(ColorLabelText(selected_).mid(1));
  if (box.exec() != QDialog::Accepted) return;
  const QString text = box.textValue();
  if (text.isEmpty()) return;
  // Text that does not parse leaves the selection as it was, and the square is then rebuilt from
  // that old colour. Empty text has already returned and changes nothing.
  if (const std::optional<uint32_t> color = ParseManualColor(text)) selected_ = *color;
  BuildPickSquare(selected_);
  ShowColors();
}

void TColorPick::DragImgMouseDown() {
  // Override cursors stack. A second button pressed during a capture must not push another one, as
  // the release takes off just one.
  if (capturing_) return;
  capturing_ = true;
  screenReadFailed_ = false;
  drawDragIcon(false);
  QApplication::setOverrideCursor(Qt::CrossCursor);
}

void TColorPick::DragImgMouseMove(const QPoint& globalPos) {
  if (!capturing_) return;
  const std::optional<QRgb> pixel = readScreenPixel(globalPos);
  if (!pixel) {
    // The selection keeps the last colour that was read. One failed read in a drag is enough for
    // the message, even if later ones succeed.
    screenReadFailed_ = true;  // reported once the button is up
    return;
  }
  selected_ = FromRgb(*pixel);
  // The square is not rebuilt here but once on release, which keeps the drag light.
  ShowColors();
}

void TColorPick::DragImgMouseUp() {
  // A release can come without a capture, for example the second one of a double-click. Returning
  // here keeps the cursor calls in pairs.
  if (!capturing_) return;
  drawDragIcon(true);
  QApplication::restoreOverrideCursor();
  BuildPickSquare(selected_);
  capturing_ = false;
  // Icon, cursor and capture flag are back to normal before the message, so one that waits for the
  // user does not hold the eyedropper open.
  if (screenReadFailed_)
    messenger_->error(GetMLStr(QStringLiteral(
        "This desktop does not let programs read the screen, so the eyedropper cannot pick a colour here.|"
        "このデスクトップでは画面の色を読み取れないため、スポイトは使えません。")));
}

void TColorPick::CancelBtnClick() { reject(); }

// Cancel, Escape and the title bar's close button end up here, so each of them restores the master
// colour. Accepting does not pass through and keeps the selection.
void TColorPick::reject() {
  selected_ = master_;
  QDialog::reject();
}
