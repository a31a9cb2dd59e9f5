// SPDX-License-Identifier: MIT
#pragma once
// The drive window: the usable drives in a fixed-pitch list, and an OK
// button whose caption tells what the selected drive will get (a new
// installation, the same version again, or an update from the one there).
#include <QDialog>

#include "drives.h"

class Messenger;
class QComboBox;
class QLabel;
class QPushButton;

class TDrvSel : public QDialog {
  Q_OBJECT
 public:
  explicit TDrvSel(Messenger& messenger, QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QComboBox* DriveLst = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* CancelBtn = nullptr;

  // The chosen drive: its mount point.
  QString SelectedDrive;

  // Sets the texts and fills the list from a scan, selecting its preselection.
  void Fill(const TDriveScan& scan, const QList<TDriveType>& types);

 public slots:
  void DriveLstChange();
  void BitBtn1Click();

 private:
  Messenger& messenger_;
  QStringList drives_;
  QList<TDriveType> types_;
};
