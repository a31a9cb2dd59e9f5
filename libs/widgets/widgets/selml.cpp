// SPDX-License-Identifier: MIT
#include "widgets/selml.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "common/mltext.h"

namespace {
template <typename T>
T* Place(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* control = new T(text, parent);
  control->setObjectName(QLatin1String(name));
  control->setGeometry(x, y, w, h);
  return control;
}
}  // namespace

TSelML::TSelML(Variant variant, const QString& settingsFileName, QWidget* parent) : QDialog(parent), variant_(variant) {
  setObjectName(QStringLiteral("SelML"));
  setWindowTitle(QStringLiteral("Select Language"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);

  const bool small = variant == Variant::Small;
  setFixedSize(small ? QSize(207, 136) : QSize(311, 175));

  Place<QLabel>(
      this, "Label2",
      small ? QStringLiteral("Please select the language.") : QStringLiteral("Please select the language for setup."),
      8, 8, width() - 16, 16);
  Place<QLabel>(this, "Label1", QStringLiteral("使用する言語を選択してください。"), 8, 26, width() - 16, 16);
  ENRadioBtn = Place<QRadioButton>(this, "ENRadioBtn", QStringLiteral("English / 英語"), 24, 50, 180, 18);
  JPRadioBtn = Place<QRadioButton>(this, "JPRadioBtn", QStringLiteral("Japanese / 日本語"), 24, 70, 180, 18);
  (small ? ENRadioBtn : JPRadioBtn)->setChecked(true);

  if (!small) {
    const QString saveText = settingsFileName.isEmpty()
                                 ? QStringLiteral("The language setting is saved to INI file.")
                                 : QStringLiteral("The language setting is saved to ") + settingsFileName;
    const QString saveTextJa = settingsFileName.isEmpty()
                                   ? QStringLiteral("言語設定をINIファイルに保存する。")
                                   : QStringLiteral("言語設定を") + settingsFileName + QStringLiteral("に保存する。");
    SaveChk = Place<QCheckBox>(this, "SaveChk", saveText, 8, 98, 295, 18);
    Label3 = Place<QLabel>(this, "Label3", saveTextJa, 26, 116, 277, 16);
    Label3->installEventFilter(this);
  }

  const int buttonY = height() - 33;
  BitBtn1 = Place<QPushButton>(this, "BitBtn1", QStringLiteral("OK"), width() / 2 - 84, buttonY, 75, 25);
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtn1->setDefault(true);
  BitBtn2 = Place<QPushButton>(this, "BitBtn2", QStringLiteral("Cancel"), width() / 2 + 9, buttonY, 75, 25);
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(BitBtn1, &QPushButton::clicked, this, &TSelML::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelML::BitBtn1Click() {
  if (ENRadioBtn->isChecked()) SetMLType(kMLEnglish);
  if (JPRadioBtn->isChecked()) SetMLType(kMLJapanese);
  if (SaveChk && SaveChk->isChecked()) SaveMLTypeOrFail();
  accept();
}

void TSelML::Label3Click() {
  if (SaveChk) SaveChk->toggle();
}

bool TSelML::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Label3 &&
      (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick)) {
    Label3Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
