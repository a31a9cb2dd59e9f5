// The checker's window on the offscreen platform: layout, texts, the boxes of
// a check, Reload after an edit, an unreadable file and a cancelled dialog.
#include "ui/window_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "edition.h"

namespace {

void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
}

template <typename T>
T* Find(const QWidget& window, const char* name) {
  return window.findChild<T*>(QString::fromLatin1(name));
}

QString Text(const QWidget& window, const char* name) {
  return Find<QPlainTextEdit>(window, name)->toPlainText();
}

class MainWinTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  QString path = dir.filePath("messages.eng");
  RecordingMessenger messenger;
};

TEST_F(MainWinTest, ControlsSitWhereTheFormPutsThem) {
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  EXPECT_EQ(window.size(), QSize(1040, 511));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  struct Place {
    const char* name;
    QRect rect;
  };
  for (const Place& p : {Place{"SourceMemo", {8, 24, 337, 201}}, Place{"MissingMemo", {352, 24, 337, 201}},
                         Place{"DuplicateMemo", {696, 24, 337, 201}}, Place{"ConformMemo", {8, 256, 337, 201}},
                         Place{"IgnoreMemo", {352, 256, 337, 201}}, Place{"ReloadBtn", {704, 256, 75, 25}}}) {
    auto* control = Find<QWidget>(window, p.name);
    ASSERT_NE(control, nullptr) << p.name;
    EXPECT_EQ(control->geometry(), p.rect) << p.name;
  }
  for (const Place& p : {Place{"SourceLbl", {8, 8, 0, 0}}, Place{"MissingLbl", {352, 8, 0, 0}},
                         Place{"DuplicateLbl", {696, 8, 0, 0}}, Place{"ConformLbl", {8, 240, 0, 0}},
                         Place{"IgnoreLbl", {352, 240, 0, 0}}, Place{"VersionLbl", {8, 472, 0, 0}},
                         Place{"FilenameLbl", {8, 488, 0, 0}}})
    EXPECT_EQ(Find<QLabel>(window, p.name)->pos(), p.rect.topLeft()) << p.name;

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

TEST_F(MainWinTest, StandardEditionHasNoReloadAndItsOwnKeys) {
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  EXPECT_EQ(Find<QPushButton>(window, "ReloadBtn"), nullptr);
  // Every one of the edition's keys is missing from a file of none of them.
  WriteFile(path, "Other=1\r\n");
  ASSERT_TRUE(window.FormCreate({path}));
  EXPECT_EQ(Text(window, "MissingMemo").split(u'\n').size(), 464);
}

TEST_F(MainWinTest, FormCreateChecksTheFileOfTheArgument) {
  WriteFile(path, "Author=A\r\nTarget=T\r\nAuthor=B\r\nOther=1\r\n");
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  const QString title = QStringLiteral("Check for Tessaro Version 2.10");
  EXPECT_EQ(window.windowTitle(), title);
  EXPECT_EQ(Find<QLabel>(window, "VersionLbl")->text(), title);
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
  EXPECT_EQ(Text(window, "MissingMemo").split(u'\n').size(), 462);
  EXPECT_TRUE(Text(window, "MissingMemo").startsWith("TextFontFolderName=\nDateTimeFormat=\n"));
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(MainWinTest, ReloadRebuildsEveryBoxFromTheEditedFile) {
  WriteFile(path, "Author=A\r\nAuthor=B\r\nOther=1\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  EXPECT_EQ(Text(window, "DuplicateMemo"), "1 and 2: Author=");
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Check for Tessaro Ver 2.10 for child Orlo"));

  WriteFile(path, "Target=T\r\nOther=2\r\n");
  Find<QPushButton>(window, "ReloadBtn")->click();
  EXPECT_EQ(Text(window, "SourceMemo"), "001: Target=T\n002: Other=2");
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Target=T");
  EXPECT_EQ(Text(window, "IgnoreMemo"), "002: Other=2");
  EXPECT_EQ(Text(window, "DuplicateMemo"), "");
  const QStringList missing = Text(window, "MissingMemo").split(u'\n');
  EXPECT_EQ(missing.size(), 542);
  EXPECT_EQ(missing.first(), "Author=");
}

TEST_F(MainWinTest, UnreadableFileIsReportedAndShowsNoResult) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Partner), &messenger);
  ASSERT_TRUE(window.FormCreate({path}));
  ASSERT_TRUE(QFile::remove(path));
  Find<QPushButton>(window, "ReloadBtn")->click();
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains(path)) << messenger.shown[0].toStdString();
  for (const char* memo : {"SourceMemo", "ConformMemo", "MissingMemo", "IgnoreMemo", "DuplicateMemo"})
    EXPECT_EQ(Text(window, memo), "") << memo;
}

TEST_F(MainWinTest, CancelledOpenDialogEndsSilently) {
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  bool dialogShown = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = Find<QFileDialog>(window, "OpenDlg");
    dialogShown = dialog->isVisible();
    dialog->reject();
  });
  // Two arguments are no file argument: the dialog is asked.
  EXPECT_FALSE(window.FormCreate({path, path}));
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(MainWinTest, OpenDialogChoiceIsChecked) {
  WriteFile(path, "Author=A\r\n");
  TMain window(DescribeEdition(Edition::Standard), &messenger);
  QTimer::singleShot(0, [&] {
    auto* dialog = Find<QFileDialog>(window, "OpenDlg");
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides accept()
  });
  ASSERT_TRUE(window.FormCreate({dir.filePath("no such file")}));
  EXPECT_EQ(Text(window, "ConformMemo"), "001: Author=A");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
