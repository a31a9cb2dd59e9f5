// SPDX-License-Identifier: MIT
#pragma once
// The cardview main window: the card tree on the left (folders, with the
// files the shell reads marked by kind), the chosen file on the right (its
// header table, its pictures as a grid, a video's thumbnail with Play), the
// card's check below with the program that mends each problem. The card is
// read on a worker with progress and Cancel; a drop or the command line opens
// another folder, and without one the window opens the removable card that
// cardsetup would choose.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "card.h"
#include "pictures.h"

struct CommandLine;
class Messenger;
class QApplication;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class StartupSequence;
class ToolWindow;

// A picture at 1:1 or 2:1, the console's 15-bit colour widened as the
// export widens it.
class TPictureView : public QDialog {
  Q_OBJECT
 public:
  TPictureView(const Pixel15Image& image, const QString& title, QWidget* parent);
  QLabel* PictureImg = nullptr;
  QPushButton* ZoomBtn = nullptr;  // toggles 1:1 and 2:1
  int zoom() const { return zoom_; }
  void setZoom(int zoom);

 private:
  QImage image_;
  int zoom_ = 1;
};

class TMain : public QWidget {
  Q_OBJECT
 public:
  // messenger: where messages go (message boxes when null); cards: the
  // command line's folders (the first is opened); checksums: the shell's
  // package list the check uses.
  explicit TMain(Messenger* messenger = nullptr, const QStringList& cards = {},
                 TChecksumList checksums = BuiltInManifest(), QWidget* parent = nullptr);
  ~TMain() override;

  QLabel* CardLbl = nullptr;  // the card shown, or what the window waits for
  QPushButton* RecheckBtn = nullptr;
  QProgressBar* PrgBar = nullptr;
  QPushButton* CancelBtn = nullptr;
  QTreeWidget* CardTree = nullptr;
  QStackedWidget* ViewStack = nullptr;
  QTableWidget* FactTbl = nullptr;
  QListWidget* PictureGrid = nullptr;
  QLabel* VideoImg = nullptr;
  QPushButton* PlayBtn = nullptr;
  QTreeWidget* ProblemLst = nullptr;
  QPushButton* MendBtn = nullptr;

  StartupSequence* startup() const;
  bool running() const;
  const CardReport& report() const { return report_; }

  // Starts a program of the tools beside this one (the mending program, the
  // player); tests and the screenshot harness record instead.
  std::function<bool(const QString& program, const QStringList& arguments)> launcher;
  // Called on the worker before each file is read; a test may hold it here.
  std::function<void(const CardProgress&)> progressHook;
  // Picture views opened by a click, for tests.
  TPictureView* lastPictureView() const { return lastView_; }

 public slots:
  void OpenCard(const QString& folder);
  void CancelBtnClick();
  // Opens the program that mends the selected problem.
  void MendBtnClick();
  void PlayBtnClick();

 signals:
  void cardRead();  // a reading has ended (done or cancelled)

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void Localise();
  void ShowProgress(const CardProgress& p);
  void ReadEnded();
  void FillTree();
  void FillProblems();
  QString ShellText() const;
  void ShowFile(const CardFile* file);
  void ShowPicture(int index);
  bool Launch(const QString& program, const QStringList& arguments);

  ToolWindow* frame_;
  TChecksumList checksums_;
  QString card_;
  CardReport report_;
  QList<CardPicture> pictures_;  // of the file shown, in grid order
  const CardFile* shown_ = nullptr;
  TPictureView* lastView_ = nullptr;
};

int RunCardviewWindow(QApplication& app, const CommandLine& cl);
