// SPDX-License-Identifier: MIT
#include "ui/window_drvsel.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/messages.h"
#include "common/mltext.h"
#include "package.h"
#include "selection.h"
#include "widgets/mlcaption.h"

namespace {
// Lets the user pick the volume to install on and leaves its mount point in SelectedDrive when the
// dialog is accepted. Fill has to run before the dialog is opened: it sets the texts, stores the
// drives and their types, and selects the scan's preselection. DriveLstChange then follows the
// list, and BitBtn1Click asks once more before accepting a drive that is not removable. The list
// rows, drives_ and types_ share one index, so all three must keep the same order.
constexpr int kDriveListPixels = 19;
constexpr int kOkButtonWidth = 257;

// JudgeDrive wants a root ending in "/": "/media/card" becomes "/media/card/", while "/" stays as
// it is.
QString RootOf(const QString& drive) { return drive.endsWith(u'/') ? drive : drive + u'/'; }
}  // namespace

TDrvSel::TDrvSel(Messenger& messenger, QWidget* parent) : QDialog(parent), messenger_(messenger) {
  setObjectName(QStringLiteral("DrvSel"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  DriveLst = new QComboBox(this);
  DriveLst->setObjectName(QStringLiteral("DriveLst"));
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(kDriveListPixels);
  DriveLst->setFont(fixed);
  DriveLst->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Created without text, because DriveLstChange writes the caption once a drive is known.
  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QString(), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setMinimumWidth(kOkButtonWidth);
  BitBtn1->setDefault(true);
  CancelBtn =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel|キャンセル"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(DriveLst);
  layout->addLayout(buttons);
  // The dialog follows its contents, so it resizes when the OK caption or the list gets wider.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(DriveLst, &QComboBox::currentIndexChanged, this, &TDrvSel::DriveLstChange);
  connect(BitBtn1, &QPushButton::clicked, this, &TDrvSel::BitBtn1Click);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDrvSel::Fill(const TDriveScan& scan, const QList<TDriveType>& types) {
  Label1->setText(
      GetMLStr(QStringLiteral("Please select the disk for the Tessaro2 installation or "
                              "update.|インストールまたはアップデートするディスクを選択してください。")));
  // The caption holds both languages since construction; one is chosen here.
  SetMLCaption(CancelBtn);
  DriveLst->setToolTip(GetMLStr(QStringLiteral(
      "The volumes the shell can be installed on: where each is mounted, its type, label, size and free space. "
      "A card (Removable) is chosen first when there is one.|"
      "シェルをインストールできるボリュームです（マウント先、種類、ラベル、容量、空き容量）。"
      "カード（Removable）があれば、最初から選ばれています。")));
  // Stored before DriveLstChange is called below, which looks the selected row up in drives_.
  drives_ = scan.drives;
  types_ = types;
  // Clearing, filling and selecting can each change the index. With signals blocked, no version
  // file is read for passing states.
  const QSignalBlocker quiet(DriveLst);
  DriveLst->clear();
  DriveLst->addItems(scan.lines);
  // Without a card nothing is preselected: the user picks a drive first.
  DriveLst->setPlaceholderText(GetMLStr(
      QStringLiteral("No card was found. Please choose a drive.|カードが見つかりません。ドライブを選んでください。")));
  DriveLst->setCurrentIndex(scan.selected);
  // Called by hand because the signal was blocked; it also sets the button when the index ends up
  // at -1.
  DriveLstChange();
}

void TDrvSel::DriveLstChange() {
  const int index = DriveLst->currentIndex();
  // The index is -1 while nothing is chosen, which leaves OK disabled.
  BitBtn1->setEnabled(index >= 0 && index < drives_.size());
  // SelectedDrive keeps its former value on this path, so it is meaningful only after the dialog
  // was accepted.
  if (!BitBtn1->isEnabled()) {
    BitBtn1->setText(QStringLiteral("OK"));
    return;
  }
  SelectedDrive = drives_[index];
  // The version file is read afresh on each selection, so the caption tells what the drive holds
  // at that moment.
  BitBtn1->setText(DriveOkCaption(JudgeDrive(RootOf(SelectedDrive)), SelectedDrive));
}

void TDrvSel::BitBtn1Click() {
  const int index = DriveLst->currentIndex();
  if (index < 0) return;
  // value() gives a default-constructed type for an index outside the list instead of failing.
  // Answering no returns without closing, so another drive can be picked.
  if (DriveTypeText(types_.value(index)) != QLatin1String("Removable") &&
      !messenger_.ask(GetMLStr(QStringLiteral("The drive such as HDD was selected.\r\nIs the installation continued?|"
                                              "リムーバブルディスク（SDカード等）以外のドライブが選択されました。\r\n"
                                              "インストールを続行しますか？")),
                      Answers::YesNo))
    return;
  accept();
}
