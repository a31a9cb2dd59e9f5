// SPDX-License-Identifier: MIT
// The thumbsmith main window on the offscreen platform: start-up with its
// captions, settings and readme, drops of folders and other paths, the run
// on its worker thread as the status line and progress bar show it, and
// closing or destroying the window during a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "../support/completionrecorder.h"
#include "../support/gate.h"
#include "thumbsmith/cachereader.h"
#include "thumbsmith/fixtures.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

namespace {
// Upper bound for a single wait, not a delay: qWaitFor returns as soon as its condition holds, so
// the full 20 seconds pass only when a test is about to fail.
constexpr int kTimeoutMs = 20000;

// Gives each test its own temporary folder, settings file, readmes and three pictures. Windows are
// locals of the test bodies, so they are gone before the messenger whose address they were given.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is process-wide state, so it is reset here and again in TearDown. A test picks
    // its language with SetMLType after this point and before it makes its window.
    ResetMLState();
    settings = root.path() + QStringLiteral("/thumbsmith.ini");
    // Must come before a window is made, so that its settings are read from and saved to the
    // temporary folder.
    SetSettingsPath(settings);
    // The closing slash matters: file names are appended to this path, and to folder below,
    // without a separator.
    dataDir = root.path() + QStringLiteral("/thumbsmith-data/");
    WriteBytes(dataDir + QStringLiteral("readme_eng.txt"), "How to use the tool.\nSecond line.\n");
    WriteBytes(dataDir + QStringLiteral("readme_jpn.txt"), QStringLiteral("使い方。\n").toUtf8());
    folder = root.path() + QStringLiteral("/pics/");
    // Tests count on these three names in this order: a.png is entry 0, b.png entry 1 and c.png
    // entry 2. A fourth picture would change the "2/3" and "thumbnails: 3" texts expected below.
    Save(Solid(40, 30, Qt::red), folder + QStringLiteral("a.png"));
    Save(Solid(30, 40, Qt::blue), folder + QStringLiteral("b.png"));
    Save(Solid(30, 30, Qt::green), folder + QStringLiteral("c.png"));
  }
  void TearDown() override {
    SetSettingsPath(QString());
    ResetMLState();
  }

  // A shown window whose start-up has run.
  std::unique_ptr<TMain> Start(const QStringList& arguments = {}) {
    auto w = std::make_unique<TMain>(dataDir, &messenger, arguments);
    w->show();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns the window. After a timeout the caller still gets the
    // window, with the failure recorded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->startup()->done(); }, kTimeoutMs));
    return w;
  }
  // Looks at the count instead of waiting for the next signal, so a run that ended before this
  // call is seen too. The spy has to be made before the drop that starts the run.
  bool Finished(QSignalSpy& spy) {
    return QTest::qWaitFor([&] { return spy.count() > 0; }, kTimeoutMs);
  }

  // Declared first and so destroyed last, after the members that may still refer to paths in it.
  QTemporaryDir root;
  QString settings, dataDir, folder;
  RecordingMessenger messenger;
  CompletionRecorder completions;
};

// Holds the run at the gate before the given entry (from 0).
void HoldAt(TMain& w, Gate& gate, int entry) {
  // The gate is captured by reference so that the test opens the same one the run is held at. The
  // entry is copied, since this function has returned by the time the hook is called.
  w.progressHook = [&gate, entry](const ThumbProgress& p) {
    if (p.index == entry) gate.pass();
  };
}
}  // namespace

TEST_F(WindowTest, StartsFixedWithItsControlsCaptionsAndTheReadme) {
  SetMLType(kMLEnglish);
  auto w = Start();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Thumbnail icon maker for Tessaro2."));
  EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
  EXPECT_EQ(w->DDLbl->objectName(), QStringLiteral("DDLbl"));
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("Please drag and drop target folder."));
  EXPECT_EQ(w->LargeThumbChk->text(), QStringLiteral("Include large thumbnail too."));
  EXPECT_TRUE(w->LargeThumbChk->toolTip().startsWith(QStringLiteral("Besides the 48x32 icon, store a 64x48 picture")));
  EXPECT_EQ(w->CancelBtn->text(), QStringLiteral("Cancel"));
  EXPECT_TRUE(w->CancelBtn->toolTip().startsWith(QStringLiteral("Stop after the current picture")));
  EXPECT_FALSE(w->CancelBtn->isEnabled());
  EXPECT_TRUE(w->LargeThumbChk->isChecked());
  EXPECT_EQ(w->PrgBar->value(), 0);
  EXPECT_TRUE(w->ReadmeMemo->isReadOnly());
  EXPECT_EQ(w->ReadmeMemo->toPlainText(), QStringLiteral("How to use the tool.\nSecond line.\n"));
  EXPECT_GT(w->ReadmeMemo->geometry().bottom(), w->height() * 3 / 4) << "stretched to the bottom";
  EXPECT_TRUE(w->acceptDrops());
  EXPECT_TRUE(messenger.shown.isEmpty());
}

// Both readmes are in the data folder and their texts differ, so the memo's content shows which of
// them was chosen.
TEST_F(WindowTest, SpeaksJapaneseAndReadsTheJapaneseReadme) {
  SetMLType(kMLJapanese);
  auto w = Start();
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("画像ファイルの入ったフォルダをドラッグ＆ドロップしてください。"));
  EXPECT_EQ(w->LargeThumbChk->text(), QStringLiteral("大きめのサムネイルも追加する。"));
  EXPECT_TRUE(w->LargeThumbChk->toolTip().startsWith(QStringLiteral("48x32 のアイコンのほかに")));
  EXPECT_EQ(w->CancelBtn->text(), QStringLiteral("キャンセル"));
  EXPECT_TRUE(w->CancelBtn->toolTip().startsWith(QStringLiteral("現在の画像の後で中止します。")));
  EXPECT_EQ(w->ReadmeMemo->toPlainText(), QStringLiteral("使い方。\n"));
}

TEST_F(WindowTest, AMissingReadmeIsReportedAndTheWindowWorksOn) {
  SetMLType(kMLEnglish);
  // Removed before Start(), because the readme is read during start-up.
  QFile::remove(dataDir + QStringLiteral("readme_eng.txt"));
  auto w = Start();
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains(dataDir + QStringLiteral("readme_eng.txt")));
  EXPECT_TRUE(w->ReadmeMemo->toPlainText().isEmpty());
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({folder});
  ASSERT_TRUE(Finished(done));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("_tsthumb.dat")));
}

TEST_F(WindowTest, TheLargeThumbnailSettingIsLoadedAndSavedOnClose) {
  SetMLType(kMLEnglish);
  // The first test finds the box checked without a settings file, so an unchecked box here can
  // only come from this 0.
  WriteBytes(settings, "[system]\r\nisJP=0\r\n[ConvertSettings]\r\nLargeThumb=0\r\n");
  auto w = Start();
  EXPECT_FALSE(w->LargeThumbChk->isChecked());
  w->LargeThumbChk->click();
  w->close();
  // The fallbacks, false here and -1 below, differ from the expected values, so a key that was
  // never written fails both checks.
  EXPECT_TRUE(IniFile(settings).readBool(QStringLiteral("ConvertSettings"), QStringLiteral("LargeThumb"), false));
  EXPECT_EQ(IniFile(settings).readInteger(QStringLiteral("ConvertSettings"), QStringLiteral("LargeThumb"), -1), 1);
}

TEST_F(WindowTest, DroppedPathsInOrderAFolderGetsItsCacheAnythingElseItsMessage) {
  SetMLType(kMLEnglish);
  const QString other = root.path() + QStringLiteral("/other/");
  Save(Solid(30, 30, Qt::red), other + QStringLiteral("x.png"));
  WriteBytes(other + QStringLiteral("y.png"), "not a picture");  // listed, with empty blocks
  const QString file = folder + QStringLiteral("a.png");
  auto w = Start();
  w->LargeThumbChk->setChecked(false);
  completions.pressOpenFolder = true;
  QSignalSpy done(w.get(), &TMain::runFinished);
  // The plain file stands between the two folders, so the run has to carry on past a path it
  // refuses.
  w->FilesDropped({folder, file, other});
  ASSERT_TRUE(Finished(done));

  ASSERT_EQ(messenger.shown.size(), 2);
  EXPECT_EQ(messenger.shown[0], QStringLiteral("Please drag and drop folder.\n") + file);
  EXPECT_TRUE(messenger.shown[1].contains(other + QStringLiteral("y.png"))) << "the picture that did not load";
  for (const QString& f : {folder, other}) {
    const ReadCache cache = ReadCacheFile(f + QStringLiteral("_tsthumb.dat"));
    EXPECT_EQ(cache.problem, "") << f.toStdString();
    // A large offset of 0 means the entry has no large thumbnail; y.png's entry, whose picture did
    // not load, must have 0 as well.
    for (const ReadEntry& e : cache.entries) EXPECT_EQ(e.largeOffset, 0u) << "the check box is off";
  }
  // The whole drop is told at its end: both folders, and the path that was
  // no folder; "Open folder" opens the folder that holds both.
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("\"_tsthumb.dat\" created in folders: 2, not created: 1."));
  // The first folder gives 3 thumbnails. The other one lists two names, but only x.png loads,
  // hence 1 and 1. The single "Not created" is a.png, dropped as a path of its own.
  EXPECT_EQ(completions.texts,
            QStringList{QStringLiteral("Thumbnail file \"_tsthumb.dat\" created in:\n") + folder +
                        " (thumbnails: 3)\n" + other +
                        " (thumbnails: 1, pictures that could not be loaded: 1)\nNot created: 1 (see the messages "
                        "before)."});
  EXPECT_EQ(completions.opened, QList<QUrl>{QUrl::fromLocalFile(root.path() + u'/')});
  EXPECT_EQ(w->PrgBar->value(), 0);
  EXPECT_EQ(w->ReadmeMemo->toPlainText(), QStringLiteral("x.png\ny.png")) << "the last folder's list";
  EXPECT_TRUE(w->LargeThumbChk->isEnabled());
}

TEST_F(WindowTest, TheStatusLineAndProgressBarFollowTheRun) {
  SetMLType(kMLEnglish);
  auto w = Start();
  Gate gate;
  HoldAt(*w, gate, 1);
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({folder});
  // Waits for the caption itself, not just for the gate, because the worker's progress still has
  // to reach the window thread. Entry 1, counted from 0, is shown as 2 of 3.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w->DDLbl->text() == QStringLiteral("converting... 2/3 b.png"); }, kTimeoutMs))
      << w->DDLbl->text().toStdString();
  // The bar counts the pictures already finished: with b.png held, only a.png is done.
  EXPECT_EQ(w->PrgBar->value(), 1);
  EXPECT_EQ(w->PrgBar->maximum(), 3);
  EXPECT_EQ(w->ReadmeMemo->toPlainText(), QStringLiteral("a.png\nb.png\nc.png"));
  EXPECT_FALSE(w->LargeThumbChk->isEnabled()) << "the run uses the setting it started with";
  EXPECT_FALSE(w->acceptDrops());
  gate.open();
  ASSERT_TRUE(Finished(done));
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("Thumbnail file \"_tsthumb.dat\" created."));
  EXPECT_TRUE(w->acceptDrops());
}

TEST_F(WindowTest, AnEarlierFolderThatFailedIsStillToldAfterALaterOneSucceeds) {
  SetMLType(kMLJapanese);
  const QString empty = root.path() + QStringLiteral("/empty/");
  QDir().mkpath(empty);
  auto w = Start();
  QSignalSpy done(w.get(), &TMain::runFinished);
  // The failing folder goes first, so a result that kept only the last folder's outcome would show
  // plain success and be caught here.
  w->FilesDropped({empty, folder});
  ASSERT_TRUE(Finished(done));
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("\"_tsthumb.dat\" を作成したフォルダ: 1、作成できなかったもの: 1。"));
  EXPECT_EQ(
      completions.texts,
      QStringList{QStringLiteral("サムネイルファイル \"_tsthumb.dat\" を作成したフォルダ:\n") + folder +
                  QStringLiteral(" （サムネイル: 3個）\n作成できなかったもの: 1（先に表示したメッセージを参照）。")});
  EXPECT_EQ(completions.folders, QStringList{folder}) << "one folder written: that folder";
}

TEST_F(WindowTest, CancelStopsAfterTheCurrentPictureAndKeepsTheOlderCache) {
  SetMLType(kMLEnglish);
  // Not a valid cache on purpose: any rewrite of the file would change these bytes.
  WriteBytes(folder + QStringLiteral("_tsthumb.dat"), "older cache");
  const QString other = root.path() + QStringLiteral("/other/");
  // The second folder holds a picture, so a cache would be made for it if the cancel ended only
  // the first folder.
  Save(Solid(30, 30, Qt::red), other + QStringLiteral("x.png"));
  auto w = Start();
  EXPECT_FALSE(w->CancelBtn->isEnabled()) << "nothing to cancel";
  Gate gate;
  HoldAt(*w, gate, 1);
  QList<int> started;
  // Copies HoldAt's hook before it is replaced. The new hook notes the entry first and then calls
  // the copy, so entry 1 is in the list although the run is held there.
  auto hold = w->progressHook;
  w->progressHook = [&](const ThumbProgress& p) {
    started << p.index;
    hold(p);
  };
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({folder, other});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kTimeoutMs));
  ASSERT_TRUE(w->CancelBtn->isEnabled());
  // The run is held at entry 1 during the click, so the cancel is sure to arrive while b.png is
  // under way.
  QTest::mouseClick(w->CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(w->CancelBtn->isEnabled()) << "one click is enough";
  gate.open();
  ASSERT_TRUE(Finished(done));
  EXPECT_EQ(started, (QList<int>{0, 1})) << "the picture under way was finished, no further one begun";
  EXPECT_EQ(w->DDLbl->text(), QStringLiteral("Canceled."));
  EXPECT_EQ(ReadBytes(folder + QStringLiteral("_tsthumb.dat")), QByteArray("older cache"));
  EXPECT_FALSE(QFile::exists(other + QStringLiteral("_tsthumb.dat"))) << "the drop's later folder is left";
  EXPECT_TRUE(completions.texts.isEmpty());
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_FALSE(w->CancelBtn->isEnabled());
  EXPECT_TRUE(w->acceptDrops());
}

TEST_F(WindowTest, FoldersOnTheCommandLineAreTakenAsADropOnceStarted) {
  SetMLType(kMLEnglish);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(root.path()));
  const QString file = folder + QStringLiteral("a.png");
  // Not made with Start(), which shows the window before returning it: the current folder has to
  // be restored and the spy attached between construction and show().
  auto w = std::make_unique<TMain>(dataDir, &messenger, QStringList{QStringLiteral("pics"), file});
  // Restored before the window is shown, so "pics" is found only if the constructor has already
  // resolved it against the folder current at that time.
  QDir::setCurrent(before);
  QSignalSpy finished(w.get(), &TMain::runFinished);
  w->show();
  ASSERT_TRUE(Finished(finished));
  EXPECT_TRUE(w->startup()->done());
  EXPECT_EQ(ReadCacheFile(folder + QStringLiteral("_tsthumb.dat")).count, 3u);
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("Please drag and drop folder.\n") + file});
  EXPECT_EQ(completions.folders, QStringList{folder});
}

TEST(CommonFolder, IsTheNearestFolderHoldingThemAll) {
  struct Case {
    QStringList folders;
    QString common;
  };
  // Whole folder names count, not shared letters: "/a/bc/" and "/a/b/" have "/a/b" in common as
  // text, but their common folder is "/a/". A folder that contains the other is itself the answer,
  // as with "/a/b/c/" and "/a/b/".
  const Case cases[] = {
      {{"/a/b/"}, "/a/b/"},         {{"/a/b/", "/a/c/"}, "/a/"}, {{"/a/b/c/", "/a/b/"}, "/a/b/"},
      {{"/a/bc/", "/a/b/"}, "/a/"}, {{"/x/", "/y/z/"}, "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommonFolder(c.folders), c.common) << c.folders.join(' ').toStdString();
}

TEST_F(WindowTest, AFolderWithoutPicturesIsReported) {
  SetMLType(kMLJapanese);
  const QString empty = root.path() + QStringLiteral("/empty/");
  QDir().mkpath(empty);
  auto w = Start();
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({empty});
  // runFinished also comes when no cache was written, so this wait ends for a failed folder too.
  ASSERT_TRUE(Finished(done));
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("フォルダの中に画像ファイルがありません。\n") + empty});
  EXPECT_FALSE(QFile::exists(empty + QStringLiteral("_tsthumb.dat")));
}

TEST_F(WindowTest, ClosingDuringARunAsksAndNoKeepsItGoing) {
  SetMLType(kMLEnglish);
  auto w = Start();
  Gate gate;
  HoldAt(*w, gate, 1);
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({folder});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kTimeoutMs));
  // The answer has to be in place before close(), which asks its question before it returns; false
  // stands for No.
  messenger.answers = {false};
  w->close();
  EXPECT_EQ(messenger.asked.size(), 1);
  EXPECT_TRUE(w->isVisible());
  gate.open();
  ASSERT_TRUE(Finished(done));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(ReadCacheFile(folder + QStringLiteral("_tsthumb.dat")).count, 3u);
}

TEST_F(WindowTest, ClosingDuringARunAndAnsweringYesStopsWithoutAHalfWrittenCache) {
  SetMLType(kMLEnglish);
  WriteBytes(folder + QStringLiteral("_tsthumb.dat"), "older cache");
  auto w = Start();
  Gate gate;
  HoldAt(*w, gate, 1);
  QSignalSpy done(w.get(), &TMain::runFinished);
  w->FilesDropped({folder});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kTimeoutMs));
  messenger.answers = {true};
  w->close();
  EXPECT_EQ(messenger.asked.size(), 1);
  EXPECT_TRUE(w->isVisible()) << "open until the run has stopped";
  // The gate is still shut, so the run cannot have stopped yet and this second close meets a
  // window already waiting to close.
  w->close();
  EXPECT_EQ(messenger.asked.size(), 1) << "a second close does not ask again";
  gate.open();
  ASSERT_TRUE(Finished(done));
  // Waited for separately, since the window need not be hidden yet when runFinished is seen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, kTimeoutMs)) << "closes once the run has stopped";
  EXPECT_EQ(ReadBytes(folder + QStringLiteral("_tsthumb.dat")), QByteArray("older cache"));
  // Hidden files are listed as well, so a leftover temporary file with a hidden name would also
  // show up.
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  files.sort();
  EXPECT_EQ(files, (QStringList{"_tsthumb.dat", "a.png", "b.png", "c.png"})) << "no temporary file left";
}

TEST_F(WindowTest, DestroyingTheWindowDuringARunEndsItWithoutWaitingForItsMessage) {
  SetMLType(kMLEnglish);
  const QString file = folder + QStringLiteral("a.png");
  auto w = Start();
  w->FilesDropped({file, folder});
  // No event may be processed between the drop and the reset below: a qWaitFor here could show the
  // message and let the worker go on to the folder.
  ASSERT_TRUE(w->running());
  // The worker now waits for its message about the file to be shown, which
  // the window thread never gets to: the destructor releases it and the run
  // stops before the folder.
  w.reset();
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("_tsthumb.dat")));
}
