// SPDX-License-Identifier: MIT
#pragma once
// The clippress main window: video files dropped on it (or added with a
// button) wait in a queue with their length and state; Start converts them
// one after another on a worker thread while a bar follows each file and one
// the whole queue, with the time left. The first frame of the selected file
// is shown as the DPG will show it; Play opens a finished file in clipview.
// One summary at the end counts every queued file and offers to open the
// output folder. Keys: Return starts, Escape cancels the run, Delete takes the
// selected files off the queue (not during a run).
#include <QElapsedTimer>
#include <QMap>
#include <QWidget>

#include "run.h"
#include "settings.h"

struct CommandLine;
class Messenger;
class QApplication;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class StartupSequence;
class ToolWindow;

class TMain : public QWidget {
  Q_OBJECT
 public:
  // Columns of the queue.
  enum Column { FileColumn = 0, LengthColumn = 1, StateColumn = 2 };

  // messenger shows the messages (a message box over this window when null).
  explicit TMain(Messenger* messenger = nullptr, QWidget* parent = nullptr);
  ~TMain() override;

  QLabel* DDLbl = nullptr;
  QTreeWidget* FileLst = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* RemoveBtn = nullptr;
  QLineEdit* OutputEdt = nullptr;
  QPushButton* OutputBtn = nullptr;
  QComboBox* FitCmb = nullptr;
  QSpinBox* FpsSpn = nullptr;
  QSpinBox* VideoKbpsSpn = nullptr;
  QComboBox* DpgCmb = nullptr;
  QCheckBox* MonoChk = nullptr;
  QLabel* PreviewImg = nullptr;
  QPushButton* StartBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* PlayBtn = nullptr;
  QProgressBar* FilePrgBar = nullptr;
  QProgressBar* QueuePrgBar = nullptr;
  QLabel* TimeLbl = nullptr;
  QFileDialog* AddDlg = nullptr;

  StartupSequence* startup() const;
  bool running() const;
  // The settings the controls show, the rest as loaded.
  PressSettings settings() const;
  // The program that Play starts; clipview beside this program by default.
  QString playerPath;

 public slots:
  // Adds the files to the queue (each with its length, or why it cannot be
  // converted).
  void AddFiles(const QStringList& paths);
  void StartBtnClick();
  void CancelBtnClick();
  void PlayBtnClick();

 signals:
  void runFinished();
  // The player was started for this file.
  void playStarted(const QString& dpg);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Job {
    int row;
    QString source, output;
    double seconds;
  };
  void buildControls();  // window_controls.cpp
  // The tool tips in the chosen language.
  void ShowToolTips();  // window_controls.cpp
  void AddBtnClick();
  QString ListedFolder() const;
  void StartupTimerTimer();
  void LoadSettings();
  void SaveSettings();
  void ShowPreview();
  void UpdateButtons();
  void RunQueue(const QList<Job>& jobs, const PressSettings& settings);
  void ShowProgress(const Job& job, const PressProgress& progress);
  void FileDone(const Job& job, const PressResult& result);
  void RunEnded();
  // The queue bar's value for the seconds of video done: 100 only once the
  // whole queue is.
  int QueuePercent(double done) const;

  ToolWindow* frame_;
  PressSettings loaded_;
  bool settingsLoaded_ = false;
  // The queue's run: seconds of video in it, seconds of the files finished
  // (written or failed), its clock.
  double queueSeconds_ = 0, doneSeconds_ = 0;
  // Every file queued for the run, the unreadable ones included, ends as
  // written, failed or (after a cancel) not converted.
  int queued_ = 0, written_ = 0, failed_ = 0;
  QMap<int, QString> failures_;  // why each failed, by row
  QStringList renames_;          // each DPG written under another name than its video's
  QStringList writtenFiles_;
  QElapsedTimer clock_;
};

int RunClippressWindow(QApplication& app, const CommandLine& cl);
