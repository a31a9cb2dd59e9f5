// SPDX-License-Identifier: MIT
#pragma once
// The language selection dialog. Its texts are shown in both languages at
// once, in the desktop's font, and the dialog is as large as they need. The standard variant can store the answer in
// the settings file; the small variant (driverstamp) never stores it.
#include <QDialog>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QPushButton;
class QVBoxLayout;

class TSelML : public QDialog {
  Q_OBJECT
 public:
  enum class Variant { Standard, Small };

  // settingsFileName names the file in the save texts ("pictpress.ini");
  // empty gives the generic "INI file" texts.
  explicit TSelML(Variant variant, const QString& settingsFileName = {}, QWidget* parent = nullptr);

  QRadioButton* ENRadioBtn = nullptr;
  QRadioButton* JPRadioBtn = nullptr;
  QCheckBox* SaveChk = nullptr;  // null in the small variant
  QLabel* Label3 = nullptr;      // null in the small variant
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;

 public slots:
  void BitBtn1Click();
  void Label3Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The save check box with its Japanese line under it.
  void addSaveChoice(QVBoxLayout* layout, const QString& settingsFileName);
  QHBoxLayout* makeButtons();

  Variant variant_;
};
