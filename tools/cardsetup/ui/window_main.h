// SPDX-License-Identifier: MIT
#pragma once
// The cardsetup main window. Start-up asks the language, searches the drives
// on a worker thread (with progress), lets the user choose one in the drive
// window, and tells whether the card gets a new installation or an update.
// The open form offers the option boxes and the space the selection needs.
// OK runs the installation on a worker thread; its step captions show in the
// window's title and its progress in PrgBar.
#include <QWidget>
#include <functional>
#include <memory>

#include "drives.h"
#include "install.h"

struct CommandLine;
class Messenger;
class QApplication;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class RunController;
class StartupSequence;
class TDrvSel;
class ToolWindow;

class TMain : public QWidget {
  Q_OBJECT
 public:
  struct Environment {
    QString appDir;  // the program's folder: boot files and tessaro2/ package
    TChecksumList checksums;
    std::function<QList<TDriveInfo>()> volumes;  // the mounted volumes
    std::function<TDiskSpace(const QString&)> diskSpace = QueryDiskSpace;
  };
  // messenger shows the messages (message boxes over this window when null).
  explicit TMain(Environment environment, Messenger* messenger = nullptr, QWidget* parent = nullptr);
  ~TMain() override;

  QLabel* InstallLbl = nullptr;
  QCheckBox* SetBackupChk = nullptr;
  QProgressBar* PrgBar = nullptr;
  QCheckBox* MoreChk = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QGroupBox* CustomGrp = nullptr;
  QLabel* RequestFreeSpaceLbl = nullptr;
  QList<QCheckBox*> optionBoxes;  // the fourteen option boxes, top to bottom

  QCheckBox* option(const QString& name) const;
  StartupSequence* startup() const;
  TDrvSel* DrvSel() const { return drvSel_; }
  const TInstallPaths& paths() const { return paths_; }
  bool IsUpdate() const { return isUpdate_; }
  const TInstallList& installList() const { return list_; }
  bool running() const;

 public slots:
  void MoreChkClick();
  void SetChkClick();
  void OKBtnClick();
  void CancelBtnClick();

 signals:
  void stepCaption(const QString& caption);
  void stepProgress(int position, int maximum);
  void driveChosen();  // the waiting state: OK and Cancel enabled
  void runFinished(TInstallOutcome outcome);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void FormCreate();
  void searchDrives();
  void showDriveWindow(const TDriveScan& scan, const QList<TDriveType>& types);
  void prepareForDrive();
  TInstallSelection selection() const;
  void showProgress(int position, int maximum);
  void RunFinished(TInstallOutcome outcome);
  void backToWaiting();
  void endProgram();

  Environment env_;
  ToolWindow* frame_;
  Messenger* messenger_;
  RunController* run_;  // the drive search, then the installation
  TDrvSel* drvSel_ = nullptr;
  TInstallPaths paths_;
  bool isUpdate_ = false;
  bool installing_ = false;  // the installation runs: the window may not close
  uint64_t blockSize_ = 0;   // the chosen drive's allocation unit, in which the space label counts
  TInstallList list_;
  QString appTitle_;
};

// The window of a command line whose usage is valid (else exit 2), with the
// checksum list of --manifest or the built-in one.
int RunCardsetupWindow(QApplication& app, const CommandLine& cl);
