// SPDX-License-Identifier: MIT
// The driverstamp main window on the offscreen platform: start-up, the
// driver list, Create on its worker thread, and the language dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "common/apppaths.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "../support/completionrecorder.h"
#include "fixtures.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

using namespace fixtures;

namespace {
// Runs the event loop until the condition holds or 10 s have passed, and returns whether it held.
// Timers and signals queued from the worker are delivered meanwhile; a plain sleep would block
// them.
bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

// Records the messages and lets a test act while a failure's is open (the run's
// worker waits for it meanwhile).
class ActingMessenger : public RecordingMessenger {
 public:
  // Records first, so the text is already in `shown` when the hook runs. The hook is optional:
  // calling an empty std::function would throw.
  void error(const QString& text) override {
    RecordingMessenger::error(text);
    if (onError) onError();
  }
  // Tests set this to lambdas that capture their locals by reference, so it has to be cleared
  // before those locals go out of scope.
  std::function<void()> onError;
};

// Gives each test its own folder tree: two source images in the root and, two levels down, the
// tool's folder with one driver in DLDI. The language and the settings path are process-wide, so
// they are set up and put back around every test.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMLState();
    SetSettingsPath(root.filePath(QStringLiteral("driverstamp.ini")));
    // The depth matters: the tool looks for its images at appDir + "../../", which is the root
    // here. The trailing slash lets the tests append file names directly.
    appDir = root.filePath(QStringLiteral("a/tool/"));
    WriteFile(root.filePath(QStringLiteral("tessaro2.nds")), MakeImage({}));
    WriteFile(root.filePath(QStringLiteral("tessaro2_DirectBoot.nds")), MakeImage({}));
    DriverSpec spec;
    // With the file name drv this gives the list entry "DRV Card" and the output suffix
    // "_DRV_Card" that the tests expect.
    spec.name = "Card";
    // WriteFile creates the missing folders, so this call also brings appDir itself into being.
    WriteFile(appDir + QStringLiteral("DLDI/drv.dldi"), MakeDriver(spec));
    WriteFile(appDir + QStringLiteral("DLDI/drv.ini"), "[DLDI]\r\nFileExt=.nds\r\nBootStrap=None\r\n");
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the settings path no longer points into the
    // temporary folder when that is deleted.
    SetSettingsPath(QString());
    ResetMLState();
  }
  // Call after show(). It returns a bool so that the test's own ASSERT_TRUE can end the test; an
  // assertion in here would only leave the helper.
  bool started(TMain& w) {
    return WaitFor([&] { return w.startup()->done(); });
  }

  QTemporaryDir root;
  QString appDir;
  // As a fixture member it outlives the TMain that each test body creates and hands a pointer to
  // it.
  ActingMessenger messenger;
};
}  // namespace

TEST_F(MainWindowTest, StartsWithTheDriverListAndCreateWritesTheImagesThenCloses) {
  // With the language chosen beforehand, start-up finishes with no dialog to answer.
  SetMLType(kMLEnglish);
  WriteFile(appDir + QStringLiteral("driverstamp.log"), "left from the last run\r\n");
  TMain w(appDir, &messenger);
  EXPECT_EQ(w.objectName(), QStringLiteral("Main"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("driverstamp tool for Tessaro2"));
  // Checked before show(): the constructor alone has to remove the old log.
  EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("driverstamp.log"))) << "the log is emptied at start";
  w.show();
  ASSERT_TRUE(started(w));

  ASSERT_EQ(w.NDSROMLst->count(), 1);
  EXPECT_EQ(w.NDSROMLst->item(0)->text(), QStringLiteral("DRV Card"));
  EXPECT_FALSE(w.NDSROMLst->isEnabled());
  // The cast drops the fraction: a font height of 15 gives 22.5, so 22.
  EXPECT_EQ(w.lineHeight(), int(w.NDSROMLst->fontMetrics().height() * 1.5));
  EXPECT_EQ(w.NDSROMLst->item(0)->sizeHint().height(), w.lineHeight());
  EXPECT_EQ(w.Title1Lbl->text(), QStringLiteral("For the adaptor that doesn't start in default."));
  EXPECT_EQ(w.Title3Lbl->text(), QStringLiteral("This tool is unnecessary if there is no problem."));
  EXPECT_EQ(w.SetupBtn->text(), QStringLiteral("Create"));
  EXPECT_EQ(w.CancelBtn->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(w.CancelBtn->toolTip(), QStringLiteral("Close the window without writing anything."));
  EXPECT_TRUE(w.NDSROMLst->toolTip().startsWith(QStringLiteral("The drivers found in the DLDI folder")));
  EXPECT_TRUE(w.SetupBtn->toolTip().startsWith(QStringLiteral("Write tessaro2 and tessaro2_DirectBoot")));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("driverstamp tool for Tessaro2"));
  EXPECT_TRUE(messenger.shown.isEmpty());

  // The spy and the recorder must both exist before the click, or they could miss what the run
  // emits and shows.
  QSignalSpy finished(&w, &TMain::createFinished);
  CompletionRecorder completions;
  completions.pressOpenFolder = true;
  QTest::mouseClick(w.SetupBtn, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  EXPECT_TRUE(finished.first().first().toBool());
  EXPECT_TRUE(messenger.shown.isEmpty());
  // Two source images times one driver makes 2 files. chopped(1) takes off the slash at the end of
  // appDir, as the box shows the folder without it.
  EXPECT_EQ(completions.texts, QStringList{QStringLiteral("DLDI path complited.\nPatched files written: 2\nFolder: ") +
                                           appDir.chopped(1)});
  EXPECT_EQ(completions.opened, QList<QUrl>{QUrl::fromLocalFile(appDir)});
  EXPECT_EQ(completions.icons, QList<QMessageBox::Icon>{QMessageBox::Information});
  EXPECT_FALSE(w.NoDriverLbl->isVisible());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("DLDI path complited.")) << "the last log line is the caption";
  EXPECT_FALSE(w.isVisible()) << "the window closes after Create";
  // Compared byte for byte, so the order of the images, the \r\n line ends and the UTF-8 paths all
  // count.
  EXPECT_EQ(ReadFile(appDir + QStringLiteral("driverstamp.log")),
            QByteArray("Create ROM image and copy to \"") +
                (appDir + QStringLiteral("tessaro2_DRV_Card.nds")).toUtf8() + "\"\r\nCreate ROM image and copy to \"" +
                (appDir + QStringLiteral("tessaro2_DirectBoot_DRV_Card.nds")).toUtf8() +
                "\"\r\nDLDI path complited.\r\n");
  EXPECT_TRUE(QFile::exists(appDir + QStringLiteral("tessaro2_DirectBoot_DRV_Card.nds")));
}

// A run that reported problems names them in its box, under the warning
// icon; a run that went well keeps the information icon (above).
TEST_F(MainWindowTest, TheCompletionNamesTheProblemsUnderTheWarningIcon) {
  SetMLType(kMLEnglish);
  // Only one of the two sources goes, so exactly one problem is expected in the box.
  ASSERT_TRUE(QFile::remove(root.filePath(QStringLiteral("tessaro2.nds"))));
  TMain w(appDir, &messenger);
  w.show();
  ASSERT_TRUE(started(w));
  EXPECT_FALSE(w.NoDriverLbl->isVisible());
  QSignalSpy finished(&w, &TMain::createFinished);
  CompletionRecorder completions;
  QTest::mouseClick(w.SetupBtn, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  ASSERT_EQ(completions.texts.size(), 1);
  EXPECT_TRUE(completions.texts[0].endsWith(
      "\nProblems reported (see driverstamp.log): 1\n  Not found source file. \"" + appDir + "../../tessaro2.nds\""))
      << completions.texts[0].toStdString();
  EXPECT_EQ(completions.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
}

// With no driver folder the empty list says where drivers are looked for,
// and so does the box after Create, which has written nothing.
TEST_F(MainWindowTest, WithoutDriversTheWindowSaysWhereTheyAreLookedFor) {
  SetMLType(kMLEnglish);
  ASSERT_TRUE(QDir(appDir + QStringLiteral("DLDI")).removeRecursively());
  TMain w(appDir, &messenger);
  w.show();
  ASSERT_TRUE(started(w));
  EXPECT_EQ(w.NDSROMLst->count(), 0);
  const QString hint =
      "No DLDI driver was found in " + appDir + "DLDI: put each driver's NAME.dldi and NAME.ini there.";
  // isVisible() is true only when the parents are shown too, so this needs the show() above.
  EXPECT_TRUE(w.NoDriverLbl->isVisible());
  EXPECT_EQ(w.NoDriverLbl->text(), hint);
  QSignalSpy finished(&w, &TMain::createFinished);
  CompletionRecorder completions;
  QTest::mouseClick(w.SetupBtn, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  ASSERT_EQ(completions.texts.size(), 1);
  EXPECT_TRUE(completions.texts[0].startsWith("DLDI path complited.\nPatched files written: 0\n"));
  EXPECT_TRUE(completions.texts[0].endsWith("\n" + hint)) << completions.texts[0].toStdString();
  EXPECT_EQ(completions.icons, QList<QMessageBox::Icon>{QMessageBox::Warning});
}

TEST_F(MainWindowTest, JapaneseCaptions) {
  SetMLType(kMLJapanese);
  TMain w(appDir, &messenger);
  w.show();
  ASSERT_TRUE(started(w));
  EXPECT_EQ(w.SetupBtn->text(), QStringLiteral("作成"));
  EXPECT_EQ(w.CancelBtn->text(), QStringLiteral("キャンセル"));
  EXPECT_EQ(w.CancelBtn->toolTip(), QStringLiteral("何も作成せずにウィンドウを閉じます。"));
  EXPECT_TRUE(w.NDSROMLst->toolTip().startsWith(QStringLiteral("DLDIフォルダで見つかったドライバ")));
  EXPECT_EQ(w.Title2Lbl->text(), QStringLiteral("DLDIパッチ済みNDSファイルを作成します。"));
}

TEST_F(MainWindowTest, TheSmallLanguageDialogAsksEveryTimeAndStoresNothing) {
  TMain w(appDir, &messenger);
  TSelML* dialog = w.startup()->SelML();
  // The dialog has no box for saving the choice, which fits the check below that no settings file
  // appears.
  EXPECT_EQ(dialog->SaveChk, nullptr);
  EXPECT_TRUE(dialog->ENRadioBtn->isChecked());
  QTimer answer;
  // Polls every 10 ms, since the dialog opens at some point during start-up; ticks while it is
  // hidden do nothing. English is preselected, so the button alone picks it.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (dialog->isVisible()) dialog->BitBtn1->click();
  });
  answer.start(10);
  w.show();
  ASSERT_TRUE(started(w));
  EXPECT_EQ(GetMLType(), kMLEnglish);
  EXPECT_EQ(w.SetupBtn->text(), QStringLiteral("Create"));
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("driverstamp.ini"))));
}

TEST_F(MainWindowTest, CancelClosesWithoutWriting) {
  SetMLType(kMLEnglish);
  TMain w(appDir, &messenger);
  w.show();
  ASSERT_TRUE(started(w));
  QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("tessaro2_DRV_Card.nds")));
}

TEST_F(MainWindowTest, KeepsItsSizeThroughTheLanguageChoice) {
  // Index 0 holds the English size and 1 the Japanese one, compared after both rounds.
  QSize sizes[2];
  for (const int language : {kMLEnglish, kMLJapanese}) {
    // Forgets the language chosen in the previous round; otherwise the second window would start
    // with it already set.
    ResetMLState();
    TMain w(appDir, &messenger);
    TSelML* dialog = w.startup()->SelML();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!dialog->isVisible()) return;
      (language == kMLEnglish ? dialog->ENRadioBtn : dialog->JPRadioBtn)->setChecked(true);
      dialog->BitBtn1->click();
    });
    answer.start(10);
    w.show();
    // Taken before the wait for start-up, to show that the new captions don't resize the window.
    const QSize before = w.size();
    ASSERT_TRUE(started(w));
    EXPECT_EQ(GetMLType(), language);
    QApplication::processEvents();  // let the layout take in the new captions
    EXPECT_EQ(w.size(), before) << language;
    // Every caption shows whole.
    for (const QLabel* label : {w.Title1Lbl, w.Title2Lbl, w.Title3Lbl})
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
    sizes[language == kMLEnglish ? 0 : 1] = w.size();
  }
  EXPECT_EQ(sizes[0], sizes[1]);
}

TEST_F(MainWindowTest, EscapeIsCancel) {
  SetMLType(kMLEnglish);
  TMain w(appDir, &messenger);
  w.show();
  ASSERT_TRUE(started(w));
  // The key goes to the window itself, not to the Cancel button.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("tessaro2_DRV_Card.nds")));
}

TEST_F(MainWindowTest, AFileErrorEndsTheRunAndACloseDuringItClosesTheWindowAfterwards) {
  // An M3 driver without its start block: the run stops with a message.
  WriteFile(appDir + QStringLiteral("DLDI/drv.ini"), "[DLDI]\r\nFileExt=.nds\r\nBootStrap=M3\r\n");
  // The same failure twice: first the window is left alone, then it is closed while the message is
  // open.
  for (const bool closeDuringRun : {false, true}) {
    SCOPED_TRACE(closeDuringRun);
    SetMLType(kMLEnglish);
    // The messenger is shared by both rounds, so the first round's message would otherwise still
    // be in the list.
    messenger.shown.clear();
    TMain w(appDir, &messenger);
    w.show();
    ASSERT_TRUE(started(w));
    bool runningDuringMessage = false, visibleAfterClose = false;
    // Runs inside error(), while the run is still waiting. The results are kept in locals and
    // checked after the run has ended.
    messenger.onError = [&] {
      runningDuringMessage = w.running();
      if (!closeDuringRun) return;
      w.close();
      visibleAfterClose = w.isVisible();
    };
    QSignalSpy finished(&w, &TMain::createFinished);
    QTest::mouseClick(w.SetupBtn, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
    // The hook refers to this round's window and flags, which are gone once the round ends.
    messenger.onError = nullptr;
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(messenger.shown, QStringList{appDir + QStringLiteral("DLDI/M3_BootStrap.bin\r\nNot found file.")});
    EXPECT_TRUE(runningDuringMessage);
    EXPECT_FALSE(w.running());
    if (closeDuringRun) {
      EXPECT_TRUE(visibleAfterClose) << "the close waits for the run";
      // Waits rather than checks at once, as the window may close only after createFinished has
      // been delivered.
      EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); })) << "then the window closes";
    } else {
      EXPECT_TRUE(w.isVisible()) << "the window stays for another try";
      EXPECT_TRUE(w.SetupBtn->isEnabled());
      EXPECT_TRUE(w.CancelBtn->isEnabled());
    }
    EXPECT_FALSE(QFile::exists(appDir + QStringLiteral("tessaro2_DRV_Card.nds")));
  }
}

// Widgets need a QApplication, so it is created before any test runs and outlives them all. Qt
// takes its own arguments out of argv first, then GoogleTest does the same.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
