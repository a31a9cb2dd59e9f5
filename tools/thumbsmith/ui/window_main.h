// SPDX-License-Identifier: MIT
#pragma once
// The thumbsmith main window: a fixed window onto which the user drops
// picture folders (or names them on the command line). Each folder gets its
// "_tsthumb.dat", made on a worker thread while the status line and the
// progress bar follow the run; Cancel stops it after the current picture, and
// the end of the drop is told for all its folders at once.
#include <QWidget>
#include <functional>

#include "run.h"
#include "settings.h"
#include "ui/dropreport.h"

struct CommandLine;
class Messenger;
class QApplication;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class StartupSequence;
class ToolWindow;

class TMain : public QWidget {
  Q_OBJECT
 public:
  // dataDir holds the readme texts (the program's "thumbsmith-data/" folder);
  // messenger shows the messages (a message box over this window when null);
  // folders (the command line's) are taken as a drop once the start-up is
  // done.
  explicit TMain(const QString& dataDir, Messenger* messenger = nullptr, const QStringList& folders = {},
                 QWidget* parent = nullptr);
  ~TMain() override;

  QLabel* DDLbl = nullptr;
  QCheckBox* LargeThumbChk = nullptr;
  QProgressBar* PrgBar = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPlainTextEdit* ReadmeMemo = nullptr;

  StartupSequence* startup() const;
  bool running() const;
  bool cancelRequested() const;

  // Called on the worker thread before every entry; a test or the screenshot
  // harness may hold the run here.
  std::function<void(const ThumbProgress&)> progressHook;

 public slots:
  // The dropped paths, in the order given: each folder gets its cache file,
  // anything else its message.
  void FilesDropped(const QStringList& paths);
  // Stops the run after the current picture; the drop's later paths are left.
  void CancelBtnClick();

 signals:
  void runFinished();  // every folder of a drop has been done

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void StartupTimerTimer();
  void LoadSettings();
  void SaveSettings();
  void LoadReadme();
  void SetToolTips();
  void ShowProgress(const ThumbProgress& progress);
  void ShowList(const QStringList& names);
  void FolderDone(const ThumbResult& result);
  void RunDroppedPaths(const QStringList& paths, const ThumbSettings& settings);
  void RunEnded();

  QString dataDir_;
  ToolWindow* frame_;
  bool settingsLoaded_ = false;
  DropReport report_;  // of the drop under way, on the window thread
};

int RunThumbsmithWindow(QApplication& app, const CommandLine& cl);
