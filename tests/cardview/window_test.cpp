// SPDX-License-Identifier: MIT
// The cardview window on the offscreen platform: a card read on the worker
// with the tree, the problems and their mending programs as the user sees
// them, a package's pictures at 1:1 and 2:1, a video's thumbnail with Play,
// Cancel during the reading, and the Japanese texts.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "cardview/cardfixture.h"
#include "common/apppaths.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "support/gate.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

namespace {
// The tests drive a real TMain by clicks and selections and read the results back from its
// widgets. Open shows the window and returns after the first cardRead signal, so damage to the
// card must be done before it is called. It also replaces the launcher with one that notes program
// and arguments in launched, so no other tool is started. The Cancel test builds its own window,
// because its progress hook must be in place before the reading. Waits are bounded by kTimeoutMs.
constexpr int kTimeoutMs = 30000;

// One call of the launcher, with the program's folder cut off, so the tests can compare bare
// names.
struct Launched {
  QString program;
  QStringList arguments;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMLState();
    // The settings go to the fixture's temporary folder, so a test neither reads nor changes the
    // user's own.
    SetSettingsPath(f.dir.filePath(QStringLiteral("cardview.ini")));
    ASSERT_TRUE(f.built);
  }
  void TearDown() override {
    SetSettingsPath(QString());
    ResetMLState();
  }

  // A shown window on the fixture's card, its first reading done.
  std::unique_ptr<TMain> Open(int language = kMLEnglish) {
    // Set before the window is built, so that its buttons get their texts in this language.
    SetMLType(language);
    auto w = std::make_unique<TMain>(&messenger, QStringList{f.card}, f.checksums);
    // The lambda writes to this test object, so the window must not outlive it; each test keeps
    // its window in a local variable.
    w->launcher = [this](const QString& program, const QStringList& arguments) {
      launched.append({QFileInfo(program).fileName(), arguments});
      return true;
    };
    // The spy is connected before show(), so a quick reading can't finish unnoticed.
    QSignalSpy read(w.get(), &TMain::cardRead);
    w->show();
    // EXPECT, because the ASSERT macros can't be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read.count() > 0; }, kTimeoutMs));
    return w;
  }
  // Matches the start of the label, which may carry more text after the name. Gives nullptr when
  // nothing matches, or else the first hit.
  QTreeWidgetItem* FileItem(TMain& w, const QString& name) {
    const auto items = w.CardTree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
  }

  CardFixture f;
  RecordingMessenger messenger;
  QList<Launched> launched;
};

TEST_F(WindowTest, AGoodCardShowsItsFilesAndNoProblem) {
  auto w = Open();
  EXPECT_TRUE(w->CardLbl->text().endsWith(QStringLiteral("nothing will go wrong.")))
      << w->CardLbl->text().toStdString();
  EXPECT_EQ(w->ProblemLst->topLevelItemCount(), 0);
  EXPECT_FALSE(w->MendBtn->isEnabled());
  for (const char* name : {"holiday.ipk", "_tsthumb.dat", "bgpack.dat", "clip.dpg", "tessaro2.nds", "messages.437"})
    EXPECT_NE(FileItem(*w, QString::fromLatin1(name)), nullptr) << name;
  EXPECT_EQ(w->CardTree->topLevelItem(0)->text(0),
            f.card + QStringLiteral("  (shell Ver2.10 for child Orlo, no backup)"));
  EXPECT_TRUE(messenger.errors.isEmpty());
}

TEST_F(WindowTest, AProblemNamesItsMendAndTheActionOpensTheProgramOnTheFolder) {
  // Removed after the fixture made the cache, so the cache keeps an entry without a picture, which
  // is the one problem expected.
  QFile::remove(f.pictures + QStringLiteral("/photo2.png"));
  auto w = Open();
  ASSERT_EQ(w->ProblemLst->topLevelItemCount(), 1);
  QTreeWidgetItem* problem = w->ProblemLst->topLevelItem(0);
  EXPECT_EQ(problem->text(0), QStringLiteral("pictures/holiday/_tsthumb.dat"));
  EXPECT_TRUE(problem->text(2).startsWith(QStringLiteral("thumbsmith: "))) << problem->text(2).toStdString();
  EXPECT_TRUE(w->CardLbl->text().endsWith(QStringLiteral("1 problems.")));
  w->ProblemLst->setCurrentItem(problem);
  ASSERT_TRUE(w->MendBtn->isEnabled());
  QTest::mouseClick(w->MendBtn, Qt::LeftButton);
  ASSERT_EQ(launched.size(), 1);
  EXPECT_EQ(launched[0].program, QStringLiteral("thumbsmith"));
  // The program gets the picture folder, not the cache file that the problem names.
  EXPECT_EQ(launched[0].arguments, QStringList{f.pictures});
}

TEST_F(WindowTest, APackageShowsItsHeaderAndPicturesAtOneAndTwoToOne) {
  auto w = Open();
  // Selecting the item is enough to fill the fact table and the picture grid; no click is needed.
  w->CardTree->setCurrentItem(FileItem(*w, QStringLiteral("holiday.ipk")));
  EXPECT_GT(w->FactTbl->rowCount(), 3);
  EXPECT_EQ(w->FactTbl->item(0, 1)->text(), QStringLiteral("package"));
  EXPECT_EQ(w->ViewStack->currentWidget(), w->PictureGrid);
  // Three pictures and the cover.
  ASSERT_EQ(w->PictureGrid->count(), 4);
  EXPECT_FALSE(w->PictureGrid->item(0)->icon().isNull());
  QListWidgetItem* first = w->PictureGrid->item(0);
  // List items aren't widgets, so the click goes to the viewport at the item's place. One click
  // must open the picture view.
  QTest::mouseClick(w->PictureGrid->viewport(), Qt::LeftButton, {}, w->PictureGrid->visualItemRect(first).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->lastPictureView() != nullptr; }, kTimeoutMs));
  TPictureView* view = w->lastPictureView();
  // The first picture is the fixture's photo0.png, 320 x 240. At 2:1 both sides double, to 640 x
  // 480.
  EXPECT_EQ(view->PictureImg->pixmap().size(), QSize(320, 240));
  QTest::mouseClick(view->ZoomBtn, Qt::LeftButton);
  EXPECT_EQ(view->PictureImg->pixmap().size(), QSize(640, 480));
  // The button names the size it would switch to, not the one shown.
  EXPECT_EQ(view->ZoomBtn->text(), QStringLiteral("Show at 1:1"));
}

TEST_F(WindowTest, AVideoShowsItsThumbnailAndPlayStartsClipview) {
  auto w = Open();
  w->CardTree->setCurrentItem(FileItem(*w, QStringLiteral("clip.dpg")));
  ASSERT_FALSE(w->VideoImg->pixmap().isNull());
  EXPECT_EQ(w->VideoImg->pixmap().size(), QSize(256, 192));
  QTest::mouseClick(w->PlayBtn, Qt::LeftButton);
  ASSERT_EQ(launched.size(), 1);
  EXPECT_EQ(launched[0].program, QStringLiteral("clipview"));
  // Play passes the file's full path on the card, where the tree shows only its name.
  EXPECT_EQ(launched[0].arguments, QStringList{f.card + QStringLiteral("/video/clip.dpg")});
}

TEST_F(WindowTest, CancelStopsTheReadingAndShowsWhatWasRead) {
  SetMLType(kMLEnglish);
  // Declared before the window and so destroyed after it, because the window's hook refers to the
  // gate.
  Gate gate;
  TMain w(&messenger, {f.card}, f.checksums);
  // Index 1 is the second file, shown as "Reading 2/". Holding the reading there leaves one file
  // behind it and the rest still to come.
  w.progressHook = [&gate](const CardProgress& p) {
    if (p.index == 1) gate.pass();
  };
  QSignalSpy read(&w, &TMain::cardRead);
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kTimeoutMs));
  EXPECT_TRUE(w.CancelBtn->isEnabled());
  // The label changes only when the event loop handles the progress, so the check is repeated
  // until it does.
  QTRY_VERIFY_WITH_TIMEOUT(w.CardLbl->text().startsWith(QStringLiteral("Reading 2/")), kTimeoutMs);
  // The click comes while the reading is held at the gate. If the gate were opened first, the
  // reading could finish before Cancel took effect.
  QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
  gate.open();
  // A cancelled reading must also end with cardRead, or a caller waiting for it would hang.
  ASSERT_TRUE(QTest::qWaitFor([&] { return read.count() > 0; }, kTimeoutMs));
  EXPECT_TRUE(w.report().cancelled);
  EXPECT_TRUE(w.CardLbl->text().contains(QStringLiteral("reading stopped"))) << w.CardLbl->text().toStdString();
  EXPECT_FALSE(w.CancelBtn->isEnabled());
  EXPECT_TRUE(w.RecheckBtn->isEnabled());
}

TEST_F(WindowTest, JapaneseTexts) {
  QFile::remove(f.pictures + QStringLiteral("/photo2.png"));
  auto w = Open(kMLJapanese);
  EXPECT_EQ(w->MendBtn->text(), QStringLiteral("修正する..."));
  EXPECT_EQ(w->CancelBtn->text(), QStringLiteral("キャンセル"));
  EXPECT_TRUE(w->CardLbl->text().endsWith(QStringLiteral("問題が 1 件あります。")));
  ASSERT_EQ(w->ProblemLst->topLevelItemCount(), 1);
  EXPECT_TRUE(w->ProblemLst->topLevelItem(0)->text(1).startsWith(QStringLiteral("ファイルブラウザ")));
  // A package's facts by their names and words in Japanese, not the report's stable ones.
  w->CardTree->setCurrentItem(FileItem(*w, QStringLiteral("holiday.ipk")));
  // Each row becomes "name=value", so a fact is found whatever its place in the table.
  QStringList shown;
  for (int r = 0; r < w->FactTbl->rowCount(); ++r)
    shown << w->FactTbl->item(r, 0)->text() + u'=' + w->FactTbl->item(r, 1)->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("画像数=3"))) << shown.join(u' ').toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("カバー画像=あり"))) << shown.join(u' ').toStdString();
}

}  // namespace
