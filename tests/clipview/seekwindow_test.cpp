// SPDX-License-Identifier: MIT
// The player as people use it: seeking by keys and by the position bar while
// playing and while paused, full screen, the volume, another file by drop or
// Ctrl+O; on the offscreen platform with SDL's dummy sound driver.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "../support/whenshown.h"
#include "clipfixtures.h"
#include "decodefromstart.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/pictures.h"
#include "dssupport.h"
#include "playmath.h"
#include "ui/window_main.h"
#include "widgets/pictureimage.h"

namespace {

using namespace clipfixtures;

constexpr int kStartTimeoutMs = 10000;
constexpr int kFrames = 480;  // 20 seconds at 24 frames a second
constexpr double kFrameMs = 1000.0 / 24;

// A 20-second clip in closed GOPs of 12 frames, made once for all tests.
struct SeekClip {
  QTemporaryDir dir;
  QString path = dir.filePath("long.dpg");
  Clip clip;
  std::vector<Picture> frames;
  SeekClip() {
    ClipSpec spec;
    spec.w = 96;
    spec.h = 72;
    spec.frames = kFrames;
    spec.gops = {12, 2, true};
    clip = MakeSeekClip(spec);
    WriteFile(path, clip.bytes);
    frames = DecodeFromStart(path);
  }
  // The first frame of the GOP that a seek to target resumes from.
  int GopOf(int target) const {
    int gop = 0;
    for (const EncodedVideo::Gop& g : clip.video.gops)
      if (g.frame <= target) gop = g.frame;
    return gop;
  }
};

SeekClip& TheClip() {
  static SeekClip clip;
  return clip;
}

class SeekWindowTest : public testing::Test {
 protected:
  static QString StatusText(TMain& w) { return w.findChild<QStatusBar*>("StatusBar1")->currentMessage(); }
  static int Shown(TMain& w) { return w.playback()->currentFrame() - 1; }

  // After a seek toward target: the GOP's first frame is shown at once, in
  // the picture, the status bar and the position bar, and the sound is at
  // its time within one frame.
  void ExpectAtGopOf(TMain& window, int target) {
    const int gop = TheClip().GopOf(std::clamp(target, 0, kFrames - 1));
    SCOPED_TRACE(gop);
    ASSERT_EQ(Shown(window), gop);
    const Picture& want = TheClip().frames[size_t(gop)];
    EXPECT_TRUE(window.playback()->frame().bgr == want.bgr);
    EXPECT_TRUE(window.frameView()->image() == PictureToImage(want));
    EXPECT_TRUE(StatusText(window).startsWith(QString::asprintf(" %d/%dframes", gop + 1, kFrames)))
        << StatusText(window).toStdString();
    EXPECT_EQ(window.positionBar()->slider()->value(), gop);
    EXPECT_NEAR(double(window.playback()->SoundPositionMs(MonotonicMs())), gop * kFrameMs, kFrameMs);
  }

  // Presses a key and checks where it went; target from the frame shown.
  void Press(TMain& window, Qt::Key key, double seconds) {
    const int from = Shown(window);
    QTest::keyClick(&window, key);
    ExpectAtGopOf(window, key == Qt::Key_Home ? 0 : from + int(RoundHalfEven(seconds * 24)));
  }

  void Play(TMain& window) {
    window.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.playing() && window.playback()->currentFrame() >= 2; }, kStartTimeoutMs));
  }

  QTemporaryDir dir;
  QString ini = dir.filePath("clipview.ini");
  RecordingMessenger messenger;
};

TEST_F(SeekWindowTest, KeysSeekWhilePlayingAndWhilePaused) {
  ASSERT_EQ(int(TheClip().frames.size()), kFrames);
  TMain window(TheClip().path, ini, &messenger);
  Play(window);
  EXPECT_TRUE(window.playback()->hasSound());
  // Playing: forward, further, back, a minute on (the last GOP), the start.
  Press(window, Qt::Key_Right, 5);
  Press(window, Qt::Key_Right, 5);
  Press(window, Qt::Key_Left, -5);
  Press(window, Qt::Key_PageDown, 60);
  Press(window, Qt::Key_PageUp, -60);
  Press(window, Qt::Key_Right, 5);
  Press(window, Qt::Key_Home, 0);
  // Playing on after a seek: the frames follow in order.
  Press(window, Qt::Key_Right, 5);
  const int gop = Shown(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(window) >= gop + 3; }, kStartTimeoutMs));
  QTest::keyClick(&window, Qt::Key_Space);
  ASSERT_TRUE(window.playback()->paused());
  EXPECT_TRUE(window.playback()->frame().bgr == TheClip().frames[size_t(Shown(window))].bgr);

  // Paused: the same keys show the GOP's first frame at once and stay held.
  Press(window, Qt::Key_Right, 5);
  Press(window, Qt::Key_Right, 5);
  Press(window, Qt::Key_Left, -5);
  const int held = Shown(window);
  EXPECT_FALSE(QTest::qWaitFor([&] { return Shown(window) != held; }, 250));
  EXPECT_NEAR(double(window.playback()->SoundPositionMs(MonotonicMs())), held * kFrameMs, kFrameMs);
  EXPECT_TRUE(StatusText(window).endsWith(" pause"));
  Press(window, Qt::Key_Home, 0);
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_FALSE(window.playback()->paused());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(window) >= 2; }, kStartTimeoutMs));
  window.close();
  EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
}

TEST_F(SeekWindowTest, ThePositionBarSeeksAndLeavesTheKeysToThePlayer) {
  TMain window(TheClip().path, ini, &messenger);
  Play(window);
  // Wide enough for the bar to be pointed at.
  window.resize(480, window.height());
  TPositionSlider* bar = window.positionBar()->slider();
  // The picture's tooltip names every key.
  for (const char* key : {"Space", "Left / Right", "Page Up / Page Down", "Home", "F or a double-click", "Escape",
                          "Up / Down", "M: mute", "Ctrl+O"})
    EXPECT_TRUE(window.frameView()->toolTip().contains(QString::fromLatin1(key))) << key;
  EXPECT_FALSE(bar->toolTip().isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->width() >= 100; })) << bar->width();
  QLabel* time = window.positionBar()->label();
  EXPECT_EQ(bar->focusPolicy(), Qt::ClickFocus);
  EXPECT_TRUE(QRegularExpression("^0:0\\d / 0:20$").match(time->text()).hasMatch()) << time->text().toStdString();
  // A click three quarters along goes near three quarters of the clip.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() * 3 / 4, bar->height() / 2));
  const int clicked = bar->value();
  EXPECT_NEAR(clicked, kFrames * 3 / 4, kFrames / 8);
  ExpectAtGopOf(window, clicked);
  EXPECT_TRUE(QTest::qWaitFor([&] { return time->text().startsWith("0:1"); })) << time->text().toStdString();
  // The bar has the focus now; Space and the arrows still reach the player.
  EXPECT_TRUE(bar->hasFocus() || !window.isActiveWindow());
  QTest::keyClick(bar, Qt::Key_Space);
  EXPECT_TRUE(window.playback()->paused());
  const int from = Shown(window);
  QTest::keyClick(bar, Qt::Key_Left);
  ExpectAtGopOf(window, from - 120);
  EXPECT_EQ(bar->value(), Shown(window));
  window.close();
}

TEST_F(SeekWindowTest, FullScreenKeepsTheAspectAndTheVolumeIsKept) {
  {
    TMain window(TheClip().path, ini, &messenger);
    Play(window);
    QTest::keyClick(&window, Qt::Key_F);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    // The whole picture, its aspect kept, centred on black.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameView()->width() > 96 * 2; }));
    const QRect picture = window.frameView()->pictureRect();
    EXPECT_NEAR(double(picture.width()) / picture.height(), 96.0 / 72.0, 0.02);
    EXPECT_TRUE(picture.width() == window.frameView()->width() || picture.height() == window.frameView()->height());
    EXPECT_NEAR(picture.center().x(), window.frameView()->rect().center().x(), 1);
    EXPECT_NEAR(picture.center().y(), window.frameView()->rect().center().y(), 1);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }));
    QTest::mouseDClick(window.frameView(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }));
    QTest::keyClick(&window, Qt::Key_F);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }));
    // Nothing of the volume is written before it changes.
    EXPECT_FALSE(IniFile(ini).serialize().contains("Volume"));

    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(window.volume(), 80);
    EXPECT_EQ(window.positionBar()->label()->text(), "volume 80%");
    QTest::keyClick(&window, Qt::Key_M);
    EXPECT_TRUE(window.muted());
    EXPECT_EQ(window.positionBar()->label()->text(), "mute");
    IniFile written(ini);
    EXPECT_EQ(written.value("global", "Volume"), QString("80"));
    EXPECT_EQ(written.value("global", "Mute"), QString("1"));
    EXPECT_EQ(written.value("global", "ShowStatusBar"), QString("1"));
    // The note gives way to the time again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.positionBar()->label()->text().contains(" / "); }, 5000));
    for (int i = 0; i < 12; ++i) QTest::keyClick(&window, Qt::Key_Up);
    EXPECT_EQ(window.volume(), 100);
    EXPECT_FALSE(window.muted());
    window.close();
  }
  IniFile written(ini);
  EXPECT_EQ(written.value("global", "Volume"), QString("100"));
  EXPECT_EQ(written.value("global", "Mute"), QString("0"));
  WriteFile(ini, "[global]\r\nVolume=250\r\nMute=1\r\n");
  TMain again(TheClip().path, ini, &messenger);
  EXPECT_EQ(again.volume(), 100);
  EXPECT_TRUE(again.muted());
}

TEST_F(SeekWindowTest, ADroppedFileOrCtrlOPlaysAnotherFile) {
  const QString second = dir.filePath("second.dpg");
  WriteFile(second, MakeClip(64, 48, 240));
  const QString third = dir.filePath("third.dpg");
  WriteFile(third, MakeClip(32, 32, 48));
  TMain window(TheClip().path, ini, &messenger);
  QSignalSpy ended(&window, &TMain::playbackEnded);
  Play(window);

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(second)});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window.playing() && window.playback() && window.playback()->totalFrames() == 240; },
                      kStartTimeoutMs));
  EXPECT_EQ(ended.count(), 1);
  const auto* memo = window.info()->findChild<QPlainTextEdit*>("DPGInfoMemo");
  EXPECT_TRUE(memo->toPlainText().startsWith("DPGFilename=second.dpg\n")) << memo->toPlainText().toStdString();
  EXPECT_TRUE(window.info()->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return StatusText(window).endsWith("/240frames 1/10sec."); }, kStartTimeoutMs))
      << StatusText(window).toStdString();

  QFileDialog* dialog = window.findChild<QFileDialog*>("DPGOpenDlg");
  WhenShown(dialog, [&] {
    dialog->setDirectory(dir.path());
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("third.dpg");
    static_cast<QDialog*>(dialog)->accept();
  });
  QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return window.playback() && window.playback()->totalFrames() == 48; }, kStartTimeoutMs));
  EXPECT_EQ(ended.count(), 2);
  EXPECT_TRUE(memo->toPlainText().startsWith("DPGFilename=third.dpg\n"));
  // The new file plays to its end, and the window closes as ever.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 20000));
  EXPECT_EQ(StatusText(window), " 48/48frames 2/2sec.");
  EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
}

}  // namespace
