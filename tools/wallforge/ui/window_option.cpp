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

#include "common/mltext.h"
#include "widgets/mlcaption.h"
#include "widgets/named.h"

namespace {
constexpr int kIntervalCount = 15;        // "1" to "15" minutes
constexpr int kDefaultIntervalIndex = 2;  // "3"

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
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  AutoChangeChk =
      Check("AutoChangeChk", QStringLiteral("The wallpaper is automatically switched.|指定時間で壁紙を切り替える。"),
            true, this);
  AutoChangeTimeSecLst = Named(new QComboBox(this), "AutoChangeTimeSecLst");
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
  SSNotDrawDaysChk = Check(
      "SSNotDrawDaysChk",
      QStringLiteral("Not draws the date of the screen saver.|スクリーンセーバに日付を描画しない。"), false, this);

  auto* buttons = new QDialogButtonBox(this);
  OKBtn = Named(buttons->addButton(QDialogButtonBox::Ok), "OKBtn");
  CancelBtn = Named(buttons->addButton(QDialogButtonBox::Cancel), "CancelBtn");
  OKBtn->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* interval = new QHBoxLayout;
  interval->addSpacing(20);
  interval->addWidget(AutoChangeTimeSecLst);
  interval->addWidget(AutoChangeTimeSecUnitLbl);
  interval->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AutoChangeChk);
  layout->addLayout(interval);
  for (QCheckBox* box : {Dither15bitChk, NotUseFilterWithDesktopChk, NotDrawHelpTextChk, TopBottomSameImageChk,
                         SpaceClippingChk, SSApplyChk, SSUseFilterChk, SSNotDrawDaysChk})
    layout->addWidget(box);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(SSApplyChk, &QCheckBox::clicked, this, &TOption::UpdateOptionStates);
  connect(TopBottomSameImageChk, &QCheckBox::clicked, this, &TOption::UpdateOptionStates);
}

void TOption::Localise() {
  setWindowTitle(GetMLStr(kCaption));
  for (QWidget* control : std::initializer_list<QWidget*>{
           AutoChangeChk, AutoChangeTimeSecUnitLbl, Dither15bitChk, NotUseFilterWithDesktopChk, NotDrawHelpTextChk,
           SpaceClippingChk, SSApplyChk, SSUseFilterChk, SSNotDrawDaysChk, TopBottomSameImageChk})
    SetMLCaption(control);
  OKBtn->setText(GetMLStr(QStringLiteral("OK|OK")));
  CancelBtn->setText(GetMLStr(QStringLiteral("Cancel|キャンセル")));
}

void TOption::UpdateOptionStates() {
  SSUseFilterChk->setEnabled(SSApplyChk->isChecked());
  SpaceClippingChk->setEnabled(!TopBottomSameImageChk->isChecked());
}
