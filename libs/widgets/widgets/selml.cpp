// SPDX-License-Identifier: MIT
#include "widgets/selml.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/mltext.h"

namespace {
// The dialog's first look; it grows with its texts and the desktop's font.
constexpr QSize kStandardMinimum(311, 175);
constexpr QSize kSmallMinimum(207, 136);
// The language choices stand in from the texts above them.
constexpr int kChoiceIndent = 16;
// Extra space, on top of the layout's own spacing, that sets the language choices and the save
// choice apart from what stands above them.
constexpr int kGroupGap = 8;

// Works for control classes with a (text, parent) constructor. The parent owns the control, so
// callers never delete it, and the object name lets findChild() reach it.
template <typename T>
T* Make(QWidget* parent, const char* name, const QString& text) {
  auto* control = new T(text, parent);
  control->setObjectName(QLatin1String(name));
  return control;
}

// Where a check box's text begins: the Japanese line under it starts there.
int CheckBoxTextIndent(const QStyle* style) {
  // Both widths come from the style, so the indent follows the desktop's look: an indicator of 16
  // pixels and a spacing of 6 would give 22.
  return style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
}

// The row is made without a parent; the caller must pass it to addLayout(), which takes ownership.
QHBoxLayout* Indented(QWidget* control, int indent) {
  auto* row = new QHBoxLayout;
  row->addSpacing(indent);
  row->addWidget(control);
  return row;
}
}  // namespace

TSelML::TSelML(Variant variant, const QString& settingsFileName, QWidget* parent) : QDialog(parent), variant_(variant) {
  setObjectName(QStringLiteral("SelML"));
  setWindowTitle(QStringLiteral("Select Language"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  const bool small = variant == Variant::Small;
  setMinimumSize(small ? kSmallMinimum : kStandardMinimum);

  auto* layout = new QVBoxLayout(this);
  // The dialog takes the size its texts need, in the font they are drawn in.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(Make<QLabel>(
      this, "Label2",
      small ? QStringLiteral("Please select the language.") : QStringLiteral("Please select the language for setup.")));
  layout->addWidget(Make<QLabel>(this, "Label1", QStringLiteral("使用する言語を選択してください。")));
  layout->addSpacing(kGroupGap);
  // Both radio buttons have the dialog as parent, which makes them exclusive: checking one clears
  // the other, so one language stays chosen.
  ENRadioBtn = Make<QRadioButton>(this, "ENRadioBtn", QStringLiteral("English / 英語"));
  JPRadioBtn = Make<QRadioButton>(this, "JPRadioBtn", QStringLiteral("Japanese / 日本語"));
  layout->addLayout(Indented(ENRadioBtn, kChoiceIndent));
  layout->addLayout(Indented(JPRadioBtn, kChoiceIndent));
  (small ? ENRadioBtn : JPRadioBtn)->setChecked(true);
  // In the small variant this is skipped and SaveChk and Label3 stay null, hence the null checks
  // in the click handlers.
  if (!small) addSaveChoice(layout, settingsFileName);
  layout->addStretch();
  layout->addLayout(makeButtons());
}

void TSelML::addSaveChoice(QVBoxLayout* layout, const QString& settingsFileName) {
  const QString saveText = settingsFileName.isEmpty()
                               ? QStringLiteral("The language setting is saved to INI file.")
                               : QStringLiteral("The language setting is saved to ") + settingsFileName;
  // The file name stands inside the Japanese sentence, not at its end: "pictpress.ini" gives
  // 言語設定をpictpress.iniに保存する。
  const QString saveTextJa = settingsFileName.isEmpty()
                                 ? QStringLiteral("言語設定をINIファイルに保存する。")
                                 : QStringLiteral("言語設定を") + settingsFileName + QStringLiteral("に保存する。");
  layout->addSpacing(kGroupGap);
  SaveChk = Make<QCheckBox>(this, "SaveChk", saveText);
  layout->addWidget(SaveChk);
  Label3 = Make<QLabel>(this, "Label3", saveTextJa);
  // A QLabel has no clicked signal, so the dialog watches the label's mouse events to let the
  // Japanese line work like the check box's own text.
  Label3->installEventFilter(this);
  layout->addLayout(Indented(Label3, CheckBoxTextIndent(SaveChk->style())));
}

QHBoxLayout* TSelML::makeButtons() {
  BitBtn1 = Make<QPushButton>(this, "BitBtn1", QStringLiteral("OK"));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  // Enter then confirms the preselected language.
  BitBtn1->setDefault(true);
  BitBtn2 = Make<QPushButton>(this, "BitBtn2", QStringLiteral("Cancel"));
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  connect(BitBtn1, &QPushButton::clicked, this, &TSelML::BitBtn1Click);
  // Cancel goes straight to reject(), so neither the language nor the settings file is touched.
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BitBtn1);
  row->addWidget(BitBtn2);
  row->addStretch();
  return row;
}

void TSelML::BitBtn1Click() {
  if (ENRadioBtn->isChecked()) SetMLType(kMLEnglish);
  if (JPRadioBtn->isChecked()) SetMLType(kMLJapanese);
  // The save call takes no language, so the choice must already be set by the lines above.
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
    // The handled click ends here and does not reach the label; other events take the default path
    // below.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
