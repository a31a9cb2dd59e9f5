// SPDX-License-Identifier: MIT
// The checker's window on the offscreen platform: layout, texts, the boxes of
// a check, Reload after an edit, an unreadable file and a cancelled dialog.
#include "ui/window_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "edition.h"

namespace {

// Truncate makes a second call replace the content, which the Reload tests rely on. The file is
// closed on return, before the window reads it. A failed ASSERT leaves only this function, and the
// test goes on.
void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
}

// Looks through the window's descendants by object name and type. The result is null when the name
// is absent or belongs to another type; most callers use it unchecked, so renaming a control in
// the form crashes these tests instead of failing them.
template <typename T>
T* Find(const QWidget& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

QString Text(const QWidget& window, const char* name) { return Find<QPlainTextEdit>(window, name)->toPlainText(); }

// Waits for the check that FormCreate or Reload started to end.
bool Checked(const TMain& window) {
  // qWaitFor runs the event loop between looks at checking(), so events queued for the window are
  // handled while the test waits. It gives up after 30 seconds and returns false, hence the
  // ASSERT_TRUE around most calls.
  return QTest::qWaitFor([&] { return !window.checking(); }, 30000);
}

// The windows are locals of the test bodies and hold a pointer to messenger. As a fixture member
// it outlives them.
class MainWinTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString path = dir.filePath("messages.eng");
  RecordingMessenger messenger;
};

// The form's grid, kept by layouts: three boxes over two, each under its
// label, Reload under the third column, title and path at the bottom. Nothing
// is cut off or overlaps, with the form's font and with a larger one; the
// window cannot be resized by hand.
TEST_F(MainWinTest, ControlsFollowTheFormsGridWithoutClipping) {
  WriteFile(path, "Author=A\r\n");
  for (const int pixels : {12, 24}) {
    SCOPED_TRACE(pixels);
    TMain window(DescribeEdition(Edition::Partner), &messenger);
    // The font is set before FormCreate, so the size the form settles on is already that of the
    // larger letters.
    QFont font = window.font();
    font.setPixelSize(pixels);
    window.setFont(font);
    ASSERT_TRUE(window.FormCreate({path}));
    // Applies a pending layout now. Otherwise the geometry read below could still be the one from
    // before the font change.
    window.layout()->activate();
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // The exact width is pinned for the small font only; with the larger one the labels may need
    // more room. Three boxes of at least 337 leave at most 29 of the 1040 pixels for gaps and
    // margins.
    if (pixels == 12) {
      EXPECT_EQ(window.width(), 1040);
    }

    // geometry() is relative to the parent widget, so these rectangles compare with each other and
    // with window.rect() only while the controls are direct children of the window. A missing
    // control gives an empty rectangle and a failure under its name.
    auto rect = [&](const char* name) {
      auto* control = Find<QWidget>(window, name);
      EXPECT_NE(control, nullptr) << name;
      return control ? control->geometry() : QRect();
    };
    const char* const labels[] = {"SourceLbl", "MissingLbl", "DuplicateLbl", "ConformLbl",
                                  "IgnoreLbl", "VersionLbl", "FilenameLbl"};
    const char* const memos[] = {"SourceMemo", "MissingMemo", "DuplicateMemo", "ConformMemo", "IgnoreMemo"};
    for (const char* name : labels) {
      auto* label = Find<QLabel>(window, name);
      // A label smaller than its size hint would cut its text.
      EXPECT_GE(label->width(), label->sizeHint().width()) << name;
      EXPECT_GE(label->height(), label->sizeHint().height()) << name;
    }
    for (const char* name : memos) {
      EXPECT_GE(rect(name).width(), 337) << name;
      EXPECT_GE(rect(name).height(), 201) << name;
    }
    auto* reload = Find<QPushButton>(window, "ReloadBtn");
    EXPECT_GE(reload->width(), std::max(75, reload->sizeHint().width()));
    EXPECT_GE(reload->height(), 25);

    // Every control inside the window, no two overlapping.
    QList<QRect> all;
    for (const char* name : labels) all << rect(name);
    for (const char* name : memos) all << rect(name);
    all << reload->geometry();
    // The index printed on failure names the control: 0 to 6 are the labels, 7 to 11 the boxes, 12
    // is Reload, in the order of the arrays above. Each pair is compared once.
    for (qsizetype i = 0; i < all.size(); ++i) {
      EXPECT_TRUE(window.rect().contains(all[i])) << i;
      for (qsizetype j = i + 1; j < all.size(); ++j) EXPECT_FALSE(all[i].intersects(all[j])) << i << " " << j;
    }

    // Each label just above its box; the columns and rows line up.
    const char* const pairs[][2] = {{"SourceLbl", "SourceMemo"},
                                    {"MissingLbl", "MissingMemo"},
                                    {"DuplicateLbl", "DuplicateMemo"},
                                    {"ConformLbl", "ConformMemo"},
                                    {"IgnoreLbl", "IgnoreMemo"}};
    for (const auto& pair : pairs) {
      EXPECT_EQ(rect(pair[0]).left(), rect(pair[1]).left()) << pair[0];
      EXPECT_LT(rect(pair[0]).bottom(), rect(pair[1]).top()) << pair[0];
      // QRect::bottom() is the last row inside the rectangle, so a difference of 8 means seven
      // free rows: a label ending at row 20 allows its box to start at row 28 at the latest.
      EXPECT_LE(rect(pair[1]).top() - rect(pair[0]).bottom(), 8) << pair[0];
    }
    EXPECT_EQ(rect("SourceMemo").top(), rect("DuplicateMemo").top());
    EXPECT_LT(rect("SourceMemo").right(), rect("MissingMemo").left());
    EXPECT_LT(rect("MissingMemo").right(), rect("DuplicateMemo").left());
    EXPECT_EQ(rect("ConformMemo").left(), rect("SourceMemo").left());
    EXPECT_EQ(rect("IgnoreMemo").left(), rect("MissingMemo").left());
    EXPECT_LT(rect("SourceMemo").bottom(), rect("ConformLbl").top());
    // Reload takes the place a sixth box would have: the column of the third box and the row of
    // the lower two.
    EXPECT_EQ(reload->geometry().topLeft(), QPoint(rect("DuplicateMemo").left(), rect("ConformMemo").top()));
    EXPECT_LT(rect("ConformMemo").bottom(), rect("VersionLbl").top());
    EXPECT_LT(rect("VersionLbl").bottom(), rect("FilenameLbl").top() + 1);
    // Lets the check end before the window is destroyed at the end of this round.
    EXPECT_TRUE(Checked(window));
  }

  // FormCreate is not called on this window, so the scroll bars, the font and the dialog texts
  // must come from the constructor.
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  const auto* memo = Find<QPlainTextEdit>(window, "IgnoreMemo");
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const QFontMetrics metrics(memo->font());  // key names line up: narrow and wide letters alike
  EXPECT_EQ(metrics.horizontalAdvance(u'i'), metrics.horizontalAdvance(u'W'));
  EXPECT_EQ(memo->font().pixelSize(), 13);

  auto* dialog = Find<QFileDialog>(window, "OpenDlg");
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Select tessaro language file. / 言語ファイルを指定して下さい。"));
  EXPECT_EQ(dialog->nameFilters(), QStringList{"Language files (messages.*)"});
}

// The check runs on a worker: the window thread returns at once, with every
// box empty until the result comes.
TEST_F(MainWinTest, TheCheckRunsOffTheWindowThread) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  // The test has not run the event loop since FormCreate returned, so this is the state a user
  // meets first: a check under way, Reload disabled and no result yet.
  EXPECT_TRUE(window.checking());
  EXPECT_FALSE(Find<QPushButton>(window, "ReloadBtn")->isEnabled());
  EXPECT_EQ(Text(window, "ConformMemo"), "");
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Author=A");
  EXPECT_TRUE(Find<QPushButton>(window, "ReloadBtn")->isEnabled());
}

TEST_F(MainWinTest, StandardEditionHasNoReloadAndItsOwnKeys) {
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  EXPECT_EQ(Find<QPushButton>(window, "ReloadBtn"), nullptr);
  // Every one of the edition's keys is missing from a file of none of them.
  WriteFile(path, "Other=1\r\n");
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(Checked(window));
  // Counts the lines of the box. split gives one empty string for an empty box, so a count of 1
  // would not prove that a key is listed.
  EXPECT_EQ(Text(window, "MissingMemo").split(u'\n').size(), 464);
}

TEST_F(MainWinTest, FormCreateChecksTheFileOfTheArgument) {
  WriteFile(path, "Author=A\r\nTarget=T\r\nAuthor=B\r\nOther=1\r\n");
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(Checked(window));
  const QString title = QStringLiteral("Check for Tessaro Version 2.10");
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(Find<QLabel>(window, "VersionLbl")->text(), title);
  // The display name belongs to the whole process, not to the window, so the last form created
  // decides it for the tests that follow.
  EXPECT_EQ(QApplication::applicationDisplayName(), title);
  EXPECT_EQ(Find<QLabel>(window, "FilenameLbl")->text(), path);
  EXPECT_EQ(Find<QLabel>(window, "SourceLbl")->text(), QStringLiteral("Source lines / 原本"));
  EXPECT_EQ(Find<QLabel>(window, "ConformLbl")->text(), QStringLiteral("Conformed lines / 正しい行"));
  EXPECT_EQ(Find<QLabel>(window, "MissingLbl")->text(), QStringLiteral("Missing lines / 足りない行"));
  EXPECT_EQ(Find<QLabel>(window, "IgnoreLbl")->text(), QStringLiteral("Ignore lines / 無視された行"));
  EXPECT_EQ(Find<QLabel>(window, "DuplicateLbl")->text(), QStringLiteral("Duplicate lines / 重複している行"));

  EXPECT_EQ(Text(window, "SourceMemo"), "001: Author=A\n002: Target=T\n003: Author=B\n004: Other=1");
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Author=A\n002: Target=T");
  EXPECT_EQ(Text(window, "IgnoreMemo"), "004: Other=1");
  EXPECT_EQ(Text(window, "DuplicateMemo"), "1 and 3: Author=");
  // 464 standard keys less Author and Target. Those two head the reference list, so the missing
  // keys begin with the third.
  EXPECT_EQ(Text(window, "MissingMemo").split(u'\n').size(), 462);
  EXPECT_TRUE(Text(window, "MissingMemo").startsWith("TextFontFolderName=\nDateTimeFormat=\n"));
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(MainWinTest, ReloadRebuildsEveryBoxFromTheEditedFile) {
  WriteFile(path, "Author=A\r\nAuthor=B\r\nOther=1\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "DuplicateMemo"), "1 and 2: Author=");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Check for Tessaro Ver 2.10 for child Orlo"));

  // The new content turns each box over: Author goes from present to missing, Target from missing
  // to present, and the duplicate is gone. A box that were only added to would still show the old
  // lines.
  WriteFile(path, "Target=T\r\nOther=2\r\n");
  Find<QPushButton>(window, "ReloadBtn")->click();
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "SourceMemo"), "001: Target=T\n002: Other=2");
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Target=T");
  EXPECT_EQ(Text(window, "IgnoreMemo"), "002: Other=2");
  EXPECT_EQ(Text(window, "DuplicateMemo"), "");
  const QStringList missing = Text(window, "MissingMemo").split(u'\n');
  // 543 partner keys less Target. Author is listed first again, as in the reference order.
  EXPECT_EQ(missing.size(), 542);
  EXPECT_EQ(missing.first(), "Author=");
}

// Linux editors save LF line ends, which the shell does not take for line
// ends: the boxes show the file as the shell reads it, and a message says why.
TEST_F(MainWinTest, AFileWithoutCarriageReturnsIsExplained) {
  WriteFile(path, "Author=A\nTarget=T\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "SourceMemo"), "");
  EXPECT_EQ(Text(window, "MissingMemo").split(u'\n').size(), 543);
  // ASSERT stops the test here if there is no message, since errors[0] is read next.
  ASSERT_EQ(messenger.errors.size(), 1);
  EXPECT_TRUE(messenger.errors[0].startsWith("The file has no CR line ends")) << messenger.errors[0].toStdString();
  EXPECT_TRUE(messenger.errors[0].contains(QStringLiteral("CR LF の改行で保存してください。")));

  // Same keys, now with CR LF. The count of errors must stay at 1, because messenger keeps what
  // the first check reported.
  WriteFile(path, "Author=A\r\nTarget=T\r\n");
  Find<QPushButton>(window, "ReloadBtn")->click();
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "SourceMemo"), "001: Author=A\n002: Target=T");
  EXPECT_EQ(messenger.errors.size(), 1) << "the mended file gets no warning";
}

TEST_F(MainWinTest, UnreadableFileIsReportedAndShowsNoResult) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(Checked(window));
  // The first check has filled the boxes, so the empty texts below prove that a failed Reload
  // clears the old result and does not merely leave a new window blank.
  ASSERT_TRUE(QFile::remove(path));
  Find<QPushButton>(window, "ReloadBtn")->click();
  ASSERT_TRUE(Checked(window));
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains(path)) << messenger.shown[0].toStdString();
  for (const char* memo : {"SourceMemo", "ConformMemo", "MissingMemo", "IgnoreMemo", "DuplicateMemo"})
    EXPECT_EQ(Text(window, memo), "") << memo;
}

TEST_F(MainWinTest, CancelledOpenDialogEndsSilently) {
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  bool dialogShown = false;
  // Queued before FormCreate because that call does not return while the dialog is open; the timer
  // fires in the dialog's own event loop. The lambda refers to locals of the test, which live
  // until FormCreate is back.
  QTimer::singleShot(0, [&] {
    auto* dialog = Find<QFileDialog>(window, "OpenDlg");
    dialogShown = dialog->isVisible();
    dialog->reject();
  });
  // Two arguments are no file argument: the dialog is asked.
  EXPECT_FALSE(window.FormCreate({path, path}));
  // Without this, a FormCreate that returned false and never asked would pass as well.
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(MainWinTest, OpenDialogChoiceIsChecked) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  QString startFolder;
  QTimer::singleShot(0, [&] {
    auto* dialog = Find<QFileDialog>(window, "OpenDlg");
    // Read before selectFile, which moves the dialog to the folder of the file it is given.
    // Afterwards the folder would say nothing about where the dialog opened.
    startFolder = dialog->directory().absolutePath();
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides accept()
  });
  // An argument that names no existing file leads to the dialog, and the file chosen there is
  // checked in its place.
  ASSERT_TRUE(window.FormCreate({dir.filePath("no such file")}));
  // The dialog opened in the folder the missing file was looked for in.
  EXPECT_EQ(startFolder, QDir(dir.path()).absolutePath());
  ASSERT_TRUE(Checked(window));
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Author=A");
}

TEST_F(MainWinTest, EveryBoxSaysWhatItHoldsInBothLanguages) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  // The range runs from hiragana (U+3040) to the end of the CJK ideographs (U+9FFF). Japanese
  // punctuation such as the full stop U+3002 lies below it, so a half needs real kana or kanji to
  // count.
  auto japanese = [](const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x3040 && c.unicode() <= 0x9fff; });
  };
  for (const char* name : {"SourceMemo", "ConformMemo", "MissingMemo", "IgnoreMemo", "DuplicateMemo", "ReloadBtn"}) {
    const QStringList halves = Find<QWidget>(window, name)->toolTip().split(u'\n');
    // Exactly one line break per tool tip: the English half comes first, the Japanese half second.
    // A third line in either language would fail here.
    ASSERT_EQ(halves.size(), 2) << name;
    EXPECT_FALSE(japanese(halves[0])) << name;
    EXPECT_TRUE(japanese(halves[1])) << name;
  }
  // The tool tips do not depend on the result. The wait only lets the check end before the window
  // goes.
  ASSERT_TRUE(Checked(window));
}

}  // namespace

// Widgets need a QApplication, so it is built before a test can create a window and outlives them
// all. It takes its own options out of argc and argv first, and GoogleTest then reads what is
// left.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
