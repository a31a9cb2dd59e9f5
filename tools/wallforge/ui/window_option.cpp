// SPDX-License-Identifier: MIT
#include "ui/window_option.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "common/mltext.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"

namespace {
// A modal dialog whose widgets are themselves the store for the pack's options: TMain reads and
// sets them directly in currentSettings and ApplySettings. The constructor gives the controls
// their starting states and two-language captions, and Localise picks the language once start-up
// knows it. OK and Cancel just close the dialog with a result; TMain saves the settings before
// opening it and loads them back unless the result is Accepted. UpdateOptionStates has to follow
// any change of the boxes made from code, as LoadSettings does.
constexpr int kIntervalCount = 15;        // "1" to "15" minutes
constexpr int kDefaultIntervalIndex = 2;  // "3"

// The state given here doubles as the option's default: LoadSettings passes the controls' current
// states as the values for keys missing from the settings file.
QCheckBox* Check(const char* name, const QString& caption, bool on, QWidget* parent) {
  auto* box = Named(new QCheckBox(caption, parent), name);
  box->setChecked(on);
  return box;
}

const QString kCaption = QStringLiteral("More setting|詳細設定");
}  // namespace

TOption::TOption(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Option"));
  setWindowTitle(kCaption);
  // This replaces the whole set of flags, leaving a title and a close box. Closing by that box
  // rejects the dialog, so TMain treats it like Cancel.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  AutoChangeChk =
      Check("AutoChangeChk", QStringLiteral("The wallpaper is automatically switched.|指定時間で壁紙を切り替える。"),
            true, this);
  AutoChangeTimeSecLst = Named(new QComboBox(this), "AutoChangeTimeSecLst");
  // Entry i shows i + 1 minutes, so index 0 is "1" and index 14 is "15". Settings carry the index,
  // so inserting or reordering entries would change what an existing value means.
  for (int minutes = 1; minutes <= kIntervalCount; ++minutes) AutoChangeTimeSecLst->addItem(QString::number(minutes));
  AutoChangeTimeSecLst->setCurrentIndex(kDefaultIntervalIndex);
  AutoChangeTimeSecUnitLbl = Named(new QLabel(QStringLiteral("minuts.|分"), this), "AutoChangeTimeSecUnitLbl");
  Dither15bitChk =
      Check("Dither15bitChk", QStringLiteral("Use 15bit error diffusion filter.|15bit誤差拡散フィルタを使用する。"),
            true, this);
  NotUseFilterWithDesktopChk = Check(
      "NotUseFilterWithDesktopChk",
      QStringLiteral("The part without the file doesn't use the filter.|ファイルのない部分にはフィルタを使用しない。"),
      true, this);
  NotDrawHelpTextChk =
      Check("NotDrawHelpTextChk",
            QStringLiteral("Explanation text is not displayed on the top screen.|上画面に操作説明ヘルプを表示しない。"),
            true, this);
  TopBottomSameImageChk = Check(
      "TopBottomSameImageChk",
      QStringLiteral("The same image is used on an upper and lower screen.|上下画面で同じ画像を使う。"), true, this);
  SpaceClippingChk = Check(
      "SpaceClippingChk",
      QStringLiteral(
          "Image clipper: The space of a top and bottom screen is considered.|上下画面の隙間を考慮して変換する。"),
      true, this);
  SSApplyChk =
      Check("SSApplyChk",
            QStringLiteral("The background is applied to the screen saver too.|スクリーンセーバの背景にも適用する。"),
            true, this);
  SSUseFilterChk = Check(
      "SSUseFilterChk",
      QStringLiteral(
          "The filter is applied to the background of the screen saver.|スクリーンセーバの背景にフィルタを使用する。"),
      true, this);
  // The one box that starts unticked.
  SSNotDrawDaysChk = Check(
      "SSNotDrawDaysChk",
      QStringLiteral("Not draws the date of the screen saver.|スクリーンセーバに日付を描画しない。"), false, this);

  auto* buttons = new QDialogButtonBox(this);
  OKBtn = Named(buttons->addButton(QDialogButtonBox::Ok), "OKBtn");
  CancelBtn = Named(buttons->addButton(QDialogButtonBox::Cancel), "CancelBtn");
  // Return presses OK unless another button has the focus.
  OKBtn->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* interval = new QHBoxLayout;
  // The indent shows that the interval belongs to the box above it.
  interval->addSpacing(20);
  interval->addWidget(AutoChangeTimeSecLst);
  interval->addWidget(AutoChangeTimeSecUnitLbl);
  interval->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AutoChangeChk);
  layout->addLayout(interval);
  // Same order as the boxes were created in, which is also the order Tab moves through them.
  for (QCheckBox* box : {Dither15bitChk, NotUseFilterWithDesktopChk, NotDrawHelpTextChk, TopBottomSameImageChk,
                         SpaceClippingChk, SSApplyChk, SSUseFilterChk, SSNotDrawDaysChk})
    layout->addWidget(box);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // The dialog follows the layout's size, so it adjusts when Localise replaces the long
  // two-language captions.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // clicked reports the user's action and not setChecked, so loading settings does not come
  // through here. Just these two boxes have another that depends on them.
  connect(SSApplyChk, &QCheckBox::clicked, this, &TOption::UpdateOptionStates);
  connect(TopBottomSameImageChk, &QCheckBox::clicked, this, &TOption::UpdateOptionStates);
}

// Runs at start-up after the settings are loaded. The interval list is left out because its
// entries are plain numbers.
void TOption::Localise() {
  setWindowTitle(GetMLStr(kCaption));
  for (QWidget* control : std::initializer_list<QWidget*>{
           AutoChangeChk, AutoChangeTimeSecUnitLbl, Dither15bitChk, NotUseFilterWithDesktopChk, NotDrawHelpTextChk,
           SpaceClippingChk, SSApplyChk, SSUseFilterChk, SSNotDrawDaysChk, TopBottomSameImageChk})
    SetMLCaption(control);
  // Replaces the text the button box supplied, so both buttons follow the tool's language instead
  // of Qt's own choice.
  OKBtn->setText(GetMLStr(QStringLiteral("OK|OK")));
  CancelBtn->setText(GetMLStr(QStringLiteral("Cancel|キャンセル")));
  SetToolTips();
}

// What each option does on the console, where the caption is too short to
// tell.
void TOption::SetToolTips() {
  // Each tip holds both languages, and the loop below picks one when it runs, so the language must
  // be known by then.
  const std::pair<QWidget*, QString> tips[] = {
      {AutoChangeChk, QStringLiteral("The shell moves on to the pack's next wallpaper after the minutes chosen below.|"
                                     "下で選んだ分数ごとに、シェルがパックの次の壁紙に切り替えます。")},
      {AutoChangeTimeSecLst, QStringLiteral("Minutes between two wallpapers.|壁紙を切り替える間隔 (分) です。")},
      {Dither15bitChk,
       QStringLiteral("The console shows 15-bit colour: spreading each pixel's rounding error over its "
                      "neighbours avoids colour bands.|"
                      "本体は15bitカラーで表示します。丸めの誤差を周りの画素に分散させ、色の縞を防ぎます。")},
      {NotUseFilterWithDesktopChk,
       QStringLiteral("The top screen's picture is stored without the glass and pastel filters (its second copy and "
                      "the bottom screen keep them).|"
                      "上画面の画像をグラスフィルタとパステルフィルタなしで保存します "
                      "(上画面のもう一枚と下画面には掛かります)。")},
      {NotDrawHelpTextChk, QStringLiteral("The shell does not write its help text over the top screen.|"
                                          "シェルは上画面に操作説明を表示しません。")},
      {TopBottomSameImageChk,
       QStringLiteral(
           "Both screens show the same part of each picture. Off: the top screen shows the part above the "
           "bottom screen's.|"
           "上下の画面に画像の同じ部分を表示します。オフにすると、上画面には下画面の部分の上側を表示します。")},
      {SpaceClippingChk,
       QStringLiteral("When the screens show different parts: the rows hidden by the gap between the screens are "
                      "left out, as if the picture ran on behind it.|"
                      "上下で違う部分を表示するとき、画面の間の隙間に隠れる行を飛ばし、画像が隙間の裏に続いているように"
                      "見せます。")},
      {SSApplyChk, QStringLiteral("The screen saver shows these backgrounds too.|"
                                  "スクリーンセーバにもこの背景を表示します。")},
      {SSUseFilterChk, QStringLiteral("The screen saver's background gets the glass and pastel filters as well.|"
                                      "スクリーンセーバの背景にもグラスフィルタとパステルフィルタを掛けます。")},
      {SSNotDrawDaysChk, QStringLiteral("The screen saver shows no date.|スクリーンセーバに日付を表示しません。")},
  };
  for (const auto& [control, tip] : tips) control->setToolTip(GetMLStr(tip));
}

// Greys out the options that have no effect: the screen saver's filter without the screen saver
// background, and the gap between the screens when both show the same part. The ticks themselves
// stay. With TopBottomSameImageChk ticked, SpaceClippingChk is disabled yet still reads as ticked
// in currentSettings, and unticking the first brings it back as the user left it.
void TOption::UpdateOptionStates() {
  SSUseFilterChk->setEnabled(SSApplyChk->isChecked());
  SpaceClippingChk->setEnabled(!TopBottomSameImageChk->isChecked());
}
