// SPDX-License-Identifier: MIT
// The player's windows on the offscreen platform with SDL's dummy sound
// driver: the open step, the sizes, the information window, the status bar,
// the resize rule, the settings file and the refusals.
#include "ui/window_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "../support/whenshown.h"

#include "clipfixtures.h"
#include "common/inifile.h"
#include "dpgbytes.h"

namespace {

using namespace clipfixtures;

// Seconds a whole short clip may take on a busy machine.
constexpr int kPlayTimeoutMs = 20000;

// True when the colour is one of the clip's frame colours.
bool ShowsAClipColour(const QColor& c) {
  for (int i = 0; i < 4; ++i) {
    const Rgb want = FrameColour(i);
    if (std::abs(c.red() - want.r) <= 16 && std::abs(c.green() - want.g) <= 16 && std::abs(c.blue() - want.b) <= 16)
      return true;
  }
  return false;
}

class WindowTest : public testing::Test {
 protected:
  QString Clip(int frames, const char* name = "clip.dpg", int w = 256, int h = 192) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    WriteFile(path, MakeClip(w, h, frames));
    return path;
  }
  void WriteSettings(const QByteArray& text) { WriteFile(ini, text); }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
  static QString StatusText(TMain& w) { return w.findChild<QStatusBar*>("StatusBar1")->currentMessage(); }

  QTemporaryDir dir;
  QString ini = dir.filePath("clipview.ini");
  RecordingMessenger messenger;
};

TEST_F(WindowTest, FirstStartPlaysTheClipToTheEndAndCloses) {
  const QString path = Clip(24);
  TMain window(path, ini, &messenger);
  EXPECT_EQ(window.windowTitle(), "clipview for DPG0/1/2HQ");
  EXPECT_EQ(window.size(), QSize(264, 219));
  // The settings file holds both keys from the first start on.
  IniFile written(ini);
  EXPECT_EQ(written.value("global", "ShowInfomationWindow"), QString("1"));
  EXPECT_EQ(written.value("global", "ShowStatusBar"), QString("1"));

  QSignalSpy ended(&window, &TMain::playbackEnded);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playing(); }, 10000));
  // The picture area is the video's size, the status bar under it.
  auto* status = window.findChild<QStatusBar*>("StatusBar1");
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(window.frameView()->size(), QSize(256, 192));
  EXPECT_EQ(window.height(), 192 + status->height());
  // The information window sits under the main window with the header.
  TInfo* info = window.info();
  EXPECT_TRUE(info->isVisible());
  EXPECT_EQ(info->windowTitle(), "Info");
  // Every line whole: the window fits its text.
  auto* memo = info->findChild<QPlainTextEdit*>("DPGInfoMemo");
  EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(info->pos().x(), window.frameGeometry().left());
  EXPECT_EQ(info->pos().y(), window.frameGeometry().bottom() + 1);
  const QString text = info->findChild<QPlainTextEdit*>("DPGInfoMemo")->toPlainText();
  EXPECT_TRUE(text.startsWith("DPGFilename=clip.dpg\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("\nTotalFrame=24\n"));

  // Frames come in order; the picture shows a colour of the clip.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !StatusText(window).isEmpty(); }, 10000));
  EXPECT_TRUE(StatusText(window).endsWith("/24frames 0/1sec.")) << StatusText(window).toStdString();
  EXPECT_TRUE(ShowsAClipColour(window.frameView()->grab().toImage().pixelColor(20, 20)));

  // The last frame closes the window and releases everything.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kPlayTimeoutMs));
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(StatusText(window), " 24/24frames 1/1sec.");
  EXPECT_FALSE(info->isVisible());
  EXPECT_EQ(window.windowTitle(), "Close DPG...");
  EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
  // Nothing was written beside the clip but the settings.
  EXPECT_EQ(Files(), (QStringList{"clip.dpg", "clipview.ini"}));
}

// Under the player when it fits there; else beside it, right then left;
// else as near as the screen allows. Frames as the screen sees them.
TEST(InfoPlacement, UnderThePlayerWhenItFitsElseBesideItElseOnTheScreen) {
  const QRect screen(0, 0, 1440, 900);
  const QSize info(320, 240);
  const struct {
    const char* name;
    QRect player;
    QPoint place;
  } cases[] = {
      {"room under the player", {100, 100, 264, 240}, {100, 340}},
      {"touching the bottom", {100, 420, 264, 240}, {100, 660}},
      {"near the bottom: beside it, right", {100, 600, 264, 240}, {364, 600}},
      {"near the bottom right: beside it, left", {1100, 600, 264, 240}, {780, 600}},
      {"a wide player at the bottom: on the screen, its bottom edge", {0, 600, 1440, 260}, {0, 660}},
      {"at the bottom right, past the edge", {1300, 700, 264, 240}, {1120, 660}},
      {"on a second screen", {1540, 200, 264, 240}, {1540, 440}},
  };
  for (const auto& c : cases) {
    const QRect onScreen = c.player.left() >= 1440 ? QRect(1440, 0, 1280, 1024) : screen;
    EXPECT_EQ(InfoWindowPlace(c.player, info, onScreen), c.place) << c.name;
    EXPECT_TRUE(onScreen.contains(QRect(c.place, info))) << c.name;
  }
  EXPECT_EQ(InfoWindowPlace({100, 100, 264, 240}, QSize(2000, 1000), screen), QPoint(0, 0))
      << "larger than the screen: its top-left corner on it";
}

// A player near the bottom of the screen (clippress's Play opens it where it
// stands) gets its information window on the screen, not below its edge,
// and the window does not cover the player.
TEST_F(WindowTest, TheInformationWindowStaysOnTheScreen) {
  // A 256 x 256 player, a little above the screen's bottom: no room under
  // it, room beside it for the shorter information window.
  const QString path = Clip(48, "tall.dpg", 256, 256);
  TMain window(path, ini, &messenger);
  const QRect screen = window.screen()->availableGeometry();
  window.move(screen.left() + 20, screen.top() + screen.height() - 320);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playing(); }, 10000));
  TInfo* info = window.info();
  ASSERT_TRUE(info->isVisible());
  const QRect player = window.frameGeometry(), placed = info->frameGeometry();
  EXPECT_TRUE(screen.contains(placed)) << placed.y() << " of " << screen.bottom();
  EXPECT_FALSE(placed.intersects(player));
  EXPECT_EQ(placed.topLeft(), QPoint(player.left() + player.width(), player.top())) << "beside the player";
}

TEST_F(WindowTest, SwitchesOffHideTheInformationAndTheStatusBar) {
  WriteSettings("; kept\r\n[Global]\r\nshowinfomationwindow=0\r\nShowStatusBar=0\r\n");
  const QString path = Clip(48);
  TMain window(path, ini, &messenger);
  EXPECT_FALSE(window.showInformationWindow());
  EXPECT_FALSE(window.showStatusBar());
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playing(); }, 10000));
  EXPECT_EQ(window.size(), QSize(256, 192));
  EXPECT_FALSE(window.findChild<QStatusBar*>("StatusBar1")->isVisible());
  EXPECT_FALSE(window.info()->isVisible());
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(IniFile(ini).serialize().startsWith("; kept\r\n"));
}

TEST_F(WindowTest, DraggingWiderKeepsThePictureInProportion) {
  const QString path = Clip(96);
  TMain window(path, ini, &messenger);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playing(); }, 10000));
  const int bar = window.findChild<QStatusBar*>("StatusBar1")->height();
  window.resize(356, window.height());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(356, 267 + bar); }));
  EXPECT_EQ(window.size(), QSize(356, 267 + bar));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playback()->currentFrame() >= 3; }));
  // The frame fills the picture area down to its last row.
  const QImage shot = window.frameView()->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(356, 267));
  EXPECT_TRUE(ShowsAClipColour(shot.pixelColor(5, 200)));
  EXPECT_TRUE(ShowsAClipColour(shot.pixelColor(350, 266)) || shot.pixelColor(350, 266) == Qt::white);
  window.close();
  // Outside playback the window resizes freely.
  window.resize(300, 100);
  EXPECT_EQ(window.size(), QSize(300, 100));
}

TEST_F(WindowTest, SpaceHoldsAndResumesThePlayback) {
  const QString path = Clip(96);
  TMain window(path, ini, &messenger);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playback() && window.playback()->currentFrame() >= 2; }, 10000));
  QTest::keyClick(&window, Qt::Key_Space);
  const int held = window.playback()->currentFrame();
  EXPECT_TRUE(StatusText(window).endsWith("frames 0/4sec. pause")) << StatusText(window).toStdString();
  // Held: a quarter of a second (six frames' time) brings no new frame.
  EXPECT_FALSE(QTest::qWaitFor([&] { return window.playback()->currentFrame() != held; }, 250));
  QTest::keyClick(&window, Qt::Key_Space);
  EXPECT_FALSE(StatusText(window).endsWith("pause"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.playback()->currentFrame() > held; }, 5000));
  window.close();
}

TEST_F(WindowTest, RefusedFilesLeaveTheWindowOpenAndClosable) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message;
  };
  DpgSpec gsm;
  gsm.totalFrame = 2;
  gsm.soundChannels = 2;
  const Case cases[] = {
      {"dpg5", dpgbytes::Words("DPG5", {1, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "対応していないバージョンです。"},
      {"gsm", MakeDpg(gsm, QByteArray(66, '\0'), EncodeMpeg1Video(32, 32, 2, 24)),
       "Can not decode GSM audio. (old DPG?)"},
      {"short", QByteArray("DPG1\1\0\0\0", 8), "read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messenger.shown.clear();
    const QString path = dir.filePath("bad.dpg");
    WriteFile(path, c.bytes);
    TMain window(path, ini, &messenger);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return messenger.shown.size() == 1; }));
    EXPECT_TRUE(messenger.shown[0].contains(QString::fromUtf8(c.message))) << messenger.shown[0].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowTitle() == QString("clipview for DPG0/1/2HQ"); }));
    EXPECT_FALSE(window.playing());
    EXPECT_FALSE(window.info()->isVisible());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.close());
  }
}

// The window's notices reach its messenger (a message box), never standard
// error: a settings file that cannot be written, no sound device.
TEST_F(WindowTest, NoticesGoToTheMessenger) {
  const QString folder = dir.filePath("settings-folder");
  ASSERT_TRUE(QDir().mkpath(folder));
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const QString path = Clip(2);
  {
    TMain window(path, folder, &messenger);
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_TRUE(messenger.shown[0].contains(folder)) << messenger.shown[0].toStdString();
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kPlayTimeoutMs));
    EXPECT_EQ(StatusText(window), " 2/2frames 0/0sec.");
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(messenger.shown.size(), 2);
  EXPECT_EQ(messenger.shown[1], "No sound device: the video plays without sound.");
}

// A messenger that tries to close the window while a message of the open
// step is up, as a user would with the window's close button.
class ClosingMessenger : public RecordingMessenger {
 public:
  void error(const QString& text) override {
    RecordingMessenger::error(text);
    if (window) closedDuringOpen = window->close();
  }
  TMain* window = nullptr;
  bool closedDuringOpen = true;
};

TEST_F(WindowTest, CloseIsRefusedDuringTheOpenStep) {
  DpgSpec gsm;
  gsm.totalFrame = 2;
  gsm.soundChannels = 1;
  const QString path = dir.filePath("gsm.dpg");
  WriteFile(path, MakeDpg(gsm, QByteArray(66, '\0'), EncodeMpeg1Video(32, 32, 2, 24)));
  ClosingMessenger closing;
  TMain window(path, ini, &closing);
  closing.window = &window;
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return closing.shown.size() == 1; }));
  EXPECT_FALSE(closing.closedDuringOpen);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, AMissingFileAsksForOneAndCancelEndsTheProgram) {
  TMain window(dir.filePath("gone.dpg"), ini, &messenger);
  QFileDialog* dialog = window.findChild<QFileDialog*>("DPGOpenDlg");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "再生するDPGファイルを指定して下さい。");
  EXPECT_EQ(dialog->nameFilters(), QStringList{"nDs-mPeG VideoFile (*.dpg)"});
  EXPECT_EQ(dialog->defaultSuffix(), "dpg");
  bool dialogShown = false;
  QString startFolder;
  WhenShown(dialog, [&] {
    dialogShown = true;
    startFolder = dialog->directory().absolutePath();
    dialog->reject();
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogShown; }));
  // The dialog opens in the folder the missing file was looked for in.
  EXPECT_EQ(startFolder, QDir(dir.path()).absolutePath());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(WindowTest, TheDialogsChoicePlays) {
  const QString path = Clip(2, "chosen.dpg", 64, 48);
  TMain window(QString(), ini, &messenger);
  QFileDialog* dialog = window.findChild<QFileDialog*>("DPGOpenDlg");
  WhenShown(dialog, [&] {
    // Typed into the name box, as a user would.
    dialog->setDirectory(dir.path());
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText("chosen.dpg");
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides accept()
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.playing(); }, 10000));
  EXPECT_EQ(window.frameView()->size(), QSize(64, 48));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kPlayTimeoutMs));
  EXPECT_EQ(StatusText(window), " 2/2frames 0/0sec.");
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
