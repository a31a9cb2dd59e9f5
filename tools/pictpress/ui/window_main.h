// SPDX-License-Identifier: MIT
#pragma once
// The main window of pictpress: the folder list (drag and drop, the File
// menu or the command line), the options, the conversion run on a worker
// thread with its progress and cancel, and pictpress.ini loaded after the
// language is known and saved on close.
#include <QApplication>
#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>

#include "common/cli.h"
#include "common/messages.h"
#include "run.h"
#include "settings.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class RunController;
class StartupSequence;
class TImgOpt;
class ToolWindow;

// The version every caption and the About box show.
inline constexpr char kPictpressVersion[] = "Version 1.1 test1";

class TMain : public QMainWindow {
  Q_OBJECT
 public:
  // messenger: where messages and questions go; null gives message boxes
  // over this window.
  explicit TMain(const CommandLine& cl, Messenger* messenger = nullptr, QWidget* parent = nullptr);
  ~TMain() override;

  bool AddFolder(const QString& path);
  void LoadSettings();
  void SaveSettings();
  // Starts cover tool (or any program) in folder with one argument; not waited for.
  void LaunchProgram(const QString& folder, const QString& programFile, const QString& argument);

  StartupSequence* startup() const;
  bool running() const;
  bool autoMode() const { return autoMode_; }
  bool cancelRequested() const;
  // The run waits for the answer to the open cancel question.
  bool runHeld() const;
  // The settings as the controls and menus hold them now.
  PictpressSettings currentSettings() const;
  QStringList folders() const;
  const RunResult& lastRun() const { return runResult_; }

  // Called on the run's thread with every progress report, before the
  // picture's cancel check. For tests and the screenshot harness.
  std::function<void(const RunProgress&)> runProgressHook;

  QLabel* DDLbl;
  QListWidget* SrcPathLst;
  QMenu* SrcPathPopupMenu;
  QAction* PopupRemoveFolder;
  QAction* PopupBootSleevewright;
  QPlainTextEdit* GLDPNGMemo;
  QPushButton* StartBtn;
  QFrame* PrgPanel;
  QLabel* IPKFilenameLbl;
  QProgressBar* IPKPrgBar;
  QLabel* BMFilenameLbl;
  QProgressBar* BMPrgBar;
  QFileDialog* OpenDlg;
  QFileDialog* IPKSaveDlg;
  QTimer* AutoStartTimer;

  QMenu* MenuFile;
  QAction* MenuFileAddFolder;
  QAction* MenuFileStart;
  QAction* MenuFileBootSleevewright;
  QAction* MenuFileExit;
  QMenu* MenuOpt;
  QAction* MenuOptShowCompletionDialog;
  QAction* MenuOptOutputPath;
  QMenu* MenuOptThumb;
  QAction* MenuOptThumb4864_15bit;
  QAction* MenuOptThumb192256_15bit;
  QAction* MenuOptImage;
  QAction* MenuOptUseExif;
  QAction* MenuAbout;  // a menu-bar item of its own, no sub-menu

  TImgOpt* ImgOpt;

 signals:
  void runFinished();  // the window is idle again

 public slots:
  void StartBtnClick();
  void AutoStartTimerTimer();
  void MenuFileAddFolderClick();
  void MenuFileBootSleevewrightClick();
  void MenuOptOutputPathClick();
  void MenuOptImageClick();
  void MenuAboutClick();
  void PopupRemoveFolderClick();
  void SrcPathLstContextMenu(const QPoint& pos);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void KeepFilenameLinesHigh();
  void CreateDefaultSettingsFile();
  void SetCaptions();
  void AutoStart(const QString& folder);
  void setStartEnabled(bool enabled);
  void setMenusEnabled(bool enabled);
  void StartRun();
  void RequestCancel();
  void ShowProgress(const RunProgress& progress);
  void RunEnded();
  PictpressSettings runSettings() const;
  void AddDroppedFolders(const QStringList& paths);
  static QString Caption();

  ToolWindow* frame_;
  Messenger* messenger_;
  RunController* run_;
  PictpressSettings settings_;  // the keys that no control holds
  bool settingsLoaded_ = false;

  // Run state.
  RunResult runResult_;
  PictpressSettings runBase_;  // the settings the Option menu holds, fixed for the run
  bool autoMode_ = false;
};

int RunPictpressWindow(QApplication& app, const CommandLine& cl);

// The folder of the outside cover tool, among pictpress's shipped files.
QString CoverToolFolder();
QString CoverToolPath();
