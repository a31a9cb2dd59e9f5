// SPDX-License-Identifier: MIT
// The pictpress main window on the offscreen platform: start-up with and
// without a stored language, the settings file, the folder list, the run
// with its progress, cancel and completion, auto mode and the cover tool.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QProgressBar>
#include <QSlider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "batch.h"
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "../support/settle.h"
#include "fixtures.h"
#include "ui/window_imgopt.h"
#include "ui/window_main.h"
#include "widgets/selml.h"
#include "widgets/startup.h"

namespace {

// Upper limit in milliseconds for a whole run, and for the waits that depend on one. The waits
// return as soon as their condition holds, so a large value costs time only when a test fails.
constexpr int kRunTimeoutMs = 60000;

// Answers an open file dialog as a user typing the path would.
void PickFile(QFileDialog* dialog, const QString& path) {
  // The path goes into the dialog's own line edit, so the dialog must be made of Qt widgets.
  // Callers start this from a timer, because the call that opens the dialog does not return until
  // it is closed.
  dialog->findChild<QLineEdit*>()->setText(path);
  // accept is protected in QFileDialog, so it is invoked by name through the meta object.
  QMetaObject::invokeMethod(dialog, "accept");
}

// Fixture for the main window tests. A test writes a settings file, starts a window on it, adds
// generated folders and lets a run write into out, then compares the messages recorded, the
// widgets and the files. The settings path and the language are global, so they are set up and
// reset around each test. Checks during a run go through runProgressHook, which is called on the
// run's thread and has to pass widget access to the window's thread.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMLState();
    SetSettingsPath(ini);
    // The output folder has to exist before a run. Tests that clear it create it again themselves.
    QDir().mkpath(out);
  }
  void TearDown() override {
    SetSettingsPath({});
    ResetMLState();
  }

  // extraLines follow directly after OutputPath. Without a section header of their own they belong
  // to [System]. The stored language keeps the language dialog from opening at start-up, which
  // would otherwise wait for an answer.
  void StoreSettings(const QString& extraLines, int language = kMLEnglish) {
    // "system" and "System" are one section: the language and the folders share it.
    WriteBytes(
        ini, QStringLiteral("[System]\r\nisJP=%1\r\nOutputPath=%2\r\n%3").arg(language).arg(out, extraLines).toUtf8());
  }

  // A shown window that has run its start-up sequence.
  std::unique_ptr<TMain> Started(const CommandLine& cl = {}) {
    // The window keeps using the fixture's messenger, so it must be destroyed before the fixture
    // is. The tests do this by holding the window in a local variable.
    auto window = std::make_unique<TMain>(cl, &messenger);
    window->show();
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a timeout the window is still handed back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->startup()->done(); }));
    return window;
  }

  QString Folder(const QString& name, int pictures, int width = 96, int height = 80) {
    const QString folder = dir.filePath(name);
    MakePictureFolder(folder, pictures, width, height);
    // The trailing slash is the form in which the window lists folders, so the result can be
    // compared with folders() and with message texts directly.
    return folder + u'/';
  }

  static bool WaitForRun(TMain& window) {
    // The spy sees signals from here on. Call this straight after StartBtnClick with no event
    // processing between, because a runFinished emitted earlier would be missed and the wait would
    // last until the timeout.
    QSignalSpy finished(&window, &TMain::runFinished);
    return finished.wait(kRunTimeoutMs);
  }

  // dir has to stay the first member: ini and out are initialised from it, and members are
  // initialised in the order of their declaration.
  QTemporaryDir dir;
  QString ini = dir.filePath("pictpress.ini");
  QString out = dir.filePath("out/");
  RecordingMessenger messenger;
};

// ---- start-up -------------------------------------------------------------

TEST_F(WindowTest, FirstStartWritesTheDefaultSettingsFileExactly) {
  StoreSettings({});
  // With no file at the settings path, start-up has to write the default one, whose bytes are
  // compared below.
  QFile::remove(ini);
  SetMLType(kMLEnglish);  // the language comes from elsewhere: no dialog
  auto window = Started();
  const QByteArray expected =
      "; Setting file for pictpress.exe\r\n\r\n[System]\r\n\r\n[MaxSize]\r\n\r\n"
      "; The maximum image size is limited.\r\n"
      "; When Width and Height are set to 0, the image size is not limited.\r\n\r\n"
      "Width=0\r\nHeight=0\r\n";
  // The same 190 bytes serve as the mark of an untouched default file in the test of the cancelled
  // language dialog.
  EXPECT_EQ(expected.size(), 190);
  EXPECT_EQ(ReadBytes(ini), expected);
}

TEST_F(WindowTest, AnExistingSettingsFileIsNotReplacedAtStart) {
  StoreSettings(QStringLiteral("; mine\r\n"));
  const QByteArray before = ReadBytes(ini);
  auto window = Started();
  // The comparison is made while the window is still open, since closing it writes the settings.
  EXPECT_EQ(ReadBytes(ini), before);
}

TEST_F(WindowTest, WithoutAStoredLanguageCancelInTheDialogEndsTheProgram) {
  // Started cannot be used here: it waits for done(), which stays false when the dialog is
  // cancelled.
  TMain window({}, &messenger);
  bool terminated = false;
  // Replacing terminate keeps the start-up sequence from ending the test process and records that
  // it was asked to.
  window.startup()->terminate = [&] { terminated = true; };
  // The dialog is looked up when the timer fires, by which time show() has let the start-up
  // sequence open it.
  QTimer::singleShot(50, [&] { window.startup()->SelML()->BitBtn2->click(); });
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }));
  EXPECT_FALSE(window.startup()->done());
  // Only the default file was written; no language, no settings keys.
  EXPECT_EQ(ReadBytes(ini).size(), 190);
  // Closing normally saves the settings. After a cancelled start it must leave the default file as
  // it is.
  window.close();
  EXPECT_EQ(ReadBytes(ini).size(), 190);
}

TEST_F(WindowTest, WithoutAStoredLanguageTheDialogChoiceIsStoredWhenTicked) {
  TMain window({}, &messenger);
  QTimer::singleShot(50, [&] {
    TSelML* dialog = window.startup()->SelML();
    dialog->ENRadioBtn->setChecked(true);
    dialog->SaveChk->setChecked(true);
    dialog->BitBtn1->click();
  });
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.startup()->done(); }));
  EXPECT_EQ(window.StartBtn->text(), QStringLiteral("Start"));
  // English is stored as 0. The fallback of -1 tells a missing key apart from a stored 0.
  EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("system"), QStringLiteral("isJP"), -1), 0);
}

TEST_F(WindowTest, CaptionsComeInTheStoredLanguage) {
  struct Case {
    int language;
    QString file, start, exif, boot, startButton, dd, imgOpt;
  };
  const Case cases[] = {
      {kMLEnglish, "File (&F)", "Start IPK file converting (&S)", "Use Exif info. from Jpeg (&E)", "boot Sleevewright",
       "Start", "Please throw (Drag&Drop) in the conversion source image folder.", "Image setting"},
      {kMLJapanese, "ファイル (&F)", "IPKファイル変換開始 (&S)", "JpegのExif情報を使う (&E)", "カバー画像を作成する",
       "変換開始", "変換元画像ファイルの入ったフォルダをドラッグ＆ドロップして下さい。", "画質設定ウィンドウ"},
  };
  for (const Case& c : cases) {
    // The language is global, so it is reset before each start. Otherwise the second window could
    // take the language of the first instead of the one in its settings file.
    ResetMLState();
    StoreSettings({}, c.language);
    auto window = Started();
    EXPECT_EQ(window->windowTitle(), ProgramName() + QStringLiteral(" Version 1.1 test1"));
    EXPECT_EQ(window->MenuFile->menuAction()->text(), c.file);
    EXPECT_EQ(window->MenuFileStart->text(), c.start);
    EXPECT_EQ(window->MenuOptUseExif->text(), c.exif);
    EXPECT_EQ(window->MenuFileBootSleevewright->text(), c.boot);
    EXPECT_EQ(window->PopupBootSleevewright->text(), c.boot);
    EXPECT_EQ(window->StartBtn->text(), c.startButton);
    EXPECT_EQ(window->DDLbl->text(), c.dd);
    EXPECT_EQ(window->ImgOpt->windowTitle(), c.imgOpt);
    // No folder has been added yet, so neither way of starting a run may be enabled.
    EXPECT_FALSE(window->StartBtn->isEnabled());
    EXPECT_FALSE(window->MenuFileStart->isEnabled());
    EXPECT_FALSE(window->PrgPanel->isVisible());
    EXPECT_TRUE(window->GLDPNGMemo->isVisible());
    EXPECT_TRUE(window->MenuOptThumb4864_15bit->isCheckable());
  }
}

TEST_F(WindowTest, ControlsWhoseCaptionSaysLittleHaveTooltipsInTheLanguage) {
  const auto japanese = [](const QString& text) {
    // Kana and the common Chinese characters lie at or above U+3000, Latin text below it. One such
    // character is enough to count a text as Japanese, since Japanese tips may contain Latin words
    // too.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x3000; });
  };
  for (int language : {kMLEnglish, kMLJapanese}) {
    ResetMLState();
    StoreSettings({}, language);
    auto window = Started();
    const TImgOpt* options = window->ImgOpt;
    const QWidget* controls[] = {window->SrcPathLst,
                                 options->FormatLst,
                                 options->zlib_Dither15bitChk,
                                 options->customjpeg_QualityBar,
                                 options->LoadPrevImgBtn,
                                 options->SrcImg,
                                 options->TransImg};
    QStringList tips;
    for (const QWidget* control : controls) tips << control->toolTip();
    // A menu item without a tooltip of its own shows its caption.
    for (const QAction* item : {window->MenuOptShowCompletionDialog, window->MenuOptThumb4864_15bit,
                                window->MenuOptThumb192256_15bit, window->MenuOptUseExif}) {
      EXPECT_NE(item->toolTip(), item->iconText()) << item->objectName().toStdString();
      tips << item->toolTip();
    }
    for (const QString& tip : tips) {
      EXPECT_FALSE(tip.isEmpty());
      EXPECT_FALSE(tip.contains(u'|')) << tip.toStdString();
      // This checks both directions: a Japanese tip needs at least one Japanese character, and an
      // English tip must not contain any.
      EXPECT_EQ(japanese(tip), language == kMLJapanese) << tip.toStdString();
    }
    // A QMenu does not show the tooltips of its actions unless this property is set, so the texts
    // alone would not be enough.
    EXPECT_TRUE(window->MenuOpt->toolTipsVisible());
    EXPECT_TRUE(window->MenuOptThumb->toolTipsVisible());
  }
}

TEST_F(WindowTest, TheCreditsShowWholeAndCentredInAnyFontSize) {
  StoreSettings({});
  // The application font is shared by the whole process, so it is kept here and put back at the
  // end for the tests that follow.
  const QFont appFont = QApplication::font();
  for (qreal points : {9.0, 16.0}) {
    QFont font = appFont;
    font.setPointSizeF(points);
    QApplication::setFont(font);
    auto window = Started();
    QPlainTextEdit* memo = window->GLDPNGMemo;
    // The layout is finished through posted events. Sizes and scroll ranges read before they are
    // handled could still be old ones.
    ASSERT_TRUE(SettlePostedEvents());
    // A scroll range that ends at 0 means that nothing lies outside the visible area. Both
    // directions are checked, so the text is neither cut at the bottom nor at the side.
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0) << points;
    EXPECT_EQ(memo->horizontalScrollBar()->maximum(), 0) << points;
    // The text block itself sits in the middle, not only its box.
    const QFontMetrics metrics(memo->font());
    int widest = 0;
    for (const QString& line : memo->toPlainText().split(u'\n'))
      widest = std::max(widest, metrics.horizontalAdvance(line));
    // The box may be wider than its longest line by four document margins at most. With Qt's
    // default margin of 4 that is 16 pixels, so a centred box also means centred text.
    EXPECT_LE(memo->width() - widest, 4 * memo->document()->documentMargin()) << points;
    // The centre is converted to window coordinates before it is compared. The two pixels of
    // tolerance absorb rounding.
    const QPoint centre = memo->mapTo(window.get(), memo->rect().center());
    EXPECT_NEAR(centre.x(), window->rect().center().x(), 2) << points;
  }
  QApplication::setFont(appFont);
}

// ---- settings -------------------------------------------------------------

TEST_F(WindowTest, MissingKeysGiveTheirDefaults) {
  // The file is written directly because StoreSettings would add an OutputPath, whose default is
  // tested here. The language is still needed, as without it the dialog would open.
  WriteBytes(ini, "[system]\r\nisJP=0\r\n");
  auto window = Started();
  const PictpressSettings s = window->currentSettings();
  EXPECT_TRUE(s.ShowCompletionDialog);
  EXPECT_EQ(s.OutputPath, DesktopFolder());
  EXPECT_EQ(s.InputPath, DesktopFolder());
  EXPECT_EQ(s.MaxWidth, 0);
  EXPECT_EQ(s.MaxHeight, 0);
  EXPECT_FALSE(window->MenuOptThumb4864_15bit->isChecked());
  EXPECT_TRUE(window->MenuOptThumb192256_15bit->isChecked());
  EXPECT_TRUE(window->MenuOptUseExif->isChecked());
  EXPECT_EQ(window->ImgOpt->FormatLst->currentIndex(), 1);
  EXPECT_TRUE(window->ImgOpt->zlib_Dither15bitChk->isChecked());
  EXPECT_EQ(window->ImgOpt->customjpeg_QualityBar->value(), 75);
}

TEST_F(WindowTest, SettingsGoIntoTheControlsAndBackOnClose) {
  // Apart from Height, the option values differ from the defaults that
  // MissingKeysGiveTheirDefaults expects: Format is 0 instead of 1 and the quality 30 instead of
  // 75. A key that is not read therefore shows up as a failed check.
  WriteBytes(ini,
             "; kept\r\n[system]\r\nisJP=0\r\nShowCompletionDialog=0\r\nOutputPath=/o/\r\nInputPath=/i/\r\n"
             "[MaxSize]\r\nWidth=640\r\nHeight=0\r\n[ThumbnailOption]\r\nThumb4864_15bit=1\r\nThumb192256_15bit=0\r\n"
             "[ImageOption]\r\nUseExif=0\r\nFormat=0\r\nzlib_Dither15bitChk=0\r\ncustomjpeg_QualityBar=30\r\n");
  auto window = Started();
  EXPECT_FALSE(window->MenuOptShowCompletionDialog->isChecked());
  EXPECT_TRUE(window->MenuOptThumb4864_15bit->isChecked());
  EXPECT_FALSE(window->MenuOptThumb192256_15bit->isChecked());
  EXPECT_FALSE(window->MenuOptUseExif->isChecked());
  EXPECT_EQ(window->ImgOpt->FormatLst->currentIndex(), 0);
  EXPECT_FALSE(window->ImgOpt->zlib_Dither15bitChk->isChecked());
  EXPECT_EQ(window->ImgOpt->customjpeg_QualityBar->value(), 30);

  // Check items toggle; the run's options follow.
  window->MenuOptUseExif->trigger();
  // Of all the values, just this one and the Exif item change before the close, so the saved file
  // must show 55 instead of 30 and 1 instead of 0 there, and the stored values elsewhere.
  window->ImgOpt->customjpeg_QualityBar->setValue(55);
  window->close();

  const IniFile saved(ini);
  // Reading with -1 as fallback makes a key that was not saved fail, where a fallback of 0 would
  // pass for the many keys that expect 0.
  const auto integer = [&](const char* section, const char* key) {
    return saved.readInteger(QLatin1String(section), QLatin1String(key), -1);
  };
  EXPECT_TRUE(saved.serialize().startsWith("; kept\r\n"));
  EXPECT_EQ(integer("system", "isJP"), 0);
  // The file was written with a [system] section. Reading the same values as system and System
  // shows that section names are compared without regard to case.
  EXPECT_EQ(integer("System", "ShowCompletionDialog"), 0);
  EXPECT_EQ(saved.readString(QStringLiteral("System"), QStringLiteral("OutputPath"), {}), QStringLiteral("/o/"));
  EXPECT_EQ(saved.readString(QStringLiteral("System"), QStringLiteral("InputPath"), {}), QStringLiteral("/i/"));
  EXPECT_EQ(integer("MaxSize", "Width"), 640);
  EXPECT_EQ(integer("MaxSize", "Height"), 0);
  EXPECT_EQ(integer("ThumbnailOption", "Thumb4864_15bit"), 1);
  EXPECT_EQ(integer("ThumbnailOption", "Thumb192256_15bit"), 0);
  EXPECT_EQ(integer("ImageOption", "UseExif"), 1);
  EXPECT_EQ(integer("ImageOption", "Format"), 0);
  EXPECT_EQ(integer("ImageOption", "zlib_Dither15bitChk"), 0);
  EXPECT_EQ(integer("ImageOption", "customjpeg_QualityBar"), 55);
}

TEST_F(WindowTest, AFormatOutsideTheListLeavesItWithoutSelection) {
  StoreSettings(QStringLiteral("[ImageOption]\r\nFormat=7\r\n"));
  auto window = Started();
  // An unknown position is neither clamped nor replaced by the default 1. The list has no
  // selection, and bodyChoice passes the -1 on, so code that takes the position must expect it.
  EXPECT_EQ(window->ImgOpt->FormatLst->currentIndex(), -1);
  EXPECT_EQ(window->ImgOpt->bodyChoice().formatPosition, -1);
}

// ---- folder list ----------------------------------------------------------

TEST_F(WindowTest, AddFolderRefusesFilesMissingAndEmptyFolders) {
  StoreSettings({});
  auto window = Started();
  const QString pictures = Folder(QStringLiteral("Pics"), 2);
  const QString empty = dir.filePath("empty/");
  QDir().mkpath(empty);
  const QString file = pictures + QStringLiteral("p0.png");
  const QString missing = dir.filePath("missing");
  struct Case {
    QString path;
    bool added;
    QString message;
  };
  // A folder given without a trailing slash is reported with one, as the case of the missing
  // folder shows. The last two cases come after the folder was added, so the order of the table
  // matters.
  const Case cases[] = {
      {file, false, QStringLiteral("Can not add file. Request folder.\n") + file},
      {missing, false, QStringLiteral("not found folder.\n") + missing + u'/'},
      {empty, false, QStringLiteral("not found image files.\n") + empty},
      {pictures, true, {}},
      {dir.filePath("PICS"), true, {}},  // the same folder in another case: kept once
      {dir.filePath("pics/"), true, {}},
  };
  for (const Case& c : cases) {
    messenger.shown.clear();
    // Adding a folder that is already listed counts as success and gives no message, although the
    // list does not grow.
    EXPECT_EQ(window->AddFolder(c.path), c.added) << c.path.toStdString();
    EXPECT_EQ(messenger.shown, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.path.toStdString();
  }
  // The first spelling stays. On a case-sensitive file system PICS does not exist, yet it must
  // count as the folder already listed and not as a missing one.
  EXPECT_EQ(window->folders(), QStringList{pictures});
  EXPECT_TRUE(window->StartBtn->isEnabled());
  EXPECT_TRUE(window->MenuFileStart->isEnabled());
}

TEST_F(WindowTest, MessagesOfAddFolderComeInJapanese) {
  StoreSettings({}, kMLJapanese);
  auto window = Started();
  const QString empty = dir.filePath("empty/");
  QDir().mkpath(empty);
  EXPECT_FALSE(window->AddFolder(empty));
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("画像ファイルが見つかりません。\n") + empty});
}

TEST_F(WindowTest, RemovingTheLastFolderDisablesStart) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 1)));
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("b"), 1)));
  // After the first removal one folder is left and Start must stay enabled. After the second the
  // list is empty and both ways of starting are disabled again.
  for (int left = 1; left >= 0; --left) {
    window->SrcPathLst->setCurrentRow(0);
    window->PopupRemoveFolderClick();
    EXPECT_EQ(window->SrcPathLst->count(), left);
    EXPECT_EQ(window->StartBtn->isEnabled(), left > 0);
    EXPECT_EQ(window->MenuFileStart->isEnabled(), left > 0);
  }
}

TEST_F(WindowTest, DroppedFoldersAreAddedInOrder) {
  StoreSettings({});
  auto window = Started();
  const QString b = Folder(QStringLiteral("b"), 1), a = Folder(QStringLiteral("a"), 1);
  QMimeData mime;
  // The folder b is dropped before a, so a list that sorted its entries would fail. One URL comes
  // without its trailing slash and the other with it; both must end up in the same form.
  mime.setUrls({QUrl::fromLocalFile(b.chopped(1)), QUrl::fromLocalFile(a)});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.get(), &drop);
  // The drop event returns before the folders are added, which happens through the event loop
  // afterwards. The test therefore waits for the entries instead of checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->SrcPathLst->count() == 2; }));
  EXPECT_EQ(window->folders(), (QStringList{b, a}));
}

TEST_F(WindowTest, TheAddFolderDialogAddsTheFolderOfThePickedFile) {
  StoreSettings({});
  auto window = Started();
  const QString a = Folder(QStringLiteral("a"), 2);
  const QString notes = dir.filePath("notes/");
  QDir().mkpath(notes);
  WriteBytes(notes + QStringLiteral("readme.txt"), "text");
  struct Case {
    QString picked;
    QStringList messages;
  };
  const Case cases[] = {
      {a + QStringLiteral("p1.png"), {}},
      {notes + QStringLiteral("readme.txt"),
       {QStringLiteral("not found image files.\n") + notes, QStringLiteral("Add folder error")}},
  };
  for (const Case& c : cases) {
    messenger.shown.clear();
    // The timer is set before the menu item is triggered, because trigger does not return until
    // the dialog is closed.
    QTimer::singleShot(100, window.get(), [&] { PickFile(window->OpenDlg, c.picked); });
    window->MenuFileAddFolder->trigger();
    EXPECT_EQ(messenger.shown, c.messages);
    // The folder of the picked file is remembered as the input path even when adding it failed, as
    // in the second case.
    EXPECT_EQ(window->currentSettings().InputPath, QFileInfo(c.picked).path() + u'/');
  }
  EXPECT_EQ(window->folders(), QStringList{a});
  EXPECT_EQ(window->OpenDlg->windowTitle(), QStringLiteral("Select images folder."));
}

// Both picture dialogs offer exactly the files a folder's list takes (a
// .jpeg file would be offered, then found to be no picture); the preview
// dialog first opens in the folder the preview comes from, not the working
// folder, and later where it was left.
TEST_F(WindowTest, PictureDialogsOfferWhatTheListTakesAndStartWhereThePicturesAre) {
  StoreSettings({});
  auto window = Started();
  const QString a = Folder(QStringLiteral("a"), 1), b = Folder(QStringLiteral("b"), 1);
  // The names cover the edges of the filter: y.JPG tests upper case, .jpeg and .tif are
  // unsupported endings, and u.jpg.txt has a picture ending in the middle of its name.
  for (const char* name : {"x.jpeg", "y.JPG", "z.bmp", "w.png", "v.tif", "u.jpg.txt"})
    WriteBytes(a + QLatin1String(name), "bytes");
  QStringList listed = ListPictures(a);
  listed.sort(Qt::CaseInsensitive);
  for (QFileDialog* dialog : {window->OpenDlg, window->ImgOpt->OpenImgDlg}) {
    ASSERT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("JPEG or PNG or BMP (*.bmp *.jpg *.png)")});
    // This takes the part between the brackets, *.bmp *.jpg *.png, and splits it at the blanks
    // below. QDir matches such patterns without regard to case, so y.JPG is offered too.
    const QString patterns = dialog->nameFilters().constFirst().section(u'(', 1).chopped(1);
    QStringList offered = QDir(a).entryList(patterns.split(u' '), QDir::Files);
    offered.sort(Qt::CaseInsensitive);
    EXPECT_EQ(offered, listed) << dialog->objectName().toStdString();
  }
  EXPECT_EQ(listed, (QStringList{"p0.png", "w.png", "y.JPG", "z.bmp"}));

  ASSERT_TRUE(window->AddFolder(b));
  ASSERT_TRUE(window->AddFolder(a));
  // The folder a is selected although it is second in the list, so a dialog that simply used the
  // first folder would open in b and fail.
  window->SrcPathLst->setCurrentRow(1);
  window->SrcPathLst->item(1)->setSelected(true);
  window->MenuOptImage->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->ImgOpt->isVisible(); }));
  const auto openedIn = [&] {
    QString folder;
    // The click below returns after the dialog has closed, so the local variable that the timer
    // fills is still alive when the timer fires.
    QTimer::singleShot(100, window->ImgOpt, [&] {
      folder = window->ImgOpt->OpenImgDlg->directory().absolutePath();
      QMetaObject::invokeMethod(window->ImgOpt->OpenImgDlg, "reject");
    });
    window->ImgOpt->LoadPrevImgBtn->click();
    return folder;
  };
  EXPECT_EQ(openedIn(), a.chopped(1)) << "the folder of the preview, not " << QDir::currentPath().toStdString();
  // This stands for a user who moves to another folder. The dialog is rejected afterwards, yet it
  // must open there the next time.
  window->ImgOpt->OpenImgDlg->setDirectory(b);
  EXPECT_EQ(openedIn(), b.chopped(1)) << "where the dialog was last left";
  window->ImgOpt->close();
}

TEST_F(WindowTest, TheOutputDialogKeepsOnlyTheFolder) {
  StoreSettings({});
  auto window = Started();
  const QString other = dir.filePath("other/");
  QDir().mkpath(other);
  // The picked file does not exist, which a save dialog accepts. Its name is dropped and the
  // folder alone becomes the output path.
  QTimer::singleShot(100, window.get(), [&] { PickFile(window->IPKSaveDlg, other + QStringLiteral("whatever.ipk")); });
  window->MenuOptOutputPath->trigger();
  EXPECT_EQ(window->currentSettings().OutputPath, other);
  EXPECT_EQ(window->IPKSaveDlg->windowTitle(), QStringLiteral("Save IPK as..."));
}

TEST_F(WindowTest, TheListPopUpOpensOnItemsOnly) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 1)));
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("b"), 1)));
  window->SrcPathLst->setCurrentRow(0);
  const QPoint onSecond = window->SrcPathLst->visualItemRect(window->SrcPathLst->item(1)).center();
  // The point lies just above the lower edge of the list, beneath the two short entries. No menu
  // may open there and the current row must stay.
  window->SrcPathLstContextMenu(QPoint(5, window->SrcPathLst->viewport()->height() - 2));  // below the items
  EXPECT_FALSE(window->SrcPathPopupMenu->isVisible());
  EXPECT_EQ(window->SrcPathLst->currentRow(), 0);
  // Opening the menu on an entry also makes it the current one. The remove command works on the
  // current row, so without this it would remove a instead of b.
  window->SrcPathLstContextMenu(onSecond);
  EXPECT_TRUE(window->SrcPathPopupMenu->isVisible());
  EXPECT_EQ(window->SrcPathLst->currentRow(), 1);
  window->SrcPathPopupMenu->close();
  window->PopupRemoveFolder->trigger();
  EXPECT_EQ(window->folders(), QStringList{dir.filePath("a/")});
}

TEST_F(WindowTest, AboutNamesTheProgramAndItsVersion) {
  StoreSettings({}, kMLJapanese);
  auto window = Started();
  QString title, text;
  // The message box blocks trigger until it is closed, so a timer has to read and accept it. If no
  // message box is active the strings stay empty and the checks below fail.
  QTimer::singleShot(100, window.get(), [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  window->MenuAbout->trigger();
  EXPECT_EQ(title, QStringLiteral("バージョン情報"));
  // In Japanese the title is translated, while the text of the box stays English.
  EXPECT_EQ(text, ProgramName() + QStringLiteral(" Version 1.1 test1\n\nImage files to IPK file converter.\n"
                                                 "IPK file for Image Viewer.\n"));
}

// ---- the run --------------------------------------------------------------

TEST_F(WindowTest, ARunWritesWhatBatchModeWritesAndEndsIdle) {
  StoreSettings(QStringLiteral("[ImageOption]\r\nFormat=1\r\n"));
  auto window = Started();
  const QString a = Folder(QStringLiteral("a"), 3), b = Folder(QStringLiteral("b"), 2, 130, 70);
  ASSERT_TRUE(window->AddFolder(a));
  ASSERT_TRUE(window->AddFolder(b));

  // The height is read after the pending layout work, since it is the reference for the check
  // during the run.
  ASSERT_TRUE(SettlePostedEvents());
  const int idleListHeight = window->SrcPathLst->height();
  bool stateChecked = false;
  window->runProgressHook = [&](const RunProgress& p) {
    // Folders are counted from 0 and pictures from 1, so this picks the first picture of the
    // second folder, b. At that point one package is finished, which is why the bar of the
    // packages stands at 1.
    if (p.folderIndex != 1 || p.pictureIndex != 1) return;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
          EXPECT_TRUE(SettlePostedEvents());
          // The progress panel takes the credits' place; the list stays as it was.
          EXPECT_EQ(window->SrcPathLst->height(), idleListHeight);
          EXPECT_EQ(window->SrcPathLst->currentRow(), 1);
          EXPECT_EQ(window->IPKPrgBar->value(), 1);
          EXPECT_EQ(window->IPKFilenameLbl->text(), out + QStringLiteral("b.ipk"));
          EXPECT_EQ(window->BMPrgBar->maximum(), 2);
          EXPECT_EQ(window->BMPrgBar->value(), 1);
          EXPECT_EQ(window->BMFilenameLbl->text(), QStringLiteral("p0.png"));
          EXPECT_EQ(window->StartBtn->text(), QStringLiteral("Cancel"));
          EXPECT_TRUE(window->StartBtn->isEnabled());
          EXPECT_FALSE(window->MenuFile->menuAction()->isEnabled());
          EXPECT_FALSE(window->MenuOpt->menuAction()->isEnabled());
          EXPECT_FALSE(window->MenuAbout->isEnabled());
          EXPECT_TRUE(window->PrgPanel->isVisible());
          EXPECT_FALSE(window->GLDPNGMemo->isVisible());
          EXPECT_EQ(window->IPKPrgBar->maximum(), 2);
          // This marks that the checks were reached. Without it the test would pass if the hook
          // were never called for that picture.
          stateChecked = true;
        },
        Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_TRUE(stateChecked);
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("IPK file created.\n") + out});
  EXPECT_TRUE(messenger.errors.isEmpty());
  EXPECT_TRUE(messenger.asked.isEmpty());
  // A finished run empties the list, so Start is disabled until a folder is added again.
  EXPECT_EQ(window->SrcPathLst->count(), 0);
  EXPECT_EQ(window->StartBtn->text(), QStringLiteral("Start"));
  EXPECT_FALSE(window->StartBtn->isEnabled());
  EXPECT_FALSE(window->MenuFileStart->isEnabled());
  EXPECT_TRUE(window->MenuFile->menuAction()->isEnabled());
  EXPECT_FALSE(window->PrgPanel->isVisible());
  EXPECT_TRUE(window->GLDPNGMemo->isVisible());

  const QString batchOut = dir.filePath("batch/");
  // Batch mode gets a folder of its own, so its packages do not overwrite those of the window
  // before the two are compared.
  QDir().mkpath(batchOut);
  CommandLine cl;
  cl.batch = true;
  cl.positional = {a, b};
  cl.options[QLatin1String(kOutputOption)] = {{batchOut}};
  RecordingMessenger batchMessenger;
  std::atomic<bool> interrupted{false};
  ASSERT_EQ(PictpressBatch(cl, batchMessenger, interrupted), 0);
  for (const char* name : {"a.ipk", "b.ipk"}) {
    const QByteArray windowFile = ReadBytes(out + QLatin1String(name));
    // Two empty results would compare equal as well, so the content is checked first.
    EXPECT_FALSE(windowFile.isEmpty()) << name;
    EXPECT_EQ(windowFile, ReadBytes(batchOut + QLatin1String(name))) << name;
  }
}

TEST_F(WindowTest, LongNamesInTheProgressPanelDoNotWidenTheWindow) {
  const QString longOut = dir.filePath(QStringLiteral("an output folder with a long name, as a desktop path can be/"));
  QDir().mkpath(longOut);
  WriteBytes(ini, QStringLiteral("[System]\r\nisJP=0\r\nOutputPath=%1\r\n").arg(longOut).toUtf8());
  auto window = Started();
  const QString folder = dir.filePath(QStringLiteral("a folder of pictures whose name goes on and on and on/"));
  MakePictureFolder(folder, 1);
  // The phrase has 60 characters, so the new name has 120 plus the ending. That is wider than the
  // window but still within the 255 bytes that common file systems allow for a name.
  QFile::rename(folder + QStringLiteral("p0.png"),
                folder + QStringLiteral("a picture whose file name is longer than the window is wide ").repeated(2) +
                    QStringLiteral(".png"));
  ASSERT_TRUE(window->AddFolder(folder));
  const int width = window->width();
  QSize duringRun;
  window->runProgressHook = [&](const RunProgress& p) {
    if (p.pictureIndex != 1) return;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
          EXPECT_TRUE(SettlePostedEvents());  // the progress shown (posted before this call) and laid out
          // The size is kept and compared after the run. A default QSize has a width of -1, so the
          // check also fails if the hook never got here.
          duringRun = window->size();
          EXPECT_TRUE(window->BMFilenameLbl->text().startsWith(QStringLiteral("a picture whose")));
        },
        Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_EQ(duringRun.width(), width);
}

TEST_F(WindowTest, ImageOptionsChangedDuringARunApplyFromTheNextPicture) {
  StoreSettings(QStringLiteral("[ImageOption]\r\nFormat=1\r\n"));
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 4)));
  window->runProgressHook = [&](const RunProgress& p) {
    // The blocking call holds the run until the list has changed, which makes the picture from
    // which the change applies predictable.
    if (p.pictureIndex == 2)
      QMetaObject::invokeMethod(
          window.get(), [&] { window->ImgOpt->FormatLst->setCurrentIndex(0); }, Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  const IpkFile ipk = ReadIpk(out + QStringLiteral("a.ipk"));
  ASSERT_EQ(ipk.records.size(), 4u);
  std::vector<int> formats;
  // A missing record becomes -1, so it shows in the comparison instead of being read through.
  for (const auto& record : ipk.records) formats.push_back(record ? record->bodyFormat : -1);
  // The second picture had taken its options when the change came.
  EXPECT_EQ(formats, (std::vector<int>{2, 2, 0, 0}));
}

TEST_F(WindowTest, CancellingDuringTheSecondOfThreeFolders) {
  StoreSettings({});
  auto window = Started();
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(window->AddFolder(Folder(QLatin1String(name), 3)));
  window->runProgressHook = [&](const RunProgress& p) {
    // This is the second of the three pictures of b: package a is complete by then, b is begun and
    // c has not been touched. The three existence checks below cover one state each.
    if (p.folderIndex == 1 && p.pictureIndex == 2)
      QMetaObject::invokeMethod(
          window.get(), [&] { window->StartBtnClick(); }, Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_EQ(messenger.asked, QStringList{QStringLiteral("May I discontinue the IPK file conversion?")});
  EXPECT_TRUE(messenger.shown.isEmpty());  // no completion message
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("a.ipk")));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("b.ipk")));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("c.ipk")));
  // Listing the folder also finds a partial file under some other name, which the check for b.ipk
  // would miss.
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("a.ipk")});  // no partial file left
  EXPECT_EQ(window->SrcPathLst->count(), 0);
  // The request must be cleared when the run ends. If it stayed set, it could reach into the next
  // run.
  EXPECT_FALSE(window->cancelRequested());
}

TEST_F(WindowTest, TheCancelQuestionNamesTheConversionInBothLanguages) {
  const QString questions[] = {QStringLiteral("May I discontinue the IPK file conversion?"),
                               QStringLiteral("IPKファイルの変換を中止してもよろしいですか？")};
  for (int language : {kMLEnglish, kMLJapanese}) {
    ResetMLState();
    StoreSettings({}, language);
    messenger.asked.clear();
    auto window = Started();
    ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 2)));
    window->runProgressHook = [&](const RunProgress& p) {
      if (p.pictureIndex == 1)
        QMetaObject::invokeMethod(
            window.get(), [&] { window->StartBtnClick(); }, Qt::BlockingQueuedConnection);
    };
    window->StartBtnClick();
    ASSERT_TRUE(WaitForRun(*window));
    // The comparison gives 0 for English and 1 for Japanese, which is the order of the questions
    // array.
    EXPECT_EQ(messenger.asked, QStringList{questions[language == kMLJapanese]});
  }
}

TEST_F(WindowTest, TheSummarySaysWhetherAnyPackageWasCreated) {
  // A folder in the output folder holds a package's name: that package
  // cannot be created.
  const QString a = Folder(QStringLiteral("a"), 1), b = Folder(QStringLiteral("b"), 1);
  struct Case {
    QStringList blocked;
    QString summary;
  };
  const Case cases[] = {
      {{QStringLiteral("a.ipk"), QStringLiteral("b.ipk")},
       QStringLiteral("No IPK file was created.\n%1a.ipk\n%1b.ipk").arg(out)},
      {{QStringLiteral("b.ipk")}, QStringLiteral("Some IPK files were not created.\n%1b.ipk").arg(out)},
  };
  for (const Case& c : cases) {
    ResetMLState();
    // This removes the folders that blocked the names in the case before. Otherwise a.ipk would
    // still be blocked in the second case, where it has to be created.
    QDir(out).removeRecursively();
    // mkpath creates the parents as well, so it also brings back the output folder that was just
    // removed.
    for (const QString& name : c.blocked) ASSERT_TRUE(QDir().mkpath(out + name));
    StoreSettings({});
    messenger.errors.clear();
    auto window = Started();
    ASSERT_TRUE(window->AddFolder(a));
    ASSERT_TRUE(window->AddFolder(b));
    window->StartBtnClick();
    ASSERT_TRUE(WaitForRun(*window));
    ASSERT_FALSE(messenger.errors.isEmpty());
    // Other errors may be reported before the summary, so just the last one is compared.
    EXPECT_EQ(messenger.errors.last(), c.summary);
  }
}

TEST_F(WindowTest, UnreadablePicturesAreNamedInOneClosingMessage) {
  // Twelve files that are no pictures: one message names the first ten with
  // their reasons and counts the rest.
  const QString folder = dir.filePath("broken/");
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < 12; ++i) {
    // The numbers have two digits, b00 to b11, so sorting by name gives the same order as counting
    // and the first ten named are paths 0 to 9.
    paths << folder + QStringLiteral("b%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
    WriteBytes(paths.last(), "not a picture");
  }
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(folder));
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  ASSERT_EQ(messenger.shown.size(), 1) << messenger.shown.join(u'|').toStdString();
  // The one message is recorded both as shown and as an error, so leaving pictures out counts as
  // an error although the package was created.
  ASSERT_EQ(messenger.errors, messenger.shown);
  const QStringList lines = messenger.shown[0].split(u'\n');
  // The 15 lines are 4 of heading, 10 pictures and 1 line that counts the rest: 12 - 10 = 2.
  ASSERT_EQ(lines.size(), 15) << messenger.shown[0].toStdString();
  EXPECT_EQ(lines.mid(0, 4), (QStringList{QStringLiteral("IPK file created."), out, QString(),
                                          QStringLiteral("Pictures that could not be read were left out (12):")}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(lines[4 + i].startsWith(paths[i] + QStringLiteral(": "))) << lines[4 + i].toStdString();
    // The 2 stands for the colon and the blank after the path. A longer line means that a reason
    // follows.
    EXPECT_GT(lines[4 + i].size(), paths[i].size() + 2) << "no reason given for " << i;
  }
  EXPECT_EQ(lines[14], QStringLiteral("... and 2 more."));
}

TEST_F(WindowTest, ClosingDuringARunAsksAndIsRefused) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 3)));
  messenger.answers = {false};  // "Cancel": the run goes on
  bool visibleAfterClose = false;
  window->runProgressHook = [&](const RunProgress& p) {
    if (p.pictureIndex != 1) return;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
          // close() asks the cancel question before it returns. With the answer prepared above,
          // the close is refused and the run goes on to its normal completion message.
          window->close();
          visibleAfterClose = window->isVisible();
        },
        Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_TRUE(visibleAfterClose);
  EXPECT_EQ(messenger.asked.size(), 1);
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("IPK file created.\n") + out});
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("a.ipk")));
  EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, ASecondCloseAfterTheCancelClosesWhenTheRunStops) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 1)));
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("b"), 3)));
  bool visibleAfterFirst = false;
  // The close comes in the second folder, after a is finished, so a.ipk must remain while b.ipk
  // must not appear.
  window->runProgressHook = [&](const RunProgress& p) {
    if (p.folderIndex != 1 || p.pictureIndex != 1) return;
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
          window->close();  // asks; OK requests the cancel, the window stays
          visibleAfterFirst = window->isVisible();
          window->close();  // not refused: the window goes once the run has stopped
        },
        Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_TRUE(visibleAfterFirst);
  // The second close() must not ask again, because the cancel has already been requested. The
  // window object is still owned by this test after closing, so it can be queried below.
  EXPECT_EQ(messenger.asked.size(), 1);
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("a.ipk")));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("b.ipk")));
}

TEST_F(WindowTest, EscapeDuringARunAsksToCancel) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 3)));
  window->activateWindow();
  // The window has to be active before the key is sent, as keyboard handling depends on the active
  // window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->runProgressHook = [&](const RunProgress& p) {
    if (p.pictureIndex == 1)
      QMetaObject::invokeMethod(
          window.get(), [&] { QTest::keyClick(window->SrcPathLst, Qt::Key_Escape); }, Qt::BlockingQueuedConnection);
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  EXPECT_EQ(messenger.asked, QStringList{QStringLiteral("May I discontinue the IPK file conversion?")});
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("a.ipk")));
}

TEST_F(WindowTest, EscapeClosesTheImageOptions) {
  // During a run too: the key belongs to the active window, not the main one.
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 2)));
  window->MenuOptImageClick();
  ASSERT_TRUE(window->ImgOpt->isVisible());
  // The user clicks into it: the image options become the active window
  // with the focus in them.
  QApplication::setActiveWindow(window->ImgOpt);
  // The focus goes to a control inside the options, so the test covers Escape pressed in a child
  // and not on the bare window.
  window->ImgOpt->FormatLst->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window->ImgOpt; }, 2000));
  QTest::keyClick(window->ImgOpt->FormatLst, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->ImgOpt->isVisible(); }, 2000));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(messenger.asked.isEmpty());
}

TEST_F(WindowTest, TheImageOptionsKeepTheFocusAfterLoadingAPreviewPicture) {
  StoreSettings({});
  auto window = Started();
  TImgOpt* options = window->ImgOpt;
  window->MenuOptImageClick();
  ASSERT_TRUE(QTest::qWaitForWindowActive(options));
  const QString picture = dir.filePath("preview.png");
  ASSERT_TRUE(TestImage(64, 48, 2).save(picture));
  // The dialog opened by the button blocks until it is answered, so the answer is scheduled
  // beforehand.
  QTimer::singleShot(100, options, [&] { PickFile(options->OpenImgDlg, picture); });
  options->LoadPrevImgBtn->click();
  EXPECT_EQ(options->previewPicture().width, 64);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == options; }, 2000));
  // Escape reaches the image options and closes them.
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The key goes to the widget that really has the focus, not to a fixed one. If the focus had
  // gone back to the main window after the dialog, the options would stay open and the next check
  // would fail.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !options->isVisible(); }, 2000));
  EXPECT_TRUE(window->isVisible());
}

// Answers the cancel question once the given condition holds, as a user
// reading it would.
class SlowAnswerMessenger : public RecordingMessenger {
 public:
  // This runs on the window's thread. The wait keeps handling events, so the window stays alive
  // while the question is open, and asking tells the run's thread when that is the case.
  bool ask(const QString& text, Answers answers) override {
    asking = true;
    EXPECT_TRUE(QTest::qWaitFor(answerWhen, kRunTimeoutMs));
    asking = false;
    return RecordingMessenger::ask(text, answers);
  }
  // It has to be set before a run can ask: calling an empty std::function throws.
  std::function<bool()> answerWhen;
  // It is written on the window's thread and read in a loop on the run's thread, so it must be
  // atomic.
  std::atomic<bool> asking{false};
};

TEST_F(WindowTest, TheRunWaitsForTheAnswerToTheCancelQuestion) {
  StoreSettings({});
  // Started would pass the fixture's messenger, so this test builds its window itself. The
  // messenger is declared first and thus outlives the window that uses it.
  SlowAnswerMessenger slow;
  TMain window({}, &slow);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.startup()->done(); }));
  ASSERT_TRUE(window.AddFolder(Folder(QStringLiteral("a"), 4)));
  // The answer comes once the run has come to its next picture and waits
  // there; a run that went on would end before it and write the file.
  slow.answerWhen = [&] { return window.runHeld(); };
  window.runProgressHook = [&](const RunProgress& p) {
    if (p.pictureIndex != 1) return;
    // The call is queued and not blocking. A blocking call would keep the run inside the hook
    // until the question is answered, while the answer waits for the run to be held at the next
    // picture, so neither would go on. The loop afterwards merely waits until the question is
    // open.
    QMetaObject::invokeMethod(
        &window, [&] { window.StartBtnClick(); }, Qt::QueuedConnection);
    while (!slow.asking) QThread::yieldCurrentThread();
  };
  window.StartBtnClick();
  ASSERT_TRUE(WaitForRun(window));
  EXPECT_EQ(slow.asked.size(), 1);
  EXPECT_TRUE(slow.shown.isEmpty());  // no completion message
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("a.ipk")));
}

TEST_F(WindowTest, AFolderDroppedDuringARunIsRefusedAndTheRunKeepsItsCover) {
  StoreSettings({});
  auto window = Started();
  const QString a = Folder(QStringLiteral("a"), 2);
  // This cover picture makes the package carry a cover, which must still be there although a drop
  // was tried in the middle of the run.
  ASSERT_TRUE(TestImage(80, 60, 5).save(a + QStringLiteral("_imgview_cover.png")));
  const QString b = Folder(QStringLiteral("b"), 1);
  ASSERT_TRUE(window->AddFolder(a));

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(b)});
  std::atomic<bool> dropped{false};
  window->runProgressHook = [&](const RunProgress& p) {
    if (p.pictureIndex != 1) return;
    // The call is queued because the drop is handled by a later event of the window's thread. The
    // hook holds the run until the flag is set, so the refusal happens while the run is still
    // going on.
    QMetaObject::invokeMethod(
        window.get(),
        [&] {
          QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(window.get(), &enter);
          QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(window.get(), &drop);
          QTimer::singleShot(0, window.get(), [&] { dropped = true; });  // after the drop's own hop
        },
        Qt::QueuedConnection);
    while (!dropped) QThread::yieldCurrentThread();
  };
  window->StartBtnClick();
  ASSERT_TRUE(WaitForRun(*window));
  ASSERT_FALSE(messenger.shown.isEmpty());
  // The refusal must come first, since the completion message follows at the end of the run.
  EXPECT_EQ(messenger.shown.first(), QStringLiteral("Folders can not be added during a conversion."))
      << messenger.shown.join(u'|').toStdString();
  EXPECT_EQ(window->SrcPathLst->count(), 0);  // nothing dropped is left for a next run
  EXPECT_TRUE(ReadIpk(out + QStringLiteral("a.ipk")).cover.has_value());
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("b.ipk")));
}

TEST_F(WindowTest, SizeLimitWithHeightZeroLeavesPicturesUnlimited) {
  // At 700 x 100 the picture exceeds a limit of 640 in width and stays below 480 in height, so a
  // limit that is in force must change the package.
  const QString a = Folder(QStringLiteral("a"), 1, 700, 100);
  const auto runWith = [&](const QString& maxSize) {
    ResetMLState();
    StoreSettings(QStringLiteral("[MaxSize]\r\n") + maxSize);
    auto window = Started();
    EXPECT_TRUE(window->AddFolder(a));
    window->StartBtnClick();
    EXPECT_TRUE(WaitForRun(*window));
    window->close();
    return ReadBytes(out + QStringLiteral("a.ipk"));
  };
  const QByteArray unlimited = runWith(QStringLiteral("Width=0\r\nHeight=0\r\n"));
  EXPECT_FALSE(unlimited.isEmpty());
  // A height of 0 switches off the whole limit and not just that of the height: the package equals
  // the unlimited one byte for byte, although 700 is more than 640.
  EXPECT_EQ(runWith(QStringLiteral("Width=640\r\nHeight=0\r\n")), unlimited);
  EXPECT_NE(runWith(QStringLiteral("Width=640\r\nHeight=480\r\n")), unlimited);
}

TEST_F(WindowTest, AFolderOnTheCommandLineIsConvertedAndTheWindowCloses) {
  StoreSettings({});
  CommandLine cl;
  cl.positional = {Folder(QStringLiteral("auto"), 2)};
  auto window = Started(cl);
  // The test waits for the window to disappear instead of for runFinished, which could already
  // have been emitted while Started was still waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kRunTimeoutMs));
  EXPECT_TRUE(window->autoMode());
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("auto.ipk")));
  // Closing saved the settings.
  EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("ImageOption"), QStringLiteral("Format"), -1), 1);
}

// ---- cover tool -----------------------------------------------------------

class CoverToolTest : public WindowTest {
 protected:
  void TearDown() override {
    // The tool folder lies outside the temporary folder of the fixture, so it is removed here. A
    // program left behind would also break the test that expects the tool to be missing.
    QDir(ToolDataDir(QStringLiteral("pictpress"))).removeRecursively();
    WindowTest::TearDown();
  }
  QString program = ToolDataDir(QStringLiteral("pictpress")) + QStringLiteral("misc/Sleevewright/Sleevewright.exe");
};

TEST_F(CoverToolTest, InEnglishTheLaunchOnlyTellsItIsJapaneseOnly) {
  StoreSettings({});
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 1)));
  // A folder is selected, so the language is the one reason left for not starting the tool.
  window->SrcPathLst->setCurrentRow(0);
  window->MenuFileBootSleevewright->trigger();
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("This application is Japanese only.")});
}

TEST_F(CoverToolTest, WithoutASelectedFolderNothingStarts) {
  StoreSettings({}, kMLJapanese);
  auto window = Started();
  window->PopupBootSleevewright->trigger();
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("作成対象フォルダを選択してから実行してください。")});
}

TEST_F(CoverToolTest, AMissingCoverToolGivesTwoMessages) {
  StoreSettings({}, kMLJapanese);
  auto window = Started();
  ASSERT_TRUE(window->AddFolder(Folder(QStringLiteral("a"), 1)));
  window->SrcPathLst->setCurrentRow(0);
  window->MenuFileBootSleevewright->trigger();
  // The first message names the path that was tried, the second says that the launch failed. Both
  // must come, in this order.
  EXPECT_EQ(messenger.shown, (QStringList{QStringLiteral("not found ") + program, QStringLiteral("失敗しました。")}));
}

TEST_F(CoverToolTest, TheCoverToolGetsTheFolderAsOneArgumentInItsOwnFolder) {
  StoreSettings({}, kMLJapanese);
  auto window = Started();
  // Blanks, quotes and a dollar sign would be split or replaced if the path went through a shell
  // command line. They must arrive unchanged.
  const QString folder = Folder(QStringLiteral("with blank \"quoted\" $x"), 1);
  ASSERT_TRUE(window->AddFolder(folder));
  const QString report = dir.filePath("launched.txt");
  QDir().mkpath(QFileInfo(program).path());
  WriteBytes(
      program,
      QStringLiteral("#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$PWD\" \"$#\" \"$1\" > '%1'\n").arg(report).toUtf8());
  // The script stands in for the program and needs the execute permission, or it could not be
  // started.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  window->SrcPathLst->setCurrentRow(0);
  window->PopupBootSleevewright->trigger();
  // The tool runs as a process of its own, and its report may be read half written. Three line
  // ends mean that the working folder, the number of arguments and the first argument are all
  // there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(report).count('\n') == 3; }, 10000));
  const QStringList lines = QString::fromUtf8(ReadBytes(report)).split(u'\n');
  EXPECT_EQ(WithTrailingSlash(lines[0]), QFileInfo(program).path() + u'/');
  EXPECT_EQ(lines[1], QStringLiteral("1"));
  EXPECT_EQ(lines[2], folder);
  EXPECT_TRUE(messenger.shown.isEmpty());
}

}  // namespace
