// SPDX-License-Identifier: MIT
#pragma once
// The player's main window: shows the video with a status bar under it and
// drives the playback (open step, frame ticks, teardown), with TInfo, the
// DPG header, under it. Two switches live in the settings file (settings.h).
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "common/cli.h"
#include "common/messages.h"
#include "playback.h"
#include "positionbar.h"
#include "settings.h"
#include "window_info.h"

class QFileDialog;
class QStatusBar;
class ToolWindow;

// The window caption at rest, and the application's title.
inline const QString kClipViewTitle = QStringLiteral("clipview for DPG0/1/2HQ");

// The keys of the player, for the tooltips and the help.
extern const QString kClipViewKeys;

// The picture area: the last frame drawn across the full width, keeping the
// video's aspect ratio, on black; in full screen fitted inside the area with
// black bars.
class TFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameView(QWidget* parent);
  void ShowFrame(const Picture& frame);
  void Clear();
  void SetFitted(bool fitted);
  const QImage& image() const { return image_; }
  // Where the frame is drawn in the view.
  QRect pictureRect() const;

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  QImage image_;
  bool fitted_ = false;
};

class TMain : public QMainWindow {
  Q_OBJECT
 public:
  // file: the first command-line argument (may be empty or missing).
  // messenger: where messages go; message boxes over this window when null.
  TMain(const QString& file, const QString& settingsPath, Messenger* messenger = nullptr);
  ~TMain() override;

  bool showInformationWindow() const { return showInfo_; }
  bool showStatusBar() const { return showStatus_; }
  bool playing() const { return playing_; }
  TInfo* info() const { return info_; }
  TFrameView* frameView() const { return view_; }
  TPositionBar* positionBar() const { return PositionBar; }
  int volume() const { return sound_.Volume; }
  bool muted() const { return sound_.Mute; }
  const TPlayback* playback() const { return playback_.get(); }

 signals:
  // Playback has ended (last frame or closed) and everything is released.
  void playbackEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void Timer1Timer();
  void IntervalTimerTimer();
  QString ChooseFile();
  bool OpenFile(const QString& path);
  void ShowInfoWindow(const QString& path);
  void StartPlayback();
  void Teardown();
  int statusBarHeight() const;
  // The player's keys; false for a key that is not one of them.
  bool PlayerKey(QKeyEvent* event);
  void TogglePause();
  void SeekTo(int frame);
  void ShowShownFrame();
  void ToggleFullScreen();
  void ChangeVolume(int step);
  void ToggleMute();
  void ApplyVolume();
  // Stops what plays and plays the file at path (a drop, Ctrl+O).
  void PlayAnother(const QString& path);
  void OpenAnother();

  QString file_;
  QString settingsPath_;
  ToolWindow* frame_;
  Messenger& messenger_;
  ClipViewSound sound_;
  bool showInfo_ = true;
  bool showStatus_ = true;
  bool playing_ = false;
  bool opening_ = false;
  bool ending_ = false;

  QStatusBar* StatusBar1;
  TPositionBar* PositionBar;
  QFileDialog* DPGOpenDlg;
  QTimer* Timer1;
  QTimer* IntervalTimer;
  TFrameView* view_;
  TInfo* info_;
  std::unique_ptr<TPlayback> playback_;
};

// The window entry of the program: plays the first argument with the
// settings file of the run (--settings, or the one next to the program).
int RunClipViewWindow(QApplication& app, const CommandLine& cl);
