// SPDX-License-Identifier: MIT
#pragma once
// The driverstamp main window: the valid drivers in a display-only list, and
// Create, which writes the patched images for all of them on the run
// controller's worker thread and closes the window when done.
#include <QWidget>

#include "dlditool.h"

struct CommandLine;
class Messenger;
class QApplication;
class QLabel;
class QListWidget;
class QPushButton;
class RunController;
class StartupSequence;
class ToolWindow;

class TMain : public QWidget {
  Q_OBJECT
 public:
  // appDir plays the program's folder; messenger shows the messages (a
  // message box over this window when null).
  explicit TMain(const QString& appDir, Messenger* messenger = nullptr, QWidget* parent = nullptr);
  ~TMain() override;

  QLabel* Title1Lbl = nullptr;
  QLabel* Title2Lbl = nullptr;
  QLabel* Title3Lbl = nullptr;
  QListWidget* NDSROMLst = nullptr;
  QLabel* NoDriverLbl = nullptr;  // shown when no driver was found: where they are looked for
  QPushButton* SetupBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  StartupSequence* startup() const;
  const DriverStampPaths& paths() const { return paths_; }
  int lineHeight() const { return lineHeight_; }
  bool running() const;

 public slots:
  void SetupBtnClick();
  void CancelBtnClick();

 signals:
  void logLine(const QString& line);
  // The Create run ended; completed is false when a file error stopped it.
  void createFinished(bool completed);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void FormCreate(const QString& appDir);
  void prepareStartup();
  void applyCaptions();
  void applyToolTips();
  void fillDriverList();
  void CreateFinished();

  DriverStampPaths paths_;
  QList<TDriverEntry> drivers_;
  ToolWindow* frame_;
  Messenger* messenger_;
  RunController* run_;
  CreateResult result_;  // written by the run, read once it has ended
  int lineHeight_ = 0;
};

// The window of a command line whose usage is valid (else exit 2).
int RunDriverstampWindow(QApplication& app, const CommandLine& cl);
