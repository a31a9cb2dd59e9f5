// SPDX-License-Identifier: MIT
#pragma once
// The options window: the shell options stored in the pack's header and the
// three options of the screen images, as ten check boxes and the wallpaper
// change interval. A dialog with OK and Cancel; what a Cancel restores is
// the main window's business (it saves before opening and reloads after).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TOption : public QDialog {
  Q_OBJECT
 public:
  explicit TOption(QWidget* parent = nullptr);

  // Reduces the bilingual captions to the chosen language.
  void Localise();

  QCheckBox* AutoChangeChk;
  QComboBox* AutoChangeTimeSecLst;
  QLabel* AutoChangeTimeSecUnitLbl;
  QCheckBox* Dither15bitChk;
  QCheckBox* NotUseFilterWithDesktopChk;
  QCheckBox* NotDrawHelpTextChk;
  QCheckBox* TopBottomSameImageChk;
  QCheckBox* SpaceClippingChk;
  QCheckBox* SSApplyChk;
  QCheckBox* SSUseFilterChk;
  QCheckBox* SSNotDrawDaysChk;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 public slots:
  // The screen saver's filter counts only when the background is applied to
  // the screen saver; the gap between the screens only when the two screens
  // show different parts of the picture.
  void UpdateOptionStates();

 private:
  void SetToolTips();
};
