// SPDX-License-Identifier: MIT
// The wallforge main window and options window on the offscreen platform:
// first start, captions, the settings file, the options window's OK and
// Cancel, the preview and its sliders, the colour swatch, drops of files and
// folders, the run with its progress, cancel and log, and the pack compared
// with the one batch mode writes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <memory>

#include "batch.h"
#include "colorpick.h"
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "../support/completionrecorder.h"
#include "../support/gate.h"
#include "ui/colorswatch.h"
#include "ui/window_colorpick.h"
#include "ui/window_main.h"
#include "ui/window_option.h"
#include "widgets/selml.h"
#include "widgets/startup.h"

namespace {

// The limit for waits on a whole run. Waits without it take qWaitFor's default of five seconds,
// which is meant for start-up, dialogs and buttons.
constexpr int kRunTimeoutMs = 60000;

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A file that cannot be opened reads as empty bytes, just like an empty one. Tests that care about
// the difference ask QFile::exists instead.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts four bytes together with the lowest first, so 18 00 00 00 (hex) gives 24. The view as
// uint8_t keeps bytes from 0x80 up from being sign-extended. No bound is checked: offset + 4 must
// not exceed the size.
uint32_t U32At(const QByteArray& bytes, int offset) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData() + offset);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// QImages of different formats never compare equal, so everything read from a label is brought to
// one format. In RGB32 the alpha reads as 255, which lets a pixel be compared with qRgb directly.
QImage Shown(const QLabel* control) { return control->pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

// A picture with gradients and a disc, different for each seed.
QImage TestImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  // The seed shifts red and blue, and the mask wraps them into a byte. With width 80, x = 40 gives
  // red 127 for seed 0 and 197 for seed 1; for seed 5 the sum 477 wraps to 221.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(
          x, y, qRgb((x * 255 / width + seed * 70) & 255, (y * 255 / height) & 255, ((x ^ y) * 5 + seed * 30) & 255));
  QPainter painter(&image);
  painter.setBrush(QColor(20 + seed * 50, 200, 90));
  painter.drawEllipse(width / 4, height / 4, width / 2, height / 2);
  return image;
}

// Records messages and lets a test look at the window while each is shown.
struct ObservingMessenger : RecordingMessenger {
  // The hook runs before the text is recorded, so inside it the list of shown messages does not
  // yet hold this one. What it sees is the window at the moment the message comes up.
  void show(const QString& text) override {
    if (onShow) onShow(text);
    RecordingMessenger::show(text);
  }
  // Failures pass through the same hook as information, so a test needs only one to watch both.
  void error(const QString& text) override {
    if (onShow) onShow(text);
    RecordingMessenger::error(text);
  }
  // May stay empty. The tests set lambdas that hold references to their own locals, so a hook must
  // be replaced before those locals go out of scope if messages can still come.
  std::function<void(const QString&)> onShow;
};

// Gives each test its own temporary folder for settings, readmes, pack and log. The usual path is
// StoreSettings, Started, an action such as DropPaths, WaitForIdle, then checks on the controls,
// the files and the recorded messages. The window is a local of the test, so it is destroyed
// before the messenger and the folder it uses.
class WindowTest : public testing::Test {
 protected:
  // The language state and the settings path belong to the process, not to a window, so they are
  // set before each test and put back after it. The settings file itself is not created here: a
  // test that stores nothing gets a first start.
  void SetUp() override {
    ResetMLState();
    SetSettingsPath(ini);
    QDir().mkpath(data);
  }
  // Runs after the test body has ended, when the window, a local there, is already gone and can no
  // longer save to this path.
  void TearDown() override {
    SetSettingsPath({});
    ResetMLState();
  }

  // Replaces the whole file. The given lines come after the [system] section, so they must open a
  // section of their own and end in CRLF. With empty lines only the language is stored, which is
  // enough for start-up to finish without the language dialog.
  void StoreSettings(const QByteArray& lines, int language = kMLEnglish) {
    QFile file(ini);
    // A failed ASSERT leaves only this helper; the test that called it goes on, marked as failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[system]\r\nisJP=" + QByteArray::number(language) + "\r\n" + lines);
  }
  // Each file holds its own name, so the text in the memo tells which of the two was read.
  void ShipReadmes() {
    for (const char* name : {"readme_eng.txt", "readme_jpn.txt"}) {
      QFile file(data + QLatin1String(name));
      // The name is simply appended, which is why the data path has to end in a slash.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("This is ") + name);
    }
  }

  // A window whose files live in the test's folder, before its start-up.
  std::unique_ptr<TMain> Window(const QStringList& arguments = {}) {
    // The paths are set before the window is shown, because showing it begins the start-up, which
    // reads the readme and, with folders as arguments, goes on to a run.
    auto window = std::make_unique<TMain>(&messenger, arguments);
    window->packFile = dir.filePath("bgpack.dat");
    window->logFile = dir.filePath("wallforge.log");
    window->dataDir = data;
    return window;
  }
  std::unique_ptr<TMain> Started() {
    auto window = Window();
    window->show();
    // EXPECT, because ASSERT cannot be used in a function that returns a value. The window is
    // returned even if start-up did not finish in time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->startup()->done(); }));
    return window;
  }

  // Folder("trip", 2) makes trip-0.png and trip-1.png, each 80 x 60. Picture i is drawn with seed
  // + i, so pictures in one folder differ. A count of 0 leaves an empty folder, which one of the
  // tests needs.
  QString Folder(const QString& name, int pictures, int seed = 0) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    for (int i = 0; i < pictures; ++i)
      TestImage(80, 60, seed + i).save(folder + QStringLiteral("/%1-%2.png").arg(name).arg(i));
    return folder;
  }

  // Holds a run at the gate once the first picture's first step is done.
  static void HoldAtFirstPicture(TMain& window, Gate& gate) {
    // Later steps and pictures pass without stopping. The hook keeps a reference to the gate, so
    // the test must open it and wait for the run to end before the gate goes out of scope.
    window.runProgressHook = [&gate](const BuildProgress& p) {
      if (p.index == 1 && p.position == 1) gate.pass();
    };
  }
  // Handles events while it waits, so the window can take in what the run reports. It returns true
  // at once if nothing is running; calling it right after DropPaths works because the window is
  // busy by the time that returns. False means the time ran out.
  static bool WaitForIdle(TMain& window) {
    return QTest::qWaitFor([&] { return !window.busy(); }, kRunTimeoutMs);
  }

  // Declared first because the two paths below are built from it, and members are initialised in
  // the order of declaration. It is also destroyed last, and removes the folder with everything in
  // it.
  QTemporaryDir dir;
  QString ini = dir.filePath("wallforge.ini");
  QString data = dir.filePath("wallforge-data/");
  ObservingMessenger messenger;
  // No test hands it to a window: it takes the completion boxes for as long as the fixture exists,
  // so a finished run does not wait for a user.
  CompletionRecorder completions;
};

// ---- start-up and settings ------------------------------------------------

TEST_F(WindowTest, FirstStartWithoutSettingsFile) {
  ShipReadmes();
  // Not Started(), which would wait for a start-up that cannot end until the language dialog is
  // answered.
  auto window = Window();
  // No settings file: the language dialog asks; English, not stored. It
  // runs its own event loop, so it is answered from a timer once shown.
  QTimer answer;
  // The timer fires every 5 ms until the dialog is visible. It is stopped before the click, so no
  // later tick can answer a second time.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    TSelML* dialog = window->startup()->SelML();
    if (!dialog->isVisible()) return;
    answer.stop();
    dialog->ENRadioBtn->setChecked(true);
    dialog->BitBtn1->click();
  });
  answer.start(5);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->startup()->done(); }));

  EXPECT_EQ(window->windowTitle(), QStringLiteral("BG package maker for Tessaro2."));
  EXPECT_EQ(window->GlassLevBar->value(), 5);
  EXPECT_EQ(window->PastelLevBar->value(), 96);
  EXPECT_EQ(window->GlassLevLbl->text(), QStringLiteral("5"));
  EXPECT_EQ(window->PastelLevLbl->text(), QStringLiteral("96"));
  // The swatch: white inside a black frame.
  const QImage swatch = Shown(window->PastelColImg);
  // ASSERT, since the pixels below may only be read if the image has this size.
  ASSERT_EQ(swatch.size(), QSize(20, 20));
  EXPECT_EQ(swatch.pixel(10, 10), qRgb(255, 255, 255));
  // The four corners and the middles of the top and left edges.
  for (const QPoint corner : {QPoint(0, 0), QPoint(19, 0), QPoint(19, 19), QPoint(0, 19), QPoint(10, 0), QPoint(0, 10)})
    EXPECT_EQ(swatch.pixel(corner), qRgb(0, 0, 0));
  const TOption* o = window->Option;
  EXPECT_TRUE(o->AutoChangeChk->isChecked());
  EXPECT_EQ(o->AutoChangeTimeSecLst->currentText(), QStringLiteral("3"));
  for (QCheckBox* on : {o->Dither15bitChk, o->NotUseFilterWithDesktopChk, o->NotDrawHelpTextChk,
                        o->TopBottomSameImageChk, o->SpaceClippingChk, o->SSApplyChk, o->SSUseFilterChk})
    EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
  EXPECT_FALSE(o->SSNotDrawDaysChk->isChecked());
  // Disabled but still checked: the option keeps its state while it has no effect, and is saved
  // below as 1.
  EXPECT_FALSE(o->SpaceClippingChk->isEnabled());  // the screens share one image
  EXPECT_TRUE(o->SSUseFilterChk->isEnabled());
  EXPECT_FALSE(window->CancelBtn->isVisible());
  EXPECT_FALSE(window->CancelBtn->isEnabled());
  EXPECT_TRUE(window->MoreSettingBtn->isVisible());
  EXPECT_EQ(window->ReadmeMemo->toPlainText(), QStringLiteral("This is readme_eng.txt"));
  // Answering the dialog has written nothing; the file first appears when the window closes.
  EXPECT_FALSE(QFile::exists(ini));

  window->close();
  // Closing writes the thirteen keys, in this order, and no language.
  const QByteArray expected =
      "[ConvertSettings]\r\nGlassLev=5\r\nPastelLev=96\r\nPastelColor=16777215\r\nAutoChangeChk=1\r\n"
      "AutoChangeTimeSecLst=2\r\nDither15bitChk=1\r\nNotUseFilterWithDesktopChk=1\r\nNotDrawHelpTextChk=1\r\n"
      "SpaceClippingChk=1\r\nSSApplyChk=1\r\nSSUseFilterChk=1\r\nSSNotDrawDaysChk=0\r\nTopBottomSameImageChk=1\r\n";
  // Compared byte by byte, so order and line ends count too. 16777215 is 0xFFFFFF, white.
  // AutoChangeTimeSecLst holds the index in the list, not the seconds: index 2 is the entry "3".
  EXPECT_EQ(ReadAll(ini), expected);
}

TEST_F(WindowTest, CaptionsReadmeAndLevelTextsInEachLanguage) {
  struct Case {
    int language;
    QString dd, more, option, none, readme, autoChange, swatchTip;
  };
  const Case cases[] = {
      {kMLEnglish, "Please drag and drop folder for background image. (.png/.jpg/.bmp)", "More setting", "More setting",
       "None", "This is readme_eng.txt", "The wallpaper is automatically switched.", "The pastel colour."},
      {kMLJapanese, "背景用画像ファイル (.png/.jpg/.bmp) の入ったフォルダをドラッグ＆ドロップしてください。",
       "詳細設定", "詳細設定", "無し", "This is readme_jpn.txt", "指定時間で壁紙を切り替える。", "パステル色です。"},
  };
  ShipReadmes();
  for (const Case& c : cases) {
    // The language chosen by the previous window would otherwise carry over into this one.
    ResetMLState();
    // Level 0 makes the label show its word instead of a number, so that this text is checked in
    // both languages as well.
    StoreSettings("[ConvertSettings]\r\nGlassLev=0\r\n", c.language);
    auto window = Started();
    EXPECT_EQ(window->DDLbl->text(), c.dd);
    EXPECT_EQ(window->MoreSettingBtn->text(), c.more);
    EXPECT_EQ(window->Option->windowTitle(), c.option);
    EXPECT_EQ(window->Option->AutoChangeChk->text(), c.autoChange);
    EXPECT_EQ(window->GlassLevLbl->text(), c.none);
    EXPECT_EQ(window->ReadmeMemo->toPlainText(), c.readme);
    // Once a language is chosen, no bar may be left in the text; the tool tips below are held to
    // the same rule.
    EXPECT_FALSE(window->Option->AutoChangeTimeSecUnitLbl->text().contains(u'|'));
    // The sliders, the swatch and every option explain themselves in the chosen language.
    EXPECT_TRUE(window->PastelColImg->toolTip().startsWith(c.swatchTip))
        << window->PastelColImg->toolTip().toStdString();
    QList<QWidget*> explained{window->GlassLevBar, window->PastelLevBar, window->Option->AutoChangeTimeSecLst};
    for (QCheckBox* box : window->Option->findChildren<QCheckBox*>()) explained << box;
    // Two sliders, the list of seconds and nine check boxes. A check box added to the options
    // window makes this fail until it is counted here.
    ASSERT_EQ(explained.size(), 12);
    for (QWidget* control : explained) {
      EXPECT_FALSE(control->toolTip().isEmpty()) << control->objectName().toStdString();
      EXPECT_FALSE(control->toolTip().contains(u'|')) << control->objectName().toStdString();
      const QString tip = control->toolTip();
      // Kana, kanji and the Japanese full stop lie at 0x3000 and above, English letters far below.
      // One such character is enough, so a Japanese tip may still contain Latin words.
      const bool japanese = std::any_of(tip.begin(), tip.end(), [](QChar ch) { return ch.unicode() >= 0x3000; });
      EXPECT_EQ(japanese, c.language == kMLJapanese) << control->objectName().toStdString();
    }
  }
}

// No readme is put into the data folder here. The error goes into the memo, and a slider moved
// afterwards must still redraw the preview.
TEST_F(WindowTest, AMissingReadmeIsReportedInTheMemoAndTheWindowWorksOn) {
  StoreSettings({});
  auto window = Started();
  EXPECT_TRUE(window->ReadmeMemo->toPlainText().startsWith(QStringLiteral("The readme file could not be read:")));
  EXPECT_TRUE(window->ReadmeMemo->toPlainText().contains(QStringLiteral("readme_eng.txt")));
  // Created after start-up, so redraws made while starting are not counted.
  QSignalSpy redrawn(window.get(), &TMain::previewRedrawn);
  window->GlassLevBar->setValue(2);
  EXPECT_EQ(redrawn.size(), 1);
}

TEST_F(WindowTest, StoredSettingsAreReadIntoTheControls) {
  // The values differ from the defaults, so each one checked below must have come from the file.
  // The last is no number, to show that one bad value does not spoil the others.
  StoreSettings(
      "[ConvertSettings]\r\nGlassLev=2\r\nPastelLev=256\r\nPastelColor=255\r\nAutoChangeTimeSecLst=14\r\n"
      "TopBottomSameImageChk=0\r\nSSApplyChk=0\r\nSSNotDrawDaysChk=1\r\nDither15bitChk=junk\r\n");
  auto window = Started();
  EXPECT_EQ(window->GlassLevBar->value(), 2);
  EXPECT_EQ(window->PastelLevBar->value(), 256);
  // The colour has red in its lowest byte, the reverse of qRgb: 255 is pure red here, and the
  // preview below must show qRgb(255, 0, 0).
  EXPECT_EQ(window->pastelColor(), 0xFFu);
  // The list starts at 1, so index 14 is the entry "15".
  EXPECT_EQ(window->Option->AutoChangeTimeSecLst->currentText(), QStringLiteral("15"));
  // This option depends on the one for a shared image, which the file turns off; the next depends
  // on SSApplyChk in the other direction and is therefore disabled.
  EXPECT_TRUE(window->Option->SpaceClippingChk->isEnabled());
  EXPECT_FALSE(window->Option->SSUseFilterChk->isEnabled());
  EXPECT_TRUE(window->Option->SSNotDrawDaysChk->isChecked());
  EXPECT_TRUE(window->Option->Dither15bitChk->isChecked());  // not an integer: the design state
  // Pastel 256 in pure red: the filtered preview is flat red.
  const QImage shown = Shown(window->PrvDstImg);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(200, 150), qRgb(255, 0, 0));
}

TEST_F(WindowTest, OptionsCancelRestoresTheStateSavedBeforeOpeningAndOkKeepsTheChanges) {
  StoreSettings({});
  auto window = Started();
  TOption* o = window->Option;
  // Cancel comes first because it must bring back the starting state, from which the second pass
  // makes the same clicks. After OK they would switch the options back.
  for (bool ok : {false, true}) {
    // The click on the button below does not return until the dialog is closed, so the dialog is
    // operated from a timer that fires in its event loop. The references stay valid for the same
    // reason.
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(QTest::qWaitFor([&] { return o->isVisible(); }));
      o->TopBottomSameImageChk->click();  // off: the gap option becomes available
      EXPECT_TRUE(o->SpaceClippingChk->isEnabled());
      o->SSApplyChk->click();
      EXPECT_FALSE(o->SSUseFilterChk->isEnabled());
      o->AutoChangeTimeSecLst->setCurrentIndex(9);
      o->SSNotDrawDaysChk->click();
      (ok ? o->OKBtn : o->CancelBtn)->click();
    });
    window->MoreSettingBtn->click();
    // The box starts checked and the click clears it. OK leaves it cleared, Cancel checks it
    // again, hence !ok here and ok for the options that start out the other way.
    EXPECT_EQ(o->TopBottomSameImageChk->isChecked(), !ok);
    EXPECT_EQ(o->SpaceClippingChk->isEnabled(), ok);
    EXPECT_EQ(o->SSApplyChk->isChecked(), !ok);
    EXPECT_EQ(o->SSUseFilterChk->isEnabled(), !ok);
    EXPECT_EQ(o->AutoChangeTimeSecLst->currentIndex(), ok ? 9 : 2);
    EXPECT_EQ(o->SSNotDrawDaysChk->isChecked(), ok);
  }
  // OK keeps the states in the controls; the file gets them at the next save.
  EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("ConvertSettings"), QStringLiteral("AutoChangeTimeSecLst"), -1), 2);
  window->close();
  EXPECT_EQ(IniFile(ini).readInteger(QStringLiteral("ConvertSettings"), QStringLiteral("AutoChangeTimeSecLst"), -1), 9);
}

TEST_F(WindowTest, TheWindowKeepsItsSizeWhenTheCaptionsTakeTheirLanguage) {
  ShipReadmes();
  for (int language : {kMLEnglish, kMLJapanese}) {
    ResetMLState();
    StoreSettings({}, language);
    // Started() would return too late: the size has to be taken while the captions still hold both
    // languages.
    auto window = Window();
    window->show();
    // Delivers only pending layout requests. The controls get their places, while start-up stays
    // where it is, as the next line makes sure.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_FALSE(window->startup()->done());
    const QSize bilingual = window->size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->startup()->done(); }));
    // Without this a layout still pending could change the size after it was compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(window->size(), bilingual) << language;
  }
}

// ---- preview --------------------------------------------------------------

TEST_F(WindowTest, SlidersRedrawOncePerChangeOfPosition) {
  StoreSettings({});
  auto window = Started();
  QSignalSpy redrawn(window.get(), &TMain::previewRedrawn);
  // From 5 to 6 and back are two changes; setting 5 again is none. That makes two redraws.
  window->GlassLevBar->setValue(6);
  window->GlassLevBar->setValue(5);
  window->GlassLevBar->setValue(5);
  EXPECT_EQ(redrawn.size(), 2);
  // Pastel 96 to 0 counts once, its repeat does not, and glass 5 to 0 counts once: four in all.
  window->PastelLevBar->setValue(0);
  window->PastelLevBar->setValue(0);
  window->GlassLevBar->setValue(0);
  EXPECT_EQ(redrawn.size(), 4);
  EXPECT_EQ(window->GlassLevLbl->text(), QStringLiteral("None"));
  EXPECT_EQ(window->PastelLevLbl->text(), QStringLiteral("None"));
  // Both filters off: the filtered preview is the source itself.
  EXPECT_EQ(Shown(window->PrvDstImg), Shown(window->PrvSrcImg));
  window->PastelLevBar->setValue(256);
  EXPECT_EQ(Shown(window->PrvDstImg).pixel(128, 96), qRgb(255, 255, 255));  // flat white
}

TEST_F(WindowTest, TheSwatchOpensThePickerWithMagentaAndTakesItsColourOnOk) {
  // 65280 is 0x00FF00. Level 256 covers the picture with the colour alone, so a single pixel of
  // the preview tells which colour is in use.
  StoreSettings("[ConvertSettings]\r\nPastelLev=256\r\nPastelColor=65280\r\n");  // pure green
  auto window = Started();
  // Cancel first, while the stored green is still there to be kept; OK then replaces it.
  for (bool ok : {false, true}) {
    uint32_t opened = 0;
    QTimer::singleShot(0, [&] {
      TColorPick* pick = window->ColorPick;
      EXPECT_TRUE(QTest::qWaitFor([&] { return pick->isVisible(); }));
      opened = pick->masterColor();
      // White differs from both the stored green and the magenta the picker opens with, so it can
      // only come from this choice.
      pick->CustomColorBox->setCurrentIndex(45);  // "FFFFFF まっ白"
      pick->CustomColorBoxChange(45);
      (ok ? pick->OKBtn : pick->CancelBtn)->click();
    });
    // The press alone opens the picker. Sending the event returns after the picker has closed, so
    // the checks below see the outcome.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(window->PastelColImg->mapToGlobal(QPoint(5, 5))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->PastelColImg, &press);
    // Not the current colour: the picker starts from magenta in both passes.
    EXPECT_EQ(opened, 0xFF00FFu);
    EXPECT_EQ(window->pastelColor(), ok ? 0xFFFFFFu : 0x00FF00u);
    EXPECT_EQ(Shown(window->PastelColImg).pixel(10, 10), ok ? qRgb(255, 255, 255) : qRgb(0, 255, 0));
    EXPECT_EQ(Shown(window->PrvDstImg).pixel(10, 10), ok ? qRgb(255, 255, 255) : qRgb(0, 255, 0));
  }
}

TEST_F(WindowTest, TheSwatchIsReachedWithTabShowsItsFocusAndOpensThePickerFromTheKeyboard) {
  StoreSettings({});
  auto window = Started();
  // Only a widget in the active window can hold the keyboard focus, and hasFocus() below depends
  // on that.
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  window->GlassLevBar->setFocus();
  const QImage unfocused = window->PastelColImg->grab().toImage();
  // Ten steps at most, so a swatch missing from the tab order fails the test instead of keeping it
  // in the loop.
  for (int tabs = 0; tabs < 10 && !window->PastelColImg->hasFocus(); ++tabs)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(window->PastelColImg->hasFocus());
  const QImage focused = window->PastelColImg->grab().toImage();
  EXPECT_NE(focused, unfocused) << "the focus is drawn";
  EXPECT_EQ(focused.pixel(12, 12), unfocused.pixel(12, 12)) << "around the colour, not over it";

  // Each key opens the picker as a click does; the chosen colour is taken.
  const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Space, 45}, {Qt::Key_Return, 50}, {Qt::Key_Enter, 23}};
  // Each key picks another item, so a key that did nothing would leave the colour of the one
  // before and be noticed.
  for (const auto& [key, item] : keys) {
    QTimer::singleShot(0, [&, item] {
      TColorPick* pick = window->ColorPick;
      ASSERT_TRUE(QTest::qWaitFor([&] { return pick->isVisible(); }));
      pick->CustomColorBoxChange(item);
      pick->OKBtn->click();
    });
    QTest::keyClick(window->PastelColImg, key);
    EXPECT_EQ(window->pastelColor(), NamedColorValue(NamedColorItems()[item])) << key;
  }
}

// ---- drops and runs -------------------------------------------------------

TEST_F(WindowTest, AFileDroppedBeforeAFolderMakesOnlyThePreview) {
  // With both filters off the filtered preview must show the same red as the source.
  StoreSettings("[ConvertSettings]\r\nGlassLev=0\r\nPastelLev=0\r\n");
  auto window = Started();
  const QString folder = Folder("trip", 2);
  const QString file = dir.filePath("red.png");
  QImage red(64, 48, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(file));
  // The first path decides: with a file in front, the folder behind it starts no run, so neither
  // pack nor log appears.
  window->DropPaths({file, folder});
  ASSERT_TRUE(WaitForIdle(*window));
  EXPECT_FALSE(QFile::exists(window->packFile));
  EXPECT_FALSE(QFile::exists(window->logFile));
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Show preview from file. red.png"));
  EXPECT_EQ(window->ReadmeMemo->toPlainText(), QStringLiteral("-------------\nCreate preview red.png"));
  EXPECT_EQ(Shown(window->PrvSrcImg).pixel(128, 96), qRgb(255, 0, 0));
  EXPECT_EQ(Shown(window->PrvDstImg).pixel(128, 96), qRgb(255, 0, 0));
  EXPECT_EQ(window->PrgBar->value(), 0);
  EXPECT_TRUE(messenger.shown.isEmpty());
  // From now on the sliders filter the dropped picture.
  window->PastelLevBar->setValue(256);
  EXPECT_EQ(Shown(window->PrvSrcImg).pixel(128, 96), qRgb(255, 0, 0));
  EXPECT_EQ(Shown(window->PrvDstImg).pixel(128, 96), qRgb(255, 255, 255));

  // A file that is no picture, and a FIFO that would never end: the load
  // error with the folder and the name, and the window goes on.
  const QString broken = dir.filePath("broken.jpg");
  // Opening for writing creates the file; it stays empty and so holds no picture data.
  QFile(broken).open(QIODevice::WriteOnly);
  const QString fifo = dir.filePath("pipe.png");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {broken, fifo}) {
    // Cleared for each path, so the count below belongs to this drop alone.
    messenger.shown.clear();
    window->DropPaths({path});
    ASSERT_TRUE(WaitForIdle(*window));
    ASSERT_EQ(messenger.shown.size(), 1);
    EXPECT_TRUE(messenger.shown[0].startsWith(QStringLiteral("Image file load error.\n") + dir.path() + u'/' +
                                              QFileInfo(path).fileName()));
  }
}

TEST_F(WindowTest, LoadErrorsSpeakTheChosenLanguage) {
  const QString broken = dir.filePath("broken.png");
  QFile(broken).open(QIODevice::WriteOnly);
  const QString folder = Folder("mixed", 1);
  // The folder also holds one good picture, so the run fails because of this file and not for lack
  // of pictures.
  QFile::copy(broken, folder + QStringLiteral("/zz.png"));
  const std::pair<int, QString> cases[] = {{kMLEnglish, "Image file load error.\n"},
                                           {kMLJapanese, "画像ファイルを読み込めませんでした。\n"}};
  for (const auto& [language, heading] : cases) {
    ResetMLState();
    StoreSettings({}, language);
    auto window = Started();
    messenger.shown.clear();
    window->DropPaths({broken});  // the preview of one file
    ASSERT_TRUE(WaitForIdle(*window));
    window->DropPaths({folder});  // a run with a picture that does not load
    ASSERT_TRUE(WaitForIdle(*window));
    ASSERT_EQ(messenger.shown.size(), 2) << messenger.shown.join(u'/').toStdString();
    // Only the beginning is compared: the heading in the right language and then the path. What
    // follows the path is left open.
    EXPECT_EQ(messenger.shown[0].left(heading.size() + broken.size()), heading + broken) << language;
    EXPECT_EQ(messenger.shown[1].left(heading.size() + folder.size()), heading + folder) << language;
    EXPECT_EQ(messenger.errors, messenger.shown);  // failures, not information
    // The shown messages are cleared at the top of the loop but the errors are not, and the two
    // lists must match again in the next pass.
    messenger.errors.clear();
  }
}

TEST_F(WindowTest, AFailedPreviewSaysSoOnTheStatusLine) {
  StoreSettings({});
  auto window = Started();
  const QString broken = dir.filePath("broken.jpg");
  QFile(broken).open(QIODevice::WriteOnly);
  QString statusAtMessage;
  // Reads the status line while the message is up, when a user would see both together. A status
  // set only afterwards would pass the last check but not this one.
  messenger.onShow = [&](const QString&) { statusAtMessage = window->DDLbl->text(); };
  window->DropPaths({broken});
  ASSERT_TRUE(WaitForIdle(*window));
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_EQ(statusAtMessage, QStringLiteral("Image file load error. broken.jpg"));
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Image file load error. broken.jpg"));
}

TEST_F(WindowTest, TheStatusLineTellsHowTheRunEndedBeforeItsMessage) {
  StoreSettings({});
  auto window = Started();
  struct Case {
    QString folder, packFile, status, message;
  };
  const Case cases[] = {
      {Folder("done", 2), dir.filePath("bgpack.dat"), "Complited.", "BG package file"},
      {Folder("unwritable", 1), dir.filePath("no-such-folder/bgpack.dat"), "Conversion failed.", "Can not create"},
      {Folder("empty", 0), dir.filePath("bgpack.dat"), "Not found image files in folder.", "Not found image files"},
  };
  // The same window takes all three cases, so each ending must also replace the status left by the
  // one before.
  for (const Case& c : cases) {
    window->packFile = c.packFile;
    messenger.shown.clear();
    completions.texts.clear();
    // A written pack is told by the completion box, a failure by a message.
    QStringList statusAtMessage;
    // Both hooks write to one list. Whichever way the end is told, the list must hold exactly one
    // entry, so a run that told its end twice would fail here.
    messenger.onShow = [&](const QString&) { statusAtMessage << window->DDLbl->text(); };
    completions.onShow = [&](CompletionBox&) { statusAtMessage << window->DDLbl->text(); };
    window->DropPaths({c.folder});
    ASSERT_TRUE(WaitForIdle(*window));
    const QStringList told = messenger.shown + completions.texts;
    ASSERT_EQ(told.size(), 1) << c.folder.toStdString();
    EXPECT_TRUE(told[0].startsWith(c.message)) << told[0].toStdString();
    EXPECT_EQ(statusAtMessage, QStringList{c.status});
    EXPECT_EQ(window->DDLbl->text(), c.status);
  }
}

TEST_F(WindowTest, TwoFoldersMakeTwoRunsAndTheSecondPackRemainsAsBatchModeWritesIt) {
  StoreSettings("[ConvertSettings]\r\nGlassLev=3\r\nPastelLev=40\r\nPastelColor=12632256\r\n");
  auto window = Started();
  // Seeds 0 to 2 here and 5 to 6 below: no picture of the first folder is the same as one of the
  // second.
  const QString first = Folder("first", 3, 0);
  const QString second = Folder("second", 2, 5);
  // The completion box comes when the window is back to its idle buttons.
  QStringList buttonsAtMessage;
  completions.onShow = [&](CompletionBox&) {
    buttonsAtMessage
        << QStringLiteral("%1 %2").arg(window->CancelBtn->isVisible()).arg(window->MoreSettingBtn->isVisible());
  };
  // Has the recorder press the box's button for opening the folder; the addresses asked for are
  // compared below.
  completions.pressOpenFolder = true;
  window->DropPaths({first, second});
  // Busy as soon as the drop returns. The two runs then follow each other without a gap in which
  // WaitForIdle would stop early.
  EXPECT_TRUE(window->busy());
  ASSERT_TRUE(WaitForIdle(*window));

  const QByteArray pack = ReadAll(window->packFile);
  // Makes sure that the header fields read below lie inside the data.
  ASSERT_GE(pack.size(), 24);
  EXPECT_EQ(pack.left(4), QByteArray("BGP1"));
  EXPECT_EQ(U32At(pack, 8), 2u);  // the second folder's two pictures
  EXPECT_EQ(U32At(pack, 12), 24u);
  const QString log = QString::fromUtf8(ReadAll(window->logFile));
  // The log starts with the second folder's names, so each run writes it anew instead of adding to
  // it.
  EXPECT_TRUE(log.startsWith(QStringLiteral("second-0.png\r\nsecond-1.png\r\n-------------\r\n1/2 second-0.png\r\n")));
  EXPECT_TRUE(log.endsWith(QStringLiteral("Complited.\r\n")));
  // The log ends with a line break and the memo does not; apart from that and the kind of line
  // end, the texts are the same.
  EXPECT_EQ(window->ReadmeMemo->toPlainText() + QStringLiteral("\n"),
            QString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Complited."));
  const QString done = QStringLiteral(
      "BG package file created:\n%1\nPictures in the pack: %2\nPlease copy it to the tessaro2 folder in your SD card.");
  // One box for each run, with three and then two pictures, both naming the same pack file.
  EXPECT_EQ(completions.texts, QStringList({done.arg(window->packFile).arg(3), done.arg(window->packFile).arg(2)}));
  EXPECT_EQ(completions.opened, QList<QUrl>(2, QUrl::fromLocalFile(dir.path())));
  EXPECT_TRUE(messenger.shown.isEmpty());
  // Cancel hidden, More setting visible, as 0 and 1, once for each box.
  EXPECT_EQ(buttonsAtMessage, QStringList({"0 1", "0 1"}));
  EXPECT_FALSE(window->CancelBtn->isVisible());
  EXPECT_TRUE(window->MoreSettingBtn->isVisible());
  EXPECT_EQ(window->PrgBar->value(), 0);

  // Batch mode with the same settings file writes the same bytes.
  CommandLine cl;
  // The batch run gets the window's settings file and the second folder, so its levels 3 and 40
  // and its colour are those of the window's run. Only the output goes elsewhere.
  cl.batch = true;
  cl.settingsFile = ini;
  cl.lang = QStringLiteral("en");
  cl.options[QLatin1String(kOutputOption)] = {{dir.filePath("batch.dat")}};
  cl.positional = {second};
  RecordingMessenger batchMessages;
  const std::atomic<bool> interrupted{false};
  EXPECT_EQ(WallforgeBatch(cl, batchMessages, interrupted), 0);
  SetSettingsPath(ini);
  // Equal byte for byte, so nothing in the pack may depend on the time or on which of the two ways
  // made it.
  EXPECT_EQ(ReadAll(dir.filePath("batch.dat")), pack);
}

TEST_F(WindowTest, FoldersOnTheCommandLineAreTakenAsADropOnceStarted) {
  StoreSettings({});
  const QString folder = Folder("given", 2);
  auto window = Window({folder});
  QSignalSpy idle(window.get(), &TMain::jobFinished);
  window->show();
  // WaitForIdle would not do: before start-up has taken the folder the window is not busy yet, and
  // it could return at once. The signal comes only after a job.
  ASSERT_TRUE(QTest::qWaitFor([&] { return idle.count() > 0; }, kRunTimeoutMs));
  EXPECT_EQ(U32At(ReadAll(window->packFile), 8), 2u);
  EXPECT_EQ(completions.texts.size(), 1);
  EXPECT_EQ(completions.folders, QStringList{dir.path()});
  EXPECT_TRUE(messenger.shown.isEmpty());
}

TEST_F(WindowTest, CancelDuringTheFirstPictureWritesNoPackAndLogsCanceled) {
  StoreSettings({});
  auto window = Started();
  // An older pack stays untouched by a cancelled run.
  QFile older(window->packFile);
  ASSERT_TRUE(older.open(QIODevice::WriteOnly));
  older.write("older");
  older.close();
  Gate gate;
  HoldAtFirstPicture(*window, gate);
  // The gate holds the run while the test looks at the window, so the checks do not depend on how
  // fast pictures are converted.
  window->DropPaths({Folder("three", 3)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kRunTimeoutMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->CancelBtn->isVisible(); }));
  EXPECT_TRUE(window->CancelBtn->isEnabled());
  EXPECT_FALSE(window->MoreSettingBtn->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->DDLbl->text() == QStringLiteral("converting... 1/3 three-0.png"); }))
      << window->DDLbl->text().toStdString();
  // A drop during the run is refused, not queued.
  window->DropPaths({Folder("late", 1)});
  // The refusal is told at once, while the first run is still held. The single box and pictures
  // named "three" in the log show that "late" was never taken up.
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].startsWith(QStringLiteral("Please wait")));

  // Pressed while the run is held, so the request is in place before the first picture can be
  // finished. The button goes off at once, so it cannot be pressed twice.
  window->CancelBtn->click();
  EXPECT_FALSE(window->CancelBtn->isEnabled());
  gate.open();
  ASSERT_TRUE(WaitForIdle(*window));
  EXPECT_EQ(ReadAll(window->packFile), QByteArray("older"));
  // The last line ends in a line break too; skipping empty parts drops what would follow it.
  const QStringList log = QString::fromUtf8(ReadAll(window->logFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  // The sixth line depends on the compressed size, so it is put in from the log itself and checked
  // by its beginning below. value() gives an empty string if the line is missing, so a short log
  // fails without a crash.
  EXPECT_EQ(log, QStringList({"three-0.png", "three-1.png", "three-2.png", "-------------", "1/3 three-0.png",
                              log.value(5), "Canceled."}));
  EXPECT_TRUE(log.value(5).startsWith(QStringLiteral("ZLIB compressed ")));  // the first block was still written
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Canceled."));
  EXPECT_EQ(window->ReadmeMemo->toPlainText().split(u'\n').last(), QStringLiteral("Canceled."));
  EXPECT_FALSE(window->CancelBtn->isVisible());
  EXPECT_TRUE(window->MoreSettingBtn->isVisible());
  // Still only the refusal of the drop: a cancelled run is told on the status line and in the log,
  // without a message.
  EXPECT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(completions.texts.isEmpty());
}

TEST_F(WindowTest, EachPictureTakesTheFilterValuesThatStandWhenItStarts) {
  StoreSettings({});  // glass 5, pastel 96
  auto window = Started();
  Gate gate;
  // The first picture is held after it has begun with 5 and 96; the second begins only after the
  // sliders have moved.
  HoldAtFirstPicture(*window, gate);
  window->DropPaths({Folder("two", 2)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kRunTimeoutMs));
  // The sliders stay live during the run.
  EXPECT_TRUE(window->GlassLevBar->isEnabled());
  window->GlassLevBar->setValue(0);
  window->PastelLevBar->setValue(0);
  gate.open();
  ASSERT_TRUE(WaitForIdle(*window));
  // The last picture was made without filters: its bottom image is its crop.
  EXPECT_EQ(Shown(window->PrvDstImg), Shown(window->PrvSrcImg));
}

TEST_F(WindowTest, ClosingDuringARunAsksAndNoKeepsItGoing) {
  StoreSettings({});
  auto window = Started();
  Gate gate;
  HoldAtFirstPicture(*window, gate);
  window->DropPaths({Folder("kept", 2)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kRunTimeoutMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->CancelBtn->isVisible(); }));
  // The answer to the next question: no.
  messenger.answers = {false};
  window->close();
  ASSERT_EQ(messenger.asked.size(), 1);
  EXPECT_TRUE(messenger.asked[0].startsWith(QStringLiteral("The background pack is being made.")));
  // Had the close already asked the run to stop, the button would be off, as after a click on
  // Cancel.
  EXPECT_TRUE(window->CancelBtn->isEnabled());
  gate.open();
  ASSERT_TRUE(WaitForIdle(*window));
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(QFile::exists(window->packFile));
}

TEST_F(WindowTest, ClosingDuringARunAndAnsweringYesStopsItAndClosesWhenItHasStopped) {
  StoreSettings({});
  auto window = Started();
  Gate gate;
  HoldAtFirstPicture(*window, gate);
  window->DropPaths({Folder("closing", 2)});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.reached(); }, kRunTimeoutMs));
  // Only one answer is laid ready, as the second close must not ask.
  messenger.answers = {true};
  window->close();
  EXPECT_EQ(messenger.asked.size(), 1);
  // The yes only asks the run to stop. The window closes by itself later, after the gate has let
  // the run go on.
  EXPECT_TRUE(window->isVisible()) << "open until the run has stopped";
  window->close();
  EXPECT_EQ(messenger.asked.size(), 1) << "a second close does not ask again";
  gate.open();
  // Waits for the window to vanish and not just for the run to end, because the closing follows
  // the end of the run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kRunTimeoutMs));
  EXPECT_FALSE(window->busy());
  EXPECT_FALSE(QFile::exists(window->packFile));
  // StoreSettings wrote no such key, so the delayed close has saved the settings like an ordinary
  // one.
  EXPECT_TRUE(IniFile(ini).value(QStringLiteral("ConvertSettings"), QStringLiteral("GlassLev")).has_value());
}

}  // namespace

namespace {

TEST_F(WindowTest, APackThatCannotBeWrittenIsReportedAndTheWindowIsReadyAgain) {
  StoreSettings({});
  auto window = Started();
  // The parent folder does not exist, so the file cannot be created although the picture itself is
  // good.
  window->packFile = dir.filePath("no-such-folder/bgpack.dat");
  window->DropPaths({Folder("unwritable", 1)});
  ASSERT_TRUE(WaitForIdle(*window));
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains(QStringLiteral("no-such-folder/bgpack.dat")));
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Conversion failed."));
  EXPECT_FALSE(window->CancelBtn->isVisible());
  EXPECT_TRUE(window->MoreSettingBtn->isVisible());
  // The next drop works.
  window->packFile = dir.filePath("bgpack.dat");
  // The same window and not a new one, so anything the failure left behind, such as a busy state,
  // would show here.
  window->DropPaths({Folder("writable", 1)});
  ASSERT_TRUE(WaitForIdle(*window));
  EXPECT_EQ(window->DDLbl->text(), QStringLiteral("Complited."));
  EXPECT_TRUE(QFile::exists(window->packFile));
}

}  // namespace
