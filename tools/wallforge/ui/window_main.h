// SPDX-License-Identifier: MIT
#pragma once
// The main window of wallforge: the glass and pastel filters with their
// preview, the options window, the colour picker, and the background pack
// built from a dropped folder on a worker thread (or a dropped picture shown
// in the preview). wallforge.ini is read after the language is known and
// written on close and before the options window opens.
#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "common/cli.h"
#include "common/messages.h"
#include "common/picture.h"
#include "run.h"
#include "settings.h"

class ColorSwatch;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class StartupSequence;
class TColorPick;
class TOption;
class RunController;
class ToolWindow;

// The folder beside the program that holds the readme files and the sample
// picture of the preview ("wallforge-data/" in the program's folder).
QString WallforgeDataDir();

class TMain : public QWidget {
  Q_OBJECT
 public:
  // messenger: where messages go; null gives message boxes over this window.
  // paths (the command line's) are taken as a drop once the start-up is done.
  explicit TMain(Messenger* messenger = nullptr, const QStringList& paths = {}, QWidget* parent = nullptr);
  ~TMain() override;

  void LoadSettings();
  void SaveSettings();
  void UpdatePreview();
  // The settings as the controls hold them now.
  ConvertSettings currentSettings() const;
  uint32_t pastelColor() const { return pastelColor_; }

  // Handles dropped paths in order: folders are built one after another; the
  // first path that is no folder is shown in the preview and ends the drop.
  void DropPaths(const QStringList& paths);

  StartupSequence* startup() const;
  bool busy() const;
  // On the run's thread: whether the run is to stop.
  bool cancelRequested() const;
  const BuildResult& lastRun() const { return runResult_; }

  // Where the pack, its log and the shipped files are; the program's folder
  // and its data folder unless a test moves them. Set before start-up.
  QString packFile;
  QString logFile;
  QString dataDir;

  // Called on the run's thread with every progress report of a run. For
  // tests and the screenshot harness.
  std::function<void(const BuildProgress&)> runProgressHook;

  QLabel* DDLbl;
  QLabel* GlassLbl;
  QSlider* GlassLevBar;
  QLabel* GlassLevLbl;
  QLabel* PastelLbl;
  ColorSwatch* PastelColImg;
  QSlider* PastelLevBar;
  QLabel* PastelLevLbl;
  QLabel* PrvSrcImg;
  QLabel* PrvDstImg;
  QPushButton* MoreSettingBtn;
  QPushButton* CancelBtn;
  QProgressBar* PrgBar;
  QPlainTextEdit* ReadmeMemo;

  TOption* Option;
  TColorPick* ColorPick;

 signals:
  void previewRedrawn();  // UpdatePreview has drawn PrvDstImg
  void jobFinished();     // a run or a file preview has ended; the window is idle

 public slots:
  void GlassLevBarChange(int position);
  void PastelLevBarChange(int position);
  void PastelColImgClick();
  void MoreSettingBtnClick();
  void CancelBtnClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void ReserveStatusLines(int width);
  void StartupTimerTimer();
  void SetCaptions();
  void SetToolTips();
  void LoadReadme();
  void LoadSamplePicture();
  void ApplySettings(const ConvertSettings& settings);
  void DrawSwatch();
  void ShowPreview(const Picture& source, const Picture& filtered);
  void ProcessDropped();
  void PreviewFromFile(const QString& path);
  void BuildBgPack(const QString& folder);
  void RunStarted();
  void ShowProgress(const BuildProgress& progress);
  void ShowRunEnd(BuildOutcome outcome);
  void ShowPreviewFailed(const QString& path);
  void RestoreButtons();
  void JobEnded();
  void ReportCompletion();

  ToolWindow* frame_;
  Messenger* messenger_;
  // Runs the pack and the file preview on a worker thread.
  RunController* run_;
  bool settingsLoaded_ = false;

  // What PrvSrcImg shows: the sample, a dropped picture's bottom crop, or the
  // crop of the picture a run works on. UpdatePreview filters it.
  Picture previewSource_;
  int lastGlass_ = -1;
  int lastPastel_ = -1;
  // The filter values a run's next picture takes; written on the window
  // thread, read by the run.
  std::atomic<int> glassLev_{5};
  std::atomic<int> pastelLev_{96};
  std::atomic<uint32_t> pastelColor_{0xFFFFFF};

  // Paths of the current drop still to handle.
  QStringList dropped_;
  bool runActive_ = false;  // the worker builds a pack (not a file preview)
  BuildResult runResult_;
  ConvertSettings runBase_;
};

int RunWallforgeWindow(QApplication& app, const CommandLine& cl);
