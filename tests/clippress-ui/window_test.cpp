// SPDX-License-Identifier: MIT
// The clippress window on the offscreen platform: the queue with lengths and
// states, the preview, a run with a failure and its summary, the output names
// planned for the whole queue, Play, Cancel, the keys and the settings kept
// on close.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "../support/completionrecorder.h"
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "dpg.h"
#include "sourcefixtures.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

namespace {
// Drives the real main window with clicks and key presses and checks what the user would see and
// which files land on disk. Each test gets a temporary folder with its own settings file and a
// one-second clip, opens a window through Start, queues files with AddFiles and lets the event
// loop turn until runFinished arrives. Plain messages end up in the messenger handed to the
// window, while the summary of a run that wrote something ends up in the completion recorder.
// Language and settings path are global state, so they are set before a window is built and reset
// after each test.
constexpr int kTimeoutMs = 60000;

class WindowTest : public testing::Test {
 protected:
  // The settings path must point into the temporary folder before Start builds a window, or
  // closing that window would write to some other settings file. The clip has 30 frames at 30 per
  // second, so it lasts one second.
  void SetUp() override {
    ResetMLState();
    SetMLType(kMLEnglish);
    SetSettingsPath(root.filePath("clippress.ini"));
    good = root.filePath("good.mkv");
    sourcefixtures::MakeSourceVideo(good, {320, 180, {30, 1}, 30, true, true});
  }
  // Both calls undo global state that would otherwise leak into the next test of the same process,
  // whose temporary folder is a different one.
  void TearDown() override {
    SetSettingsPath(QString());
    ResetMLState();
  }
  // Returns only once the window's startup work reports done, so that tests never queue files into
  // a half-ready window. A timeout is recorded as a failure, but the window is still returned.
  std::unique_ptr<TMain> Start() {
    auto w = std::make_unique<TMain>(&messenger);
    w->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->startup()->done(); }, kTimeoutMs));
    return w;
  }
  // The row must exist, because topLevelItem gives null for a row out of range and the result is
  // used unchecked.
  QString State(TMain& w, int row) { return w.FileLst->topLevelItem(row)->text(TMain::StateColumn); }
  // The caller picks a video's extension, so only the content can tell that the file is no video.
  // The data reaches the disk when the QFile goes out of scope on return.
  QString MakeText(const QString& name) {
    const QString path = root.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    return path;
  }

  QTemporaryDir root;
  QString good;
  // Windows keep using this through the pointer passed in Start, so it has to outlive them. It
  // does, since each window is a local of a test body and is destroyed before the fixture.
  RecordingMessenger messenger;
  CompletionRecorder completions;
};

TEST_F(WindowTest, ToolTipsSayWhatTheControlsDoInTheChosenLanguage) {
  // The range runs from hiragana through katakana to the end of the common CJK ideographs, so one
  // such character is enough to count a text as Japanese.
  auto japanese = [](const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x3040 && c.unicode() <= 0x9fff; });
  };
  for (const int language : {kMLEnglish, kMLJapanese}) {
    // The language is set again before each window is built, because SetUp has already chosen
    // English.
    ResetMLState();
    SetMLType(language);
    auto w = Start();
    for (const QWidget* control :
         std::initializer_list<const QWidget*>{w->OutputEdt, w->FitCmb, w->FpsSpn, w->VideoKbpsSpn, w->DpgCmb,
                                               w->MonoChk, w->PreviewImg, w->RemoveBtn, w->CancelBtn, w->PlayBtn}) {
      const QString tip = control->toolTip();
      EXPECT_FALSE(tip.isEmpty()) << control->objectName().toStdString();
      EXPECT_FALSE(tip.contains(u'|')) << tip.toStdString();
      // Checks both directions: a Japanese tip needs at least one Japanese character, and an
      // English tip must have none.
      EXPECT_EQ(japanese(tip), language == kMLJapanese) << tip.toStdString();
    }
  }
}

TEST_F(WindowTest, AddOpensInTheFolderOfTheListedVideos) {
  // The working folder is not the videos' folder, where a new dialog would open.
  QTemporaryDir elsewhere;
  const QString working = QDir::currentPath();
  QDir::setCurrent(elsewhere.path());
  auto w = Start();
  w->AddFiles({good});
  QString shown;
  // The click below blocks in the dialog's own event loop, so the timer has to be armed first. It
  // fires inside that loop, notes the folder and rejects the dialog, which lets click return.
  QTimer::singleShot(0, w.get(), [&] {
    shown = w->AddDlg->directory().absolutePath();
    w->AddDlg->reject();
  });
  w->AddBtn->click();
  // Restored before the check and before the temporary folder is deleted, so the process is not
  // left in a folder that no longer exists.
  QDir::setCurrent(working);
  EXPECT_EQ(shown, QDir(root.path()).absolutePath());
}

TEST_F(WindowTest, ConvertsTheQueueAndSumsUpWithEachFailure) {
  const QString cut = root.filePath("cut.mkv"), text = MakeText("notes.mp4");
  sourcefixtures::MakeSourceVideo(cut, {320, 240, {24, 1}, 72, true, true});
  QFile cutFile(cut);
  ASSERT_TRUE(cutFile.open(QIODevice::ReadWrite));
  // Half of the file still opens as a video and is queued as such; the damage only shows during
  // conversion. That separates it from the text file, which is turned down as soon as it is added.
  cutFile.resize(cutFile.size() / 2);
  cutFile.close();

  auto w = Start();
  w->AddFiles({good, cut, text});
  ASSERT_EQ(w->FileLst->topLevelItemCount(), 3);
  EXPECT_EQ(w->FileLst->topLevelItem(0)->text(TMain::LengthColumn), "0:00:01");
  EXPECT_EQ(State(*w, 0), "waiting");
  EXPECT_EQ(State(*w, 2), "cannot be read");
  // The first file is selected and its first frame shown, fitted.
  ASSERT_FALSE(w->PreviewImg->pixmap().isNull());
  // The preview has the full 256 x 192 of the screen. A 320 x 180 picture scaled to width 256 is
  // 144 high, which leaves 48 rows, 24 above and 24 below, so row 5 lies in the upper bar.
  EXPECT_EQ(w->PreviewImg->pixmap().size(), QSize(256, 192));
  EXPECT_EQ(w->PreviewImg->pixmap().toImage().pixelColor(128, 5), QColor(Qt::black));  // the letterbox bar
  EXPECT_FALSE(w->PlayBtn->isEnabled());

  // The spy is connected before the click, so even a run that ends quickly cannot finish
  // unnoticed.
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::mouseClick(w->StartBtn, Qt::LeftButton);
  EXPECT_FALSE(w->StartBtn->isEnabled());
  EXPECT_TRUE(w->CancelBtn->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  EXPECT_EQ(State(*w, 0), "done");
  EXPECT_EQ(State(*w, 1), "failed");
  EXPECT_TRUE(w->FileLst->topLevelItem(1)->toolTip(TMain::StateColumn).contains("cut short"));
  EXPECT_EQ(State(*w, 2), "cannot be read");
  // Failed files count as dealt with, so the bar reaches the end although only one of three was
  // written.
  EXPECT_EQ(w->QueuePrgBar->value(), 100);
  // Every queued file is counted, the unreadable one as failed; one box names
  // the folder and offers to open it.
  EXPECT_EQ(w->DDLbl->text(), "1 written, 2 failed.");
  EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
  ASSERT_EQ(completions.texts.size(), 1);
  const QStringList lines = completions.texts[0].split('\n');
  // One line of counts, one for the folder and one for each of the two failures in queue order;
  // the file that succeeded adds none.
  ASSERT_EQ(lines.size(), 4) << completions.texts[0].toStdString();
  EXPECT_EQ(lines[0], "1 written, 2 failed.");
  EXPECT_EQ(lines[1], "Output folder: " + QDir(root.path()).absolutePath());
  EXPECT_TRUE(lines[2].startsWith("cut.mkv is damaged or cut short")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].startsWith("notes.mp4 ")) << lines[3].toStdString();
  EXPECT_EQ(completions.folders, QStringList{QDir(root.path()).absolutePath()});
  TDpgHeader h;
  int64_t size = 0;
  EXPECT_EQ(ReadDpgHeader(root.filePath("good.dpg"), h, size), kDpg4Magic);
  // One second of source at 30 frames per second becomes 24 frames, so the frame rate was
  // converted and the frames not merely copied.
  EXPECT_EQ(h.TotalFrame, 24);
  EXPECT_FALSE(QFile::exists(root.filePath("cut.dpg")));
  EXPECT_TRUE(w->StartBtn->isEnabled());
}

TEST_F(WindowTest, OpenFolderOpensTheOutputFolder) {
  const QString out = root.filePath("out");
  ASSERT_TRUE(QDir().mkpath(out));
  // Set before the run, because the box appears while the run ends and the recorder has to know
  // its answer by then.
  completions.pressOpenFolder = true;
  auto w = Start();
  w->OutputEdt->setText(out);
  w->AddFiles({good});
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::mouseClick(w->StartBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  ASSERT_EQ(completions.texts.size(), 1);
  EXPECT_EQ(completions.texts[0], "1 written, 0 failed.\nOutput folder: " + out);
  EXPECT_EQ(completions.opened, QList<QUrl>{QUrl::fromLocalFile(out)});
}

TEST_F(WindowTest, NoDpgReplacesAQueuedVideoOrAnotherDpgOfTheQueue) {
  // A video renamed to .dpg, and two videos of one name, into one folder.
  const QString renamed = root.filePath("clip.dpg"), other = root.filePath("sub/good.mkv");
  // The three sources give 24, 6 and 12 frames, all different, so the frame count of an output
  // tells which video it was made from.
  sourcefixtures::MakeSourceVideo(renamed, {160, 120, {24, 1}, 12, true, true});
  ASSERT_TRUE(QDir().mkpath(root.filePath("sub")));
  sourcefixtures::MakeSourceVideo(other, {160, 120, {24, 1}, 6, true, true});
  QFile renamedFile(renamed);
  ASSERT_TRUE(renamedFile.open(QIODevice::ReadOnly));
  // The bytes are kept from before the run, to prove afterwards that the source with the .dpg name
  // was left untouched.
  const QByteArray video = renamedFile.readAll();
  renamedFile.close();

  auto w = Start();
  w->OutputEdt->setText(root.path());
  w->AddFiles({good, other, renamed});
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::keyClick(w->FileLst, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  const struct {
    const char* name;
    int32_t frames;
  } written[] = {{"good.dpg", 24}, {"good (2).dpg", 6}, {"clip (2).dpg", 12}};
  for (const auto& file : written) {
    TDpgHeader h;
    int64_t size = 0;
    EXPECT_EQ(ReadDpgHeader(root.filePath(file.name), h, size), kDpg4Magic) << file.name;
    EXPECT_EQ(h.TotalFrame, file.frames) << file.name;
  }
  ASSERT_TRUE(renamedFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(renamedFile.readAll(), video);
  ASSERT_EQ(completions.texts.size(), 1);
  // Renamed outputs are no failures: the count stays at zero, and each gets a line with the full
  // source path, since two sources share the name good.mkv.
  EXPECT_EQ(completions.texts[0],
            "3 written, 0 failed.\nOutput folder: " + root.path() + "\n" + other +
                ": good.dpg is written for another video of this run, so its DPG is written as good (2).dpg.\n" +
                renamed + ": clip.dpg is one of the videos being converted, so its DPG is written as clip (2).dpg.");
  // Each row plays its own file.
  EXPECT_EQ(w->FileLst->topLevelItem(1)->toolTip(TMain::StateColumn), root.filePath("good (2).dpg"));
}

TEST_F(WindowTest, PlayOpensTheFinishedFileInThePlayer) {
  auto w = Start();
  // A program that exits at once stands in for the player, so the test needs no real one.
  w->playerPath = QStringLiteral("/bin/true");
  w->AddFiles({good});
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::mouseClick(w->StartBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  ASSERT_TRUE(w->PlayBtn->isEnabled());
  QSignalSpy played(w.get(), &TMain::playStarted);
  QTest::mouseClick(w->PlayBtn, Qt::LeftButton);
  ASSERT_EQ(played.count(), 1);
  EXPECT_EQ(played[0][0].toString(), root.filePath("good.dpg"));
}

TEST_F(WindowTest, CancelStopsTheRunAndLeavesNoFile) {
  const QString longer = root.filePath("longer.mkv");
  // 192 frames make eight seconds of video, which leaves time to cancel in the middle of the run.
  sourcefixtures::MakeSourceVideo(longer, {320, 240, {24, 1}, 24 * 8, true, true});
  auto w = Start();
  w->AddFiles({longer});
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::mouseClick(w->StartBtn, Qt::LeftButton);
  // Waiting for progress makes sure the conversion is under way. The second condition ends the
  // wait early if the run finishes first, and the state check below then fails with a clear
  // result.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->FilePrgBar->value() > 0 || finished.count() > 0; }, kTimeoutMs));
  QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  EXPECT_EQ(State(*w, 0), "stopped");
  // Only the two sources remain, so neither a partial DPG nor a temporary file was left behind.
  // QDir sorts by name, which fixes the order of the list.
  EXPECT_EQ(QDir(root.path()).entryList(QDir::Files), QStringList({"good.mkv", "longer.mkv"}));
  // Nothing was written: the summary says so in a box of its own, without a folder.
  EXPECT_EQ(w->DDLbl->text(), "Cancelled: 0 written, 0 failed, 1 not converted.");
  EXPECT_EQ(messenger.shown, QStringList{"Cancelled: 0 written, 0 failed, 1 not converted."});
  EXPECT_TRUE(completions.texts.isEmpty());
  EXPECT_LT(w->QueuePrgBar->value(), 100);
}

TEST_F(WindowTest, KeysStartCancelAndRemove) {
  const QString longer = root.filePath("longer.mkv");
  sourcefixtures::MakeSourceVideo(longer, {320, 240, {24, 1}, 24 * 8, true, true});
  const QString text = MakeText("notes.mp4");
  auto w = Start();
  w->AddFiles({longer, good, text});
  // Delete takes the selected file off the queue.
  w->FileLst->setCurrentItem(w->FileLst->topLevelItem(1));
  // Row 1 is good.mkv; once it is gone, the text file moves up from row 2, which the name check
  // below confirms.
  QTest::keyClick(w->FileLst, Qt::Key_Delete);
  ASSERT_EQ(w->FileLst->topLevelItemCount(), 2);
  EXPECT_EQ(w->FileLst->topLevelItem(1)->text(TMain::FileColumn), "notes.mp4");

  // Return starts; Delete leaves the queue alone during the run; Escape cancels.
  QSignalSpy finished(w.get(), &TMain::runFinished);
  QTest::keyClick(w->FileLst, Qt::Key_Return);
  ASSERT_TRUE(w->running());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->FilePrgBar->value() > 0 || finished.count() > 0; }, kTimeoutMs));
  QTest::keyClick(w->FileLst, Qt::Key_Delete);
  EXPECT_EQ(w->FileLst->topLevelItemCount(), 2);
  QTest::keyClick(w->FileLst, Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, kTimeoutMs));
  EXPECT_EQ(State(*w, 0), "stopped");
  // The unreadable file counts as failed, the stopped one as not converted.
  EXPECT_EQ(w->DDLbl->text(), "Cancelled: 0 written, 1 failed, 1 not converted.");
  // With a failure in the queue the summary of a cancelled run goes out as an error, unlike the
  // plain message when nothing failed.
  ASSERT_EQ(messenger.errors.size(), 1);
  EXPECT_TRUE(messenger.errors[0].startsWith("Cancelled: 0 written, 1 failed, 1 not converted.\nnotes.mp4 "))
      << messenger.errors[0].toStdString();
  EXPECT_LT(w->QueuePrgBar->value(), 100);
}

TEST_F(WindowTest, KeepsTheSettingsWhenClosed) {
  auto w = Start();
  w->OutputEdt->setText(root.filePath("out"));
  w->FitCmb->setCurrentIndex(1);
  w->close();
  const IniFile ini(root.filePath("clippress.ini"));
  // The file is read back directly, independently of the window. The fallback for Fit is 0, so a
  // key that was not written cannot pass for the chosen 1.
  EXPECT_EQ(ini.readString("PressSettings", "OutputFolder", ""), root.filePath("out"));
  EXPECT_EQ(ini.readInteger("PressSettings", "Fit", 0), 1);
}

}  // namespace
