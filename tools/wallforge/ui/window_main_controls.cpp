// SPDX-License-Identifier: MIT
// The layout of wallforge's main window, its captions, and the settings its
// controls hold. Its behaviour is in window_main.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "common/mltext.h"
#include "screenimages.h"
#include "ui/colorswatch.h"
#include "ui/window_main.h"
#include "ui/window_option.h"
#include "widgets/imagecontrol.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"

namespace {
// Builds the widgets of TMain, lays them out at a fixed size and carries settings between them and
// a ConvertSettings. buildControls runs in the constructor, before the language is known and
// before Option exists, so captions start as "English|Japanese" pairs; start-up calls SetCaptions
// and SetToolTips later. currentSettings and ApplySettings mirror each other and also reach into
// the options window's controls, so a new setting needs a line in both. The pastel colour has no
// control that holds it: it lives in pastelColor_, and DrawSwatch paints it as part of
// UpdatePreview.
constexpr int kSwatchSide = ColorSwatch::kSide;
// ReserveStatusLines splits this at the first '|' to measure each language, so the English half
// must hold no '|' of its own.
const QString kDropPrompt = QStringLiteral(
    "Please drag and drop folder for background image. (.png/.jpg/.bmp)|"
    "背景用画像ファイル (.png/.jpg/.bmp) の入ったフォルダをドラッグ＆ドロップしてください。");

// The range goes before the position because setValue clamps to the range in force: under Qt's
// default maximum of 99, a position of 128 would end as 99.
QSlider* Slider(const char* name, int maximum, int pageStep, int position, QWidget* parent) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(0, maximum);
  slider->setPageStep(pageStep);
  slider->setValue(position);
  return slider;
}

}  // namespace

void TMain::buildControls() {
  DDLbl = Named(new QLabel(kDropPrompt, this), "DDLbl");
  DDLbl->setWordWrap(true);
  DDLbl->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Long file names are cut at the window's edge instead of widening it.
  DDLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  GlassLbl = Named(new QLabel(QStringLiteral("Glass filter|グラスフィルタ"), this), "GlassLbl");
  // The starting positions, 5 here and 96 below, equal the initial glassLev_ and pastelLev_. They
  // have to: those members follow valueChanged, which a slider does not emit when ApplySettings
  // sets the position it already has.
  GlassLevBar = Slider("GlassLevBar", 8, 1, 5, this);
  GlassLevLbl = Named(new QLabel(this), "GlassLevLbl");
  PastelLbl = Named(new QLabel(QStringLiteral("Pastel filter|パステルフィルタ"), this), "PastelLbl");
  PastelColImg = Named(new ColorSwatch(this), "PastelColImg");
  PastelLevBar = Slider("PastelLevBar", 256, 32, 96, this);
  PastelLevBar->setTickInterval(32);
  PastelLevBar->setTickPosition(QSlider::TicksBelow);
  PastelLevLbl = Named(new QLabel(this), "PastelLevLbl");
  // Room for the widest of "---", "None", "無し" and "256".
  for (QLabel* level : {GlassLevLbl, PastelLevLbl}) {
    const QFontMetrics metrics(level->font());
    int widest = 0;
    for (const QString& text :
         {QStringLiteral("---"), QStringLiteral("None"), QStringLiteral("無し"), QStringLiteral("256")})
      widest = std::max(widest, metrics.horizontalAdvance(text));
    // A fixed width keeps the layout still while UpdatePreview switches the text between "---" and
    // the level.
    level->setFixedWidth(widest + 8);
  }

  PrvSrcImg = Named(new QLabel(this), "PrvSrcImg");
  PrvDstImg = Named(new QLabel(this), "PrvDstImg");
  for (QLabel* preview : {PrvSrcImg, PrvDstImg}) {
    preview->setFixedSize(kScreenWidth, kScreenHeight);
    PrepareImageControl(preview);
  }
  // Mouse events over the filtered picture go to the window beneath it.
  PrvDstImg->setAttribute(Qt::WA_TransparentForMouseEvents);

  MoreSettingBtn = Named(new QPushButton(QStringLiteral("More setting|詳細設定"), this), "MoreSettingBtn");
  CancelBtn = Named(new QPushButton(QStringLiteral("Cancel|キャンセル"), this), "CancelBtn");
  CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  // RunStarted swaps the two buttons; RestoreButtons comes back to this state, hidden and
  // disabled, when the run ends.
  CancelBtn->hide();
  CancelBtn->setEnabled(false);
  PrgBar = Named(new QProgressBar(this), "PrgBar");
  PrgBar->setTextVisible(false);
  // A range of 0 to 0 would turn the bar into Qt's moving busy display; ShowProgress keeps its
  // maximum at 1 or more for the same reason.
  PrgBar->setRange(0, 1);
  PrgBar->setValue(0);
  ReadmeMemo = Named(new QPlainTextEdit(this), "ReadmeMemo");
  ReadmeMemo->setReadOnly(true);
  ReadmeMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ReadmeMemo->setFixedHeight(200);

  // Connected after the starting positions are set, so building the window runs none of these
  // handlers.
  connect(GlassLevBar, &QSlider::valueChanged, this, &TMain::GlassLevBarChange);
  connect(PastelLevBar, &QSlider::valueChanged, this, &TMain::PastelLevBarChange);
  connect(PastelColImg, &ColorSwatch::clicked, this, &TMain::PastelColImgClick);
  connect(MoreSettingBtn, &QPushButton::clicked, this, &TMain::MoreSettingBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TMain::CancelBtnClick);

  auto* previews = new QHBoxLayout;
  previews->addWidget(PrvSrcImg);
  previews->addWidget(PrvDstImg);

  auto* filters = new QGridLayout;
  filters->addWidget(GlassLbl, 0, 0);
  filters->addWidget(GlassLevBar, 0, 2);
  filters->addWidget(GlassLevLbl, 0, 3);
  filters->addWidget(PastelLbl, 1, 0);
  filters->addWidget(PastelColImg, 1, 1);
  filters->addWidget(PastelLevBar, 1, 2);
  filters->addWidget(PastelLevLbl, 1, 3);
  filters->setColumnStretch(2, 1);
  // The two buttons take turns in one place.
  auto* buttons = new QGridLayout;
  buttons->addWidget(MoreSettingBtn, 0, 0);
  buttons->addWidget(CancelBtn, 0, 0);
  // A hidden button normally gives up its space. Keeping it makes the shared cell fit the larger
  // of the two, so the fixed-size window does not jump when they swap.
  for (QPushButton* button : {MoreSettingBtn, CancelBtn}) {
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
  }
  auto* controls = new QHBoxLayout;
  controls->addLayout(filters, 1);
  controls->addSpacing(12);
  controls->addLayout(buttons);

  auto* main = new QVBoxLayout(this);
  main->addWidget(DDLbl);
  main->addLayout(previews);
  main->addLayout(controls);
  main->addWidget(PrgBar);
  main->addWidget(ReadmeMemo);
  // Fixed size: the layout's own size, the same before and after the
  // captions take their language.
  main->setSizeConstraint(QLayout::SetFixedSize);
  // Comes after previews has joined the main layout, from which it inherits its spacing. The width
  // is that of both previews and the gap between them.
  ReserveStatusLines(2 * kScreenWidth + previews->spacing());
}

// The status line is as high as the prompt needs in the taller of its two
// languages at the window's width, and two lines at least.
void TMain::ReserveStatusLines(int width) {
  const QString prompt = DDLbl->text();
  // The floor is two text lines and 6 pixels: with a line spacing of 16 that is 38, and a language
  // half that wraps to 54 raises the height to 54.
  int height = 2 * DDLbl->fontMetrics().lineSpacing() + 6;
  for (const QString& half : {prompt.section(u'|', 0, 0), prompt.section(u'|', 1)}) {
    DDLbl->setText(half);
    height = std::max(height, DDLbl->heightForWidth(width));
  }
  // Both halves go back in, since SetCaptions still has to pick one of them at start-up.
  DDLbl->setText(prompt);
  DDLbl->setFixedHeight(height);
}

void TMain::SetCaptions() {
  // The list names its element type because the controls are of different classes. The level
  // labels are absent: UpdatePreview writes their text.
  for (QWidget* control : std::initializer_list<QWidget*>{CancelBtn, MoreSettingBtn, DDLbl, GlassLbl, PastelLbl})
    SetMLCaption(control);
}

// The sliders and the swatch say what they do; their captions only name the
// filters.
void TMain::SetToolTips() {
  GlassLevBar->setToolTip(GetMLStr(
      QStringLiteral("Glass filter: how strongly the background is blurred, as through frosted glass (0 = off, 8 = "
                     "strongest).|"
                     "グラスフィルタ: 背景をすりガラス越しのようにぼかす強さです (0 = 無し、8 = 最大)。")));
  PastelLevBar->setToolTip(GetMLStr(
      QStringLiteral("Pastel filter: how far the background is blended toward the pastel colour (0 = off, 256 = the "
                     "colour alone).|"
                     "パステルフィルタ: 背景をパステル色に近づける度合いです (0 = 無し、256 = パステル色のみ)。")));
  PastelColImg->setToolTip(
      GetMLStr(QStringLiteral("The pastel colour. Click it, or press Space or Return, to choose another.|"
                              "パステル色です。クリックするか、スペースキーかリターンキーを押すと色を選べます。")));
}

// Reads widgets, so it belongs on the window thread. BuildBgPack takes one copy before the worker
// starts; during the run just the two levels and the colour are refreshed, from the atomic
// members.
ConvertSettings TMain::currentSettings() const {
  ConvertSettings s;
  s.GlassLev = GlassLevBar->value();
  s.PastelLev = PastelLevBar->value();
  s.PastelColor = pastelColor_;
  s.AutoChangeChk = Option->AutoChangeChk->isChecked();
  // The list's index, not the minutes: index 2 stands for the entry "3".
  s.AutoChangeTimeSecLst = Option->AutoChangeTimeSecLst->currentIndex();
  s.Dither15bitChk = Option->Dither15bitChk->isChecked();
  s.NotUseFilterWithDesktopChk = Option->NotUseFilterWithDesktopChk->isChecked();
  s.NotDrawHelpTextChk = Option->NotDrawHelpTextChk->isChecked();
  s.SpaceClippingChk = Option->SpaceClippingChk->isChecked();
  s.SSApplyChk = Option->SSApplyChk->isChecked();
  s.SSUseFilterChk = Option->SSUseFilterChk->isChecked();
  s.SSNotDrawDaysChk = Option->SSNotDrawDaysChk->isChecked();
  s.TopBottomSameImageChk = Option->TopBottomSameImageChk->isChecked();
  return s;
}

// The colour comes first because a slider that moves calls UpdatePreview at once, which draws with
// pastelColor_. A slider already at its value emits nothing, so a change of colour alone is not
// redrawn from here.
void TMain::ApplySettings(const ConvertSettings& s) {
  pastelColor_ = s.PastelColor;
  GlassLevBar->setValue(s.GlassLev);
  PastelLevBar->setValue(s.PastelLev);
  // setChecked does not emit clicked, so the dependent boxes are not enabled or disabled here;
  // LoadSettings calls UpdateOptionStates afterwards.
  Option->AutoChangeChk->setChecked(s.AutoChangeChk);
  Option->AutoChangeTimeSecLst->setCurrentIndex(s.AutoChangeTimeSecLst);
  Option->Dither15bitChk->setChecked(s.Dither15bitChk);
  Option->NotUseFilterWithDesktopChk->setChecked(s.NotUseFilterWithDesktopChk);
  Option->NotDrawHelpTextChk->setChecked(s.NotDrawHelpTextChk);
  Option->SpaceClippingChk->setChecked(s.SpaceClippingChk);
  Option->SSApplyChk->setChecked(s.SSApplyChk);
  Option->SSUseFilterChk->setChecked(s.SSUseFilterChk);
  Option->SSNotDrawDaysChk->setChecked(s.SSNotDrawDaysChk);
  Option->TopBottomSameImageChk->setChecked(s.TopBottomSameImageChk);
}

void TMain::DrawSwatch() {
  QPixmap swatch(kSwatchSide, kSwatchSide);
  const uint32_t c = pastelColor_;
  // Red is in the lowest byte and blue in the third: 0xFF8040 gives red 64, green 128, blue 255.
  swatch.fill(QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  QPainter painter(&swatch);
  painter.setPen(Qt::black);
  // The last pixel inside the pixmap; a line drawn at kSwatchSide itself would fall outside and
  // the right and bottom edges would be missing.
  const int last = kSwatchSide - 1;
  painter.drawPolyline(QPolygon({QPoint(0, 0), QPoint(last, 0), QPoint(last, last), QPoint(0, last), QPoint(0, 0)}));
  // Painting has to end before the pixmap is handed to the swatch.
  painter.end();
  PastelColImg->setPixmap(swatch);
}
