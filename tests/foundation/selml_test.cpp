// SPDX-License-Identifier: MIT
// The language dialog and the start-up sequence, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMessageBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTreeView>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "mlfixture.h"
#include "widgets/boxmessenger.h"
#include "widgets/filedialogs.h"
#include "widgets/imagecontrol.h"
#include "widgets/qtlanguage.h"
#include "widgets/selml.h"
#include "widgets/startup.h"

namespace {
// Adds to the settings fixture a look at what was really stored, and a way to press buttons while
// a modal dialog holds up the test's own code.
class LanguageDialog : public SettingsFixture {
 protected:
  int StoredLanguage() const {
    // Reads the file anew on each call, so it sees what was saved and not what is in memory. The
    // fallback -99 is no language, so a missing key cannot look like a stored choice.
    return IniFile(SettingsPath()).readInteger(QStringLiteral("system"), QStringLiteral("isJP"), -99);
  }
  // Answers the next modal dialog with the given action once it is shown.
  static void WhenDialogShows(std::function<void(TSelML*)> action) {
    // A modal dialog runs its own event loop and the caller waits until it closes, so the action
    // has to come from a timer. Call this before the dialog opens.
    auto* poll = new QTimer(qApp);
    // The timer and the action are captured by value because this function has returned long
    // before the first tick.
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
      if (auto* dialog = qobject_cast<TSelML*>(QApplication::activeModalWidget())) {
        poll->deleteLater();
        // Stopped before the action runs: the action may handle events itself, and another tick
        // would then answer the dialog twice.
        poll->stop();
        action(dialog);
      }
    });
    poll->start(5);
  }
};
}  // namespace

TEST_F(LanguageDialog, OkWithoutTouchingChoosesJapaneseAndStoresNothing) {
  TSelML dialog(TSelML::Variant::Standard);
  EXPECT_TRUE(dialog.JPRadioBtn->isChecked());
  EXPECT_FALSE(dialog.SaveChk->isChecked());
  // The dialog is neither shown nor executed here; the click alone has to set both the result and
  // the language.
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(GetMLType(), kMLJapanese);
  EXPECT_FALSE(QFile::exists(SettingsPath()));
}

TEST_F(LanguageDialog, JapaneseLineTogglesTheSaveBox) {
  TSelML dialog(TSelML::Variant::Standard);
  dialog.show();
  // The Japanese line is a label of its own beside the check box, so its clicks have to be passed
  // on. Two clicks show that it toggles and does not merely set.
  QTest::mouseClick(dialog.Label3, Qt::LeftButton);
  EXPECT_TRUE(dialog.SaveChk->isChecked());
  QTest::mouseClick(dialog.Label3, Qt::LeftButton);
  EXPECT_FALSE(dialog.SaveChk->isChecked());
}

TEST_F(LanguageDialog, SaveBoxStoresTheChoice) {
  // The file name given here only goes into the two texts. The choice itself is stored under
  // SettingsPath(), which is where StoredLanguage looks.
  TSelML dialog(TSelML::Variant::Standard, QStringLiteral("pictpress.ini"));
  EXPECT_EQ(dialog.SaveChk->text(), QStringLiteral("The language setting is saved to pictpress.ini"));
  EXPECT_EQ(dialog.Label3->text(), QStringLiteral("言語設定をpictpress.iniに保存する。"));
  dialog.ENRadioBtn->setChecked(true);
  dialog.SaveChk->setChecked(true);
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(StoredLanguage(), kMLEnglish);
  // Without the reset the language still in memory would answer the next question; now it has to
  // come from the stored file.
  ResetMLState();
  EXPECT_TRUE(IsMLTypeSet());  // the next start asks nothing
}

TEST_F(LanguageDialog, SmallVariantStartsWithEnglishAndNeverStores) {
  TSelML dialog(TSelML::Variant::Small);
  // SaveChk is null in the small variant, so code that serves both variants must test it before
  // use. The search below shows that no check box exists under another name either.
  EXPECT_EQ(dialog.SaveChk, nullptr);
  EXPECT_EQ(dialog.findChild<QCheckBox*>(), nullptr);
  EXPECT_TRUE(dialog.ENRadioBtn->isChecked());
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Please select the language."));
  QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(GetMLType(), kMLEnglish);
  EXPECT_FALSE(QFile::exists(SettingsPath()));
}

TEST_F(LanguageDialog, StartupWithStoredLanguageSkipsTheDialog) {
  {
    IniFile ini(SettingsPath());
    ini.writeInteger(QStringLiteral("system"), QStringLiteral("isJP"), 1);
    // The start-up below reads the file, so the value has to be on disk before the sequence is
    // made.
    ASSERT_TRUE(ini.save());
  }
  QWidget window;
  QStringList steps;
  // The two steps run in this order. The second one asks for a text, and "ja" from "en|ja" shows
  // that the stored language was already loaded by then.
  StartupSequence startup(&window, TSelML::Variant::Standard, {},
                          {[&] { steps << QStringLiteral("prepare"); },
                           [&] { steps << QStringLiteral("settings:") + GetMLStr(QStringLiteral("en|ja")); }});
  startup.arm();
  // The sequence runs from the event loop, which qWaitFor keeps going for up to two seconds until
  // done() is true.
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.done(); }, 2000));
  // The dialog object exists even when it is not needed, so the test is whether it is visible.
  EXPECT_FALSE(startup.SelML()->isVisible());
  EXPECT_EQ(steps, QStringList({"prepare", "settings:ja"}));
  // A timer still running would start the sequence a second time.
  EXPECT_FALSE(startup.StartupTimer()->isActive());
}

TEST_F(LanguageDialog, StartupAsksAndCancelEndsTheProgram) {
  QWidget window;
  bool settingsLoaded = false, terminated = false;
  // The first step may be null and is then passed over; only the second one is watched here.
  StartupSequence startup(&window, TSelML::Variant::Standard, {}, {nullptr, [&] { settingsLoaded = true; }});
  // Replaces the end of the program with a flag, so that cancelling does not stop the test run
  // itself.
  startup.terminate = [&] { terminated = true; };
  WhenDialogShows([](TSelML* dialog) { QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton); });
  startup.arm();
  // Waits for the flag and not for done(), which stays false after a cancel and would only run
  // into the time limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminated; }, 2000));
  EXPECT_FALSE(settingsLoaded);
  EXPECT_FALSE(startup.done());
  EXPECT_FALSE(QFile::exists(SettingsPath()));
}

TEST_F(LanguageDialog, StartupAsksAndOkGoesOn) {
  QWidget window;
  QString caption;
  StartupSequence startup(&window, TSelML::Variant::Standard, {},
                          {nullptr, [&] { caption = GetMLStr(QStringLiteral("Start|変換開始")); }});
  // English is picked explicitly because the standard variant starts with Japanese; pressing OK
  // alone would give the other caption.
  WhenDialogShows([](TSelML* dialog) {
    dialog->ENRadioBtn->setChecked(true);
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
  });
  startup.arm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.done(); }, 2000));
  EXPECT_EQ(caption, QStringLiteral("Start"));
}

namespace {
// Runs action on the next modal widget of type T once it is shown.
template <typename T>
void WhenModalShows(std::function<void(T*)> action) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    // The cast gives null for a modal widget of another type, and polling goes on. The widget must
    // also be visible, because the callers read its position on the screen.
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal && modal->isVisible()) {
      // Stopped first, so that events handled inside the action cannot start it again.
      poll->stop();
      poll->deleteLater();
      action(modal);
    }
  });
  poll->start(5);
}

// A main window away from the screen's centre, so that a box centred on the
// screen shows.
void PlaceOffCentre(QWidget& window) {
  window.setGeometry(QRect(QPoint(40, 30), QSize(500, 360)));
  window.show();
}

bool CentredOn(const QWidget* dialog, const QWidget& window) {
  // Compares the outer frames, title bars included. Centres are whole pixels, so odd and even
  // sizes round differently: for a window centre at x 289, a dialog centre from 287 to 291 passes.
  const QPoint d = dialog->frameGeometry().center() - window.frameGeometry().center();
  return std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2;
}
}  // namespace

TEST_F(LanguageDialog, StartupDialogIsCentredOnTheMainWindow) {
  QWidget window;
  PlaceOffCentre(window);
  StartupSequence startup(&window, TSelML::Variant::Small, {}, {});
  // Stays a null rectangle if the dialog never appears. The check at the end uses this, since the
  // expectations inside the handler would then never run.
  QRect dialogFrame;
  WhenModalShows<TSelML>([&](TSelML* dialog) {
    dialogFrame = dialog->frameGeometry();
    EXPECT_TRUE(CentredOn(dialog, window)) << dialogFrame.x() << "," << dialogFrame.y();
    // The dialog has to be closed here, or the sequence would not get to done().
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
  });
  startup.arm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return startup.done(); }, 2000));
  EXPECT_FALSE(dialogFrame.isNull());
}

TEST_F(LanguageDialog, MessagesWithoutAWindowShowOverTheToolsWindow) {
  QWidget window;
  PlaceOffCentre(window);
  BoxMessenger boxes;  // the process-wide messenger has no window of its own
  // Starts as false, so the test also fails when no box was found.
  bool centred = false;
  WhenModalShows<QMessageBox>([&](QMessageBox* box) {
    centred = CentredOn(box, window);
    // show() returns only once the box is closed, so the handler must close it after measuring.
    box->accept();
  });
  boxes.show(QStringLiteral("A driver could not be read."));
  EXPECT_TRUE(centred);
}

TEST_F(LanguageDialog, EveryTextFitsItsControlInEitherLanguageAtAnyFontSize) {
  const QFont defaultFont = QApplication::font();
  QFont large = defaultFont;
  // Twice the default size stands in for a user's large system font. Two languages, two sizes and
  // two variants make eight dialogs.
  large.setPointSizeF(defaultFont.pointSizeF() * 2);
  for (const int language : {kMLEnglish, kMLJapanese})
    for (const QFont& font : {defaultFont, large})
      for (const TSelML::Variant variant : {TSelML::Variant::Standard, TSelML::Variant::Small}) {
        // The order matters: the font and the language are set before the dialog is made, so that
        // it is built with both.
        QApplication::setFont(font);
        ResetMLState();
        SetMLType(language);
        ApplyLanguageFont();
        TSelML dialog(variant, QStringLiteral("thumbsmith.ini"));
        dialog.show();
        // Sizes are measured only after the window is on screen, when its layout has been carried
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QString where = QStringLiteral("language %1, %2 pt: ").arg(language).arg(font.pointSizeF());
        // Each label must hold its text on one line; contentsRect leaves out the frame and
        // margins, where no text is drawn.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
          EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
              << (where + label->text()).toStdString();
        // This takes in push buttons, radio buttons and check boxes. The size hint counts the
        // indicator or border as well as the text.
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
          EXPECT_GE(button->width(), button->sizeHint().width()) << (where + button->text()).toStdString();
        for (const QWidget* control : dialog.findChildren<QWidget*>())
          EXPECT_TRUE(dialog.rect().contains(control->geometry())) << (where + control->objectName()).toStdString();
      }
  // The language and the application font belong to the whole process, so both are put back for
  // the tests that follow.
  ResetMLState();
  QApplication::setFont(defaultFont);
}

TEST_F(LanguageDialog, QtsOwnTextsFollowTheChosenLanguage) {
  // The question box's buttons and the file dialog's labels: Japanese after
  // a Japanese start-up, English again after an English one.
  // The locale too (dates, file types), and a file dialog made with its
  // window before the choice names its places in the chosen language.
  struct Case {
    int language;
    QString cancel, lookIn, computer, folder;
    QLocale locale;
  } cases[] = {{kMLJapanese, QStringLiteral("キャンセル"), QStringLiteral("アドレス:"), QStringLiteral("コンピュータ"),
                QStringLiteral("フォルダ"), QLocale(QLocale::Japanese, QLocale::Japan)},
               {kMLEnglish, QStringLiteral("Cancel"), QStringLiteral("Look in:"), QStringLiteral("Computer"),
                QStringLiteral("Folder"), QLocale::system()}};
  // Japanese comes first, so that the English round has something to undo.
  for (const Case& c : cases) {
    ResetMLState();
    SetMLType(c.language);
    QWidget window;
    // Made before the start-up sequence on purpose: its place names must follow a choice that
    // comes later.
    QFileDialog early(&window);
    // Only Qt's own dialog has the child widgets that are looked up below; a native one would not
    // offer them.
    early.setOption(QFileDialog::DontUseNativeDialog);
    StartupSequence startup(&window, TSelML::Variant::Standard, {}, {});
    startup.arm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup.done(); }, 2000));
    // A QLocale made without arguments is the application's default one, which the start-up has to
    // have set.
    EXPECT_EQ(QLocale().name(), c.locale.name());

    // A folder's row: its type and date as the dialog shows them.
    QTemporaryDir listed;
    ASSERT_TRUE(QDir(listed.path()).mkdir(QStringLiteral("sub")));
    early.setDirectory(listed.path());
    QString place, type, date;
    const QString sub = QDir(listed.path()).filePath(QStringLiteral("sub"));
    // The poll runs inside the dialog's event loop and belongs to the dialog, so it ends with it.
    auto* poll = new QTimer(&early);
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, [&] {
      place = early.findChild<QListView*>(QStringLiteral("sidebar"))->model()->index(0, 0).data().toString();
      const auto* files = early.findChild<QFileSystemModel*>();
      const QAbstractProxyModel* shown = early.proxyModel();
      // The dialog may show the folder model through a proxy. The row is then mapped to it, so
      // that the texts read are the ones on display.
      const QModelIndex row = shown ? shown->mapFromSource(files->index(sub)) : files->index(sub);
      // Column 2 of the file system model is the type and column 3 the date of the last change.
      type = row.siblingAtColumn(2).data().toString();
      date = row.siblingAtColumn(3).data().toString();
      // The model fills in the background, so the dialog stays open until both texts are there.
      // After 2000 ticks of 5 ms, about ten seconds, it is closed anyway and the checks below
      // fail.
      if ((!type.isEmpty() && !date.isEmpty()) || ++ticks > 2000) early.reject();
    });
    poll->start(5);
    ExecFileDialog(&early);
    EXPECT_EQ(place, c.computer);
    EXPECT_EQ(type, c.folder);
    const QDateTime modified = QFileInfo(sub).lastModified();
    EXPECT_EQ(date, c.locale.toString(modified, QLocale::ShortFormat));

    QString cancelText;
    WhenModalShows<QMessageBox>([&](QMessageBox* box) {
      // The ampersand only marks the shortcut letter and is not part of the visible word.
      cancelText = box->button(QMessageBox::Cancel)->text().remove(u'&');
      box->reject();
    });
    BoxMessenger(&window).ask(QStringLiteral("?"));
    // Only the length of the expected word is compared, so a shortcut letter added after it does
    // no harm.
    EXPECT_EQ(cancelText.left(c.cancel.size()), c.cancel) << cancelText.toStdString();

    // A second dialog, made after the choice this time; its label can be read without showing it.
    QFileDialog files(&window);
    files.setOption(QFileDialog::DontUseNativeDialog);
    const auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text().remove(u'&'), c.lookIn);
  }
}

TEST_F(LanguageDialog, AJapaneseLineIsDrawnInOneFont) {
  // Digits beside kana: the label's own font writes Japanese, so no fallback
  // font draws part of the line. English brings the default font back.
  const QFont defaultFont = QApplication::font();
  for (const int language : {kMLJapanese, kMLEnglish}) {
    ResetMLState();
    SetMLType(language);
    QWidget window;
    // The label exists before the start-up sequence, so the new font has to reach widgets that are
    // already there.
    QLabel line(QStringLiteral("元サイズ 123456バイト(120KB)"), &window);
    StartupSequence startup(&window, TSelML::Variant::Standard, {}, {});
    startup.arm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup.done(); }, 2000));
    auto writesJapanese = [&] {
      // QFontInfo gives the family really used, which may differ from the one asked for. That
      // family must itself list Japanese among its writing systems.
      return QFontDatabase::writingSystems(QFontInfo(line.font()).family()).contains(QFontDatabase::Japanese);
    };
    if (language == kMLJapanese)
      EXPECT_TRUE(QTest::qWaitFor(writesJapanese, 2000)) << QFontInfo(line.font()).family().toStdString();
    else
      EXPECT_EQ(QApplication::font(), defaultFont);
  }
}

TEST(FileDialogs, ReopenEmptyAndLeaveNoCompletionPopupBehind) {
  QTemporaryDir dir;
  // Two names begin with "alp" and one does not, so the typed start leaves a real choice to
  // complete.
  for (const char* name : {"alpha.png", "alpine.png", "beta.png"}) {
    QFile f(dir.filePath(QLatin1String(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QWidget window;
  window.show();
  QFileDialog dialog(&window);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDirectory(dir.path());
  auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(nameEdit, nullptr);

  // Type the start of a name, take the first completion with Return.
  QAbstractItemView* popup = nullptr;
  // Queued now and run once the dialog's event loop has started, because ExecFileDialog below does
  // not return before the dialog closes.
  QTimer::singleShot(0, &dialog, [&] {
    nameEdit->setFocus();
    QTest::keyClicks(nameEdit, QStringLiteral("alp"));
  });
  // The completions come from a folder model filled on another thread: ask
  // again now and then until the pop-up shows, and give up after a while.
  auto* poll = new QTimer(&dialog);
  int ticks = 0;
  QObject::connect(poll, &QTimer::timeout, [&] {
    QCompleter* completer = nameEdit->completer();
    if (!completer || !completer->popup()->isVisible()) {
      // Asks again on every 50th tick, about every 250 ms; 3000 ticks, about 15 seconds, end the
      // wait.
      if (++ticks % 50 == 0 && completer) completer->complete();
      if (ticks > 3000) dialog.reject();
      return;
    }
    // Stopped before the key strokes, so that no later tick sends them again.
    poll->stop();
    popup = completer->popup();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    // Return in the pop-up may only fill in the name, in which case a second one in the edit field
    // accepts the dialog.
    if (dialog.isVisible()) QTest::keyClick(nameEdit, Qt::Key_Return);
  });
  poll->start(5);
  ASSERT_EQ(ExecFileDialog(&dialog), QDialog::Accepted);
  // Either "alpha.png" or "alpine.png" will do; the order of the completions is not tested.
  EXPECT_TRUE(dialog.selectedFiles().value(0).startsWith(dir.filePath(QStringLiteral("alp"))))
      << dialog.selectedFiles().value(0).toStdString();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->isVisible());
  // A folder listing that ends after the dialog has closed starts the
  // completion again, as here: its pop-up does not stay on screen.
  nameEdit->completer()->complete();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }, 2000));

  // A text the field never holds, so an empty result shows that the field was read and found
  // empty.
  QString reopened = QStringLiteral("not shown");
  QTimer::singleShot(0, &dialog, [&] {
    reopened = nameEdit->text();
    dialog.reject();
  });
  EXPECT_EQ(ExecFileDialog(&dialog), QDialog::Rejected);
  EXPECT_EQ(reopened, QString());

  QTimer::singleShot(0, &dialog, [&] {
    reopened = nameEdit->text();
    dialog.reject();
  });
  // A name passed to the call appears in the field, in place of the empty one of the run before.
  ExecFileDialog(&dialog, QStringLiteral("Auto detect filename.ipk"));
  EXPECT_EQ(reopened, QStringLiteral("Auto detect filename.ipk"));
}

TEST(FileDialogs, FirstRunStartsInTheWindowsFolderLaterRunsWhereTheLastEnded) {
  QTemporaryDir given, visited;
  QWidget window;
  window.show();
  QFileDialog dialog(&window);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Runs the dialog, notes its folder, goes to goTo (when given) and cancels.
  auto run = [&](const QString& firstFolder, const QString& goTo) {
    QString shown;
    QTimer::singleShot(0, &dialog, [&] {
      shown = dialog.directory().absolutePath();
      // The folder is changed before the cancel, so the next run shows whether a cancelled dialog
      // also keeps its last folder.
      if (!goTo.isEmpty()) dialog.setDirectory(goTo);
      dialog.reject();
    });
    ExecFileDialog(&dialog, {}, firstFolder);
    return shown;
  };
  EXPECT_EQ(run(given.path(), visited.path()), QDir(given.path()).absolutePath());
  // The same first folder is given again but no longer counts: the dialog opens where the first
  // run ended.
  EXPECT_EQ(run(given.path(), {}), QDir(visited.path()).absolutePath());
}

TEST(ImageControl, BecomesAnOpaqueBlackPictureOfItsSize) {
  QLabel control;
  PrepareImageControl(&control, QSize(12, 7));
  const QImage image = control.pixmap().toImage();
  EXPECT_EQ(image.size(), QSize(12, 7));
  // Pixel 11, 6 is the bottom right corner of a 12 by 7 picture, so the black reaches the far
  // edge.
  EXPECT_EQ(image.pixelColor(11, 6), QColor(Qt::black));
  // The attribute tells Qt that the widget paints all of its area itself, so the background is not
  // erased first.
  EXPECT_TRUE(control.testAttribute(Qt::WA_OpaquePaintEvent));
}

int main(int argc, char** argv) {
  // Widgets need a QApplication, so it is made before the first test and outlives the last.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
