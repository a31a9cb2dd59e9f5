// SPDX-License-Identifier: MIT
// The cardsetup windows on the offscreen platform: start-up with the drive
// search and the drive window, the main window's forms and options, and an
// installation run on its worker thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <future>
#include <memory>

#include "common/apppaths.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "fixtures.h"
#include "ui/window_drvsel.h"
#include "ui/window_main.h"
#include "widgets/startup.h"

using namespace fixtures;

namespace {
// Drives the real TMain and TDrvSel windows through mouse and key events, with the outside world
// replaced by an Environment of callbacks and a RecordingMessenger that stores messages and gives
// prepared answers. A test shows the main window, waits for the drive search to open the drive
// window, presses BitBtn1 to choose a drive, waits for OKBtn to become enabled and then starts a
// run that ends with runFinished. Search and run go on beside the event loop, so results are
// awaited with WaitFor or a QSignalSpy and not read straight after a click. The fixture holds the
// package, the made-up cards and the settings in one temporary folder.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

class WindowTest : public ::testing::Test {
 protected:
  // Builds two cards that lead to different forms of the main window: cardE holds a version.dat
  // and is judged an update, cardG is empty and gets a new installation. The settings path moves
  // into the temporary folder so that a test neither reads nor changes the user's own settings.
  void SetUp() override {
    ResetMLState();
    SetSettingsPath(root.filePath("cardsetup.ini"));
    package = SmallPackage(root.path() + "/app/");
    package.write();
    cardE = root.path() + "/e";
    // The space and the Japanese letters make each test that installs here also check that such
    // paths survive captions, messages and file operations.
    cardG = root.path() + "/g カード";
    QDir().mkpath(cardE);
    QDir().mkpath(cardG);
    WriteFile(cardE + "/tessaro2/version.dat", QByteArray::fromHex("08000002"));
    // The order matters to the tests: cardE becomes entry 0 of the drive list and cardG entry 1.
    // The CD-ROM is there to be left out.
    volumes = {TDriveInfo{cardE, TDriveType::Removable, "SDCARD", true, true},
               TDriveInfo{cardG, TDriveType::Removable, "", true},
               TDriveInfo{root.path() + "/cd", TDriveType::CDROM, "DISC", true}};
  }
  // The settings path is reset while the temporary folder still exists; the folder goes later,
  // when the fixture's members are destroyed.
  void TearDown() override {
    SetSettingsPath({});
    ResetMLState();
  }
  // The usual surroundings of a window: the small test package, its own checksums and plenty of
  // space. Tests that need a slow search or another disk size replace a single callback in the
  // returned copy.
  TMain::Environment Environment() {
    TMain::Environment env;
    env.appDir = package.appDir;
    // The checksums come from the test package itself, so the check of the source files at the
    // start of a run accepts it.
    env.checksums = package.checksums();
    // The list is read when the search calls this, not when the Environment is made, so a test may
    // change volumes up to the moment it shows the window.
    env.volumes = [this] { return volumes; };
    // A card of 32 KiB allocation units, as large SD cards are formatted.
    env.diskSpace = [](const QString&) { return TDiskSpace{uint64_t(1) << 40, 32 * 1024}; };
    return env;
  }
  // Starts the window and waits for the drive window.
  bool ShowsDriveWindow(TMain& w) {
    w.show();
    return WaitFor([&] { return w.DrvSel()->isVisible(); });
  }

  // Deleted with everything in it when the fixture is destroyed, so the cards start afresh for
  // each test, though not for each case of a loop inside a test.
  QTemporaryDir root;
  Package package;
  QString cardE, cardG;
  QList<TDriveInfo> volumes;
  // Windows keep a pointer to this. As a fixture member it outlives the TMain objects, which are
  // locals of the tests.
  RecordingMessenger messenger;
};

TEST_F(WindowTest, StartUpChoosesADriveAndShowsAnUpdate) {
  SetMLType(kMLEnglish);
  TMain w(Environment(), &messenger);
  EXPECT_EQ(w.windowTitle(), "Tessaro Ver2.10 for child Orlo setup");
  // Neither button can be used before the window is shown: there is no drive to install to and no
  // search to cancel.
  EXPECT_FALSE(w.OKBtn->isEnabled());
  EXPECT_FALSE(w.CancelBtn->isEnabled());
  ASSERT_TRUE(ShowsDriveWindow(w));

  TDrvSel* d = w.DrvSel();
  EXPECT_EQ(d->windowTitle(), w.windowTitle());
  EXPECT_EQ(d->Label1->text(), "Please select the disk for the Tessaro2 installation or update.");
  EXPECT_EQ(d->CancelBtn->text(), "Cancel");
  ASSERT_EQ(d->DriveLst->count(), 2) << "the CD-ROM is never listed";
  EXPECT_EQ(d->DriveLst->itemText(0), cardE + " Removable [SDCARD]");
  EXPECT_EQ(d->DriveLst->itemText(1), cardG + " Removable") << "no label: nothing in its place";
  EXPECT_EQ(d->DriveLst->currentIndex(), 0) << "the drive holding the shell is preselected";
  EXPECT_EQ(d->BitBtn1->text(), "Ver2.08 of " + cardE + " is updated.");
  // Moving through the list is enough to judge the drive again and to update both the caption and
  // SelectedDrive; no click is needed.
  d->DriveLst->setCurrentIndex(1);
  EXPECT_EQ(d->BitBtn1->text(), "Newly installed to " + cardG + ".");
  EXPECT_EQ(d->SelectedDrive, cardG);
  // Back to cardE, because the rest of the test describes the main window's form for an update.
  d->DriveLst->setCurrentIndex(0);
  QSignalSpy chosen(&w, &TMain::driveChosen);
  QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
  // The signal may come during the click or later from the event loop. wait() only sees signals
  // that arrive after it is called, so the count is checked first.
  ASSERT_TRUE(chosen.count() == 1 || chosen.wait(10000));
  EXPECT_FALSE(d->isVisible());

  EXPECT_EQ(w.OKBtn->text(), "Update");
  EXPECT_TRUE(w.OKBtn->isEnabled());
  EXPECT_TRUE(w.CancelBtn->isEnabled());
  // For an update the backup box, ticked at first, stands where a new installation shows
  // InstallLbl; one of the two is visible, not both.
  EXPECT_TRUE(w.SetBackupChk->isVisible());
  EXPECT_TRUE(w.SetBackupChk->isChecked());
  EXPECT_EQ(w.SetBackupChk->text(), "The file that has been installed in " + cardE + "/ is backup.");
  EXPECT_FALSE(w.InstallLbl->isVisible());
  EXPECT_FALSE(w.PrgBar->isVisible());
  EXPECT_FALSE(w.CustomGrp->isVisible()) << "the window starts collapsed";
  EXPECT_EQ(w.MoreChk->text(), "Open more.");
  EXPECT_EQ(w.CustomGrp->title(), "More settings.");
  EXPECT_EQ(w.option("SetInstallSoftMIDIChk")->text(), "Software MIDI sound banks is installed.");
  EXPECT_FALSE(w.option("Set932JPNChk")->isChecked());
  EXPECT_TRUE(w.option("Set950CHTChk")->isChecked());
  // 15 files, 3 boot files and 14 folders of one unit each: 1 MByte, though
  // the files themselves hold a few hundred bytes.
  EXPECT_EQ(w.RequestFreeSpaceLbl->text(), "Capacity of disk necessary: 1.0MByte.");
  // Tooltips where a caption alone does not tell, in the chosen language.
  for (const QWidget* control :
       {static_cast<QWidget*>(d->DriveLst), static_cast<QWidget*>(w.SetBackupChk),
        static_cast<QWidget*>(w.option("Set101FRAChk")), static_cast<QWidget*>(w.option("SetCreateDustBoxFolderChk"))})
    EXPECT_TRUE(control->toolTip().startsWith("The ") && !control->toolTip().contains(u'|'))
        << control->toolTip().toStdString();
}

TEST_F(WindowTest, TheOpenFormsOptionsChangeTheSelection) {
  SetMLType(kMLEnglish);
  TMain w(Environment(), &messenger);
  ASSERT_TRUE(ShowsDriveWindow(w));
  // Before a drive is chosen there is no package to list.
  w.option("Set101FRAChk")->click();
  EXPECT_TRUE(w.installList().entries.isEmpty());
  // The second click puts the tick back, so the counts below start from the plain English
  // defaults.
  w.option("Set101FRAChk")->click();
  QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
  // OKBtn becomes enabled once the chosen drive has been taken over, which makes it the sign that
  // the install list can be read.
  ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));

  const int collapsed = w.height();
  EXPECT_EQ(w.installList().entries.size(), package.files.size() - 2) << "the two Japanese files stay out";
  QTest::mouseClick(w.MoreChk, Qt::LeftButton);
  EXPECT_TRUE(w.CustomGrp->isVisible());
  // The new height comes with a later layout pass, so it is awaited; the visibility of the group
  // changes within the click itself.
  EXPECT_TRUE(WaitFor([&] { return w.height() > collapsed; }));
  const int entries = int(w.installList().entries.size());
  QCheckBox* plugins = w.option("SetInstallExtLinkChk");
  // A check box reacts only on its box and text. In a wide layout the middle of the widget, where
  // mouseClick aims by default, can lie beyond both.
  QTest::mouseClick(plugins, Qt::LeftButton, {}, QPoint(8, plugins->height() / 2));  // on its box
  EXPECT_FALSE(plugins->isChecked());
  // The text editor and the voice recorder depend on the plug-in box, so unticking it disables
  // theirs. Their ticks stay, and so does launch/VoiceRec, which is why only two entries leave the
  // list.
  EXPECT_FALSE(w.option("SetInstallTextEditorChk")->isEnabled());
  EXPECT_FALSE(w.option("SetInstallVoiceRecorderChk")->isEnabled());
  EXPECT_TRUE(w.option("SetInstallVoiceRecorderChk")->isChecked()) << "a disabled box keeps its tick";
  EXPECT_EQ(w.installList().entries.size(), entries - 2) << "extlink/plug.nds and extlink/_te.TextEdit.nds";
  QTest::mouseClick(w.MoreChk, Qt::LeftButton);
  EXPECT_FALSE(w.CustomGrp->isVisible());
}

// Follows one complete new installation in Japanese, from the drive window to the closing of the
// main window, and then looks at the card itself.
TEST_F(WindowTest, AnInstallationRunsAndTheWindowCloses) {
  SetMLType(kMLJapanese);
  TMain w(Environment(), &messenger);
  QStringList captions;
  // Connected before the run starts, so that even the first caption, the one for checking the
  // source files, is caught.
  QObject::connect(&w, &TMain::stepCaption, [&](const QString& c) { captions << c; });
  ASSERT_TRUE(ShowsDriveWindow(w));
  w.DrvSel()->DriveLst->setCurrentIndex(1);
  EXPECT_EQ(w.DrvSel()->BitBtn1->text(), cardG + QStringLiteral(" に新規インストールする"));
  EXPECT_TRUE(w.DrvSel()->DriveLst->toolTip().startsWith(QStringLiteral("シェルをインストールできるボリュームです")));
  QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
  EXPECT_EQ(w.OKBtn->text(), QStringLiteral("インストール"));
  EXPECT_EQ(w.CancelBtn->text(), QStringLiteral("キャンセル"));
  EXPECT_EQ(w.InstallLbl->text(),
            QStringLiteral("ドライブ ") + cardG + QStringLiteral("/ に新規インストールを行います。"));
  EXPECT_TRUE(w.InstallLbl->isVisible());
  EXPECT_FALSE(w.SetBackupChk->isVisible());
  EXPECT_TRUE(w.option("Set932JPNChk")->isChecked());

  // The spy has to exist before the click, because a run that ended early would otherwise go
  // unnoticed and the wait below would time out.
  QSignalSpy finished(&w, &TMain::runFinished);
  QTest::mouseClick(w.OKBtn, Qt::LeftButton);
  // The buttons are already off when the click returns, before the run has ended, so a second
  // click cannot start another run over the first.
  EXPECT_FALSE(w.OKBtn->isEnabled());
  EXPECT_FALSE(w.CancelBtn->isEnabled());
  EXPECT_TRUE(w.PrgBar->isVisible()) << "the bar takes the place of the top line";
  EXPECT_FALSE(w.InstallLbl->isVisible());
  ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
  // The first index is the emission, the second its argument: the outcome is the signal's only
  // value read here.
  EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), TInstallOutcome::Completed);
  EXPECT_TRUE(captions.contains(QStringLiteral("インストール元ファイルを確認しています…")));
  EXPECT_TRUE(captions.contains(QStringLiteral("ブートローダをコピー中…")));
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].startsWith(QStringLiteral("インストールが完了しました。")));
  // After a completed run the window closes by itself, without a further click.
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
  // The language chosen for the setup is handed on to the installed shell as its code page, here
  // 932, with a CR LF line end.
  EXPECT_EQ(ReadFile(cardG + "/tessaro2/language.set"), "932\r\n");
  EXPECT_TRUE(QFileInfo::exists(cardG + "/tessaro2.nds"));
}

TEST_F(WindowTest, TheDriveWindowLeavesOutTheSystemVolumeAndAsksForAFixedDisk) {
  SetMLType(kMLEnglish);
  // Both volumes are fixed disks, so there is no removable card to preselect, and only the one
  // that is not the system's root may be offered.
  volumes = {TDriveInfo{"/", TDriveType::Fixed, "", true}, TDriveInfo{cardG, TDriveType::Fixed, "DATA", true}};
  TMain w(Environment(), &messenger);
  ASSERT_TRUE(ShowsDriveWindow(w));
  TDrvSel* d = w.DrvSel();
  ASSERT_EQ(d->DriveLst->count(), 1) << "the system's root is never listed";
  EXPECT_EQ(d->DriveLst->itemText(0), cardG + " Fixed-HDD [DATA]");
  EXPECT_EQ(d->DriveLst->currentIndex(), -1) << "no card: nothing is preselected";
  EXPECT_EQ(d->DriveLst->placeholderText(), "No card was found. Please choose a drive.");
  EXPECT_FALSE(d->BitBtn1->isEnabled());

  d->DriveLst->setCurrentIndex(0);
  // The prepared answer is No: the question is asked once, the drive window stays open and the
  // choice in the list is kept.
  messenger.answers = {false};
  QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
  ASSERT_EQ(messenger.asked.size(), 1);
  EXPECT_EQ(messenger.asked[0], "The drive such as HDD was selected.\r\nIs the installation continued?");
  EXPECT_EQ(messenger.answerSets, QList<Answers>{Answers::YesNo});
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(d->DriveLst->currentIndex(), 0);
  // The same click again, now answered Yes, carries the choice through to the main window.
  messenger.answers = {true};
  QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
  EXPECT_EQ(w.paths().DriveRoot, cardG + "/");
}

// A drive chosen by keyboard for a new installation: the main window has
// the keyboard again, and Return there presses Install.
TEST_F(WindowTest, AfterTheDriveWindowReturnPressesInstall) {
  SetMLType(kMLEnglish);
  TMain w(Environment(), &messenger);
  ASSERT_TRUE(ShowsDriveWindow(w));
  TDrvSel* d = w.DrvSel();
  // Keys go to the focused control of the active window, so the test waits for the drive window to
  // be active before it uses the keyboard.
  ASSERT_TRUE(WaitFor([&] { return d->isActiveWindow(); }));
  QTest::keyClick(d->DriveLst, Qt::Key_Down);
  ASSERT_EQ(d->DriveLst->currentIndex(), 1) << "cardG, a new installation";
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // Return goes to whichever control has the focus, as on a real keyboard, and not to a button
  // picked by the test. The check before it avoids sending a key to a null widget.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !d->isVisible() && w.OKBtn->isEnabled(); }));
  EXPECT_EQ(w.OKBtn->text(), "Install");
  EXPECT_FALSE(w.SetBackupChk->isVisible());
  // Hiding the drive window could leave the focus nowhere or on a hidden control. Each part of
  // this condition rules out one such case; without it the Return below would have no sure target.
  ASSERT_TRUE(WaitFor([&] {
    const QWidget* focused = QApplication::focusWidget();
    return w.isActiveWindow() && focused && w.isAncestorOf(focused) && focused->isVisible();
  })) << "no control of the main window has the keyboard";
  QSignalSpy finished(&w, &TMain::runFinished);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
  EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), TInstallOutcome::Completed);
  EXPECT_TRUE(QFileInfo::exists(cardG + "/tessaro2/version.dat"));
}

// A volume that keeps the search waiting (a stale network mount) holds
// nothing else: Cancel, Escape and closing end the program during it.
TEST_F(WindowTest, TheSearchCanBeLeftWhileAVolumeDoesNotAnswer) {
  SetMLType(kMLEnglish);
  const struct {
    const char* how;
    std::function<void(TMain&)> leave;
  } ways[] = {{"Cancel", [](TMain& w) { QTest::mouseClick(w.CancelBtn, Qt::LeftButton); }},
              {"Escape", [](TMain& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
              {"closing", [](TMain& w) { w.close(); }}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // Stands for the volume's answer: until set_value is called, the search blocks inside
    // env.volumes.
    auto answer = std::make_shared<std::promise<void>>();
    std::shared_future<void> answered = answer->get_future().share();
    TMain::Environment env = Environment();
    // The shared future is captured by value, so the search holds its own handle to the answer and
    // does not depend on a variable of this loop.
    env.volumes = [this, answered] {
      answered.wait();
      return volumes;
    };
    {
      TMain w(env, &messenger);
      w.show();
      // The label with the search text shows that the search is under way, so leaving now really
      // happens while the volume is silent.
      ASSERT_TRUE(WaitFor([&] { return w.InstallLbl->isVisible(); }));
      EXPECT_EQ(w.InstallLbl->text(), "Search for connected drive.");
      EXPECT_TRUE(w.CancelBtn->isEnabled());
      way.leave(w);
      // The window must be gone while the volume is still blocked. Only afterwards is the answer
      // given, so a window that waited for the search would fail here.
      EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
      answer->set_value();  // the volume answers at last; the window, gone, shows nothing
      // The search has to end before the block does, since w is destroyed there while the search
      // still belongs to it.
      EXPECT_TRUE(WaitFor([&] { return !w.running(); }));
      // The late answer contains usable drives, yet it must not open the drive window once the
      // user has left.
      EXPECT_FALSE(w.DrvSel()->isVisible());
    }
    // Leaving the search is the user's choice, so no message such as the one for a missing drive
    // may follow.
    EXPECT_TRUE(messenger.shown.isEmpty());
  }
}

TEST_F(WindowTest, NoDriveEndsTheProgramWithAMessage) {
  SetMLType(kMLEnglish);
  // With only a CD-ROM the list of usable drives is empty: the program says so and closes without
  // opening a choice of nothing.
  volumes = {TDriveInfo{root.path() + "/cd", TDriveType::CDROM, "DISC", true}};
  TMain w(Environment(), &messenger);
  w.show();
  ASSERT_TRUE(WaitFor([&] { return !messenger.shown.isEmpty(); }));
  EXPECT_EQ(messenger.shown[0], "The drive that was able to be installed was not found.");
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
}

// A card whose file system tells no size: the window asks; No leaves the
// card untouched and the window waiting, Yes installs.
TEST_F(WindowTest, AFileSystemThatTellsNoSizeIsAskedAbout) {
  SetMLType(kMLEnglish);
  TMain::Environment env = Environment();
  // The false marks the size as unknown. The zeros beside it must not be read as a full card,
  // which would refuse the run without asking.
  env.diskSpace = [](const QString&) { return TDiskSpace{0, 0, false}; };
  TMain w(env, &messenger);
  ASSERT_TRUE(ShowsDriveWindow(w));
  w.DrvSel()->DriveLst->setCurrentIndex(1);
  QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
  const auto before = Snapshot(cardG);
  QSignalSpy finished(&w, &TMain::runFinished);
  // Answering No counts as a refusal and not a failure: no message follows, the card is unchanged
  // and OKBtn can be pressed again.
  messenger.answers = {false};
  QTest::mouseClick(w.OKBtn, Qt::LeftButton);
  ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
  EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), TInstallOutcome::Refused);
  ASSERT_EQ(messenger.asked.size(), 1);
  EXPECT_TRUE(
      messenger.asked[0].startsWith("The free space of " + cardG + "/ is unknown: its file system tells no size."))
      << messenger.asked[0].toStdString();
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_EQ(Snapshot(cardG), before);
  EXPECT_TRUE(w.OKBtn->isEnabled());

  messenger.answers = {true};
  QTest::mouseClick(w.OKBtn, Qt::LeftButton);
  // The same spy goes on counting, so the second run is the second emission, read as finished[1].
  ASSERT_TRUE(finished.count() == 2 || finished.wait(30000));
  EXPECT_EQ(finished[1][0].value<TInstallOutcome>(), TInstallOutcome::Completed);
  // The question comes again on the second attempt; the earlier No is not remembered.
  EXPECT_EQ(messenger.asked.size(), 2);
  EXPECT_TRUE(QFileInfo::exists(cardG + "/tessaro2/version.dat"));
}

TEST_F(WindowTest, AFailedRunPutsTheCardBackAndOffersToClose) {
  SetMLType(kMLEnglish);
  // The package needs a folder of this name. The file in its place makes the run fail part-way,
  // after the card has begun to change.
  WriteFile(cardE + "/Jotpad", "a note, not a folder");
  const auto before = Snapshot(cardE);
  TMain w(Environment(), &messenger);
  ASSERT_TRUE(ShowsDriveWindow(w));
  // The preselected cardE is an update with the backup box ticked, and that backup is what makes
  // the FailedRestored outcome possible.
  QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
  QSignalSpy finished(&w, &TMain::runFinished);
  QTest::mouseClick(w.OKBtn, Qt::LeftButton);
  ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
  EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), TInstallOutcome::FailedRestored);
  // The whole card is compared with its state before the run, including the file that caused the
  // failure.
  EXPECT_EQ(Snapshot(cardE), before);
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].contains("The previous installation was put back"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.OKBtn->isEnabled()) << "the card is as it was: the user may try again";
  EXPECT_TRUE(w.CancelBtn->isEnabled());
  EXPECT_EQ(w.windowTitle(), "Tessaro Ver2.10 for child Orlo setup");
  QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
}

// What the user sees of the main window: each control's visibility, state
// and text, the title, the size.
QStringList Look(const TMain& w) {
  QStringList look{w.windowTitle(), QString("%1x%2").arg(w.width()).arg(w.height())};
  // Takes in all nested controls, hidden ones too, so a control that wrongly stays visible or
  // hidden after a run shows up as a changed line.
  for (const QWidget* control : w.findChildren<QWidget*>()) {
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    const auto* label = qobject_cast<const QLabel*>(control);
    // The object name leads each line, so a failed comparison tells which control differs. Only
    // buttons and labels add a text; other controls give their state alone.
    look << control->objectName() + (control->isVisible() ? " shown" : " hidden") +
                (control->isEnabled() ? " enabled " : " disabled ") +
                (button  ? button->text()
                 : label ? label->text()
                         : QString());
  }
  return look;
}

// A run that is refused, or that fails part-way, leaves the window as it was
// before OK: no empty progress bar, the top line back, OK offered again. The
// card is then as it was, or holds part of an installation, judged anew.
TEST_F(WindowTest, ARefusedOrFailedRunLeavesTheWindowAsItWas) {
  const struct {
    const char* what;
    // 4096 bytes is a single allocation unit of the disk described below, too little for a package
    // with many files and folders; the other rows have 1 TiB.
    uint64_t freeBytes;
    bool jotpadIsAFile;  // the run fails where it makes the folder
    // Decides between the two failures: with a backup the card is put back, without one it keeps
    // part of the installation.
    bool backup;
    TInstallOutcome outcome;
  } cases[] = {
      {"too little space", 4096, false, true, TInstallOutcome::Refused},
      {"a failure, the card put back", uint64_t(1) << 40, true, true, TInstallOutcome::FailedRestored},
      {"a failure without backup", uint64_t(1) << 40, true, false, TInstallOutcome::FailedPartial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetMLType(kMLEnglish);
    // The card is shared by all rows, and an earlier one may have left this name as a file or as a
    // folder. One call removes the file, the other the folder.
    QFile::remove(cardE + "/Jotpad");
    QDir(cardE + "/Jotpad").removeRecursively();
    if (c.jotpadIsAFile) WriteFile(cardE + "/Jotpad", "a note, not a folder");
    TMain::Environment env = Environment();
    env.diskSpace = [&c](const QString&) { return TDiskSpace{c.freeBytes, 4096}; };
    TMain w(env, &messenger);
    ASSERT_TRUE(ShowsDriveWindow(w));
    QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
    // The backup box is set before the picture is taken, so that its tick is part of the state the
    // window has to return to.
    w.SetBackupChk->setChecked(c.backup);
    const QStringList before = Look(w);
    QSignalSpy finished(&w, &TMain::runFinished);
    QTest::mouseClick(w.OKBtn, Qt::LeftButton);
    ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
    EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), c.outcome);
    EXPECT_FALSE(w.PrgBar->isVisible());
    EXPECT_EQ(Look(w), before);
  }
}

// Outside a dialog Qt gives the default button no key: the window does.
TEST_F(WindowTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
  const struct {
    const char* what;
    const char* focus;
    Qt::Key key;
    bool installs;
  } cases[] = {
      {"Return on a check box", "MoreChk", Qt::Key_Return, true},
      {"Enter on the keypad", "MoreChk", Qt::Key_Enter, true},
      {"Return on the focused Cancel", "CancelBtn", Qt::Key_Return, false},
      {"Escape", "MoreChk", Qt::Key_Escape, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetMLType(kMLEnglish);
    // Clears what an earlier row installed, so that the check for version.dat at the end speaks
    // for this row alone.
    QDir(cardG + "/tessaro2").removeRecursively();
    TMain w(Environment(), &messenger);
    ASSERT_TRUE(ShowsDriveWindow(w));
    // Choosing cardG makes it a new installation, where the presence of version.dat alone tells
    // whether a run took place.
    w.DrvSel()->DriveLst->setCurrentIndex(1);
    QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
    QSignalSpy finished(&w, &TMain::runFinished);
    QWidget* focus = w.findChild<QWidget*>(c.focus);
    focus->setFocus();
    // The Enter key of the keypad arrives with KeypadModifier. A handler that accepts only keys
    // without modifiers would miss it, so the event is sent as a keyboard sends it.
    QTest::keyClick(focus, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    if (c.installs) {
      ASSERT_TRUE(finished.count() == 1 || finished.wait(30000));
      EXPECT_EQ(finished[0][0].value<TInstallOutcome>(), TInstallOutcome::Completed);
    }
    // The window closes in every row, after a completed run as after a cancel, so only the card
    // shows which of the two happened. Return on a focused Cancel must cancel and not press the
    // default button.
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(QFileInfo::exists(cardG + "/tessaro2/version.dat"), c.installs);
  }
}

// The window is never narrower than its title in the bold title font, with
// room beside it for the window's icon and up to three buttons, each at least
// a line high, even when its texts are short; and its top line is shown whole.
TEST_F(WindowTest, TheWindowIsAsWideAsItsTitle) {
  // Both lengths of path matter: with the short one the title decides the width, with the long one
  // the top line can need more than the title.
  for (const int language : {kMLEnglish, kMLJapanese})
    for (const char* card : {"/e", "/run/media/somebody/A CARD WITH A RATHER LONG LABEL"}) {
      SCOPED_TRACE(testing::Message() << language << card);
      SetMLType(language);
      volumes = {TDriveInfo{card, TDriveType::Removable, "", true}};  // nothing is written to it
      TMain w(Environment(), &messenger);
      ASSERT_TRUE(ShowsDriveWindow(w));
      QTest::mouseClick(w.DrvSel()->BitBtn1, Qt::LeftButton);
      ASSERT_TRUE(WaitFor([&] { return w.OKBtn->isEnabled(); }));
      QFont bold = w.font();
      bold.setBold(true);
      const QFontMetrics title(bold);
      // The extra room is counted in squares of one title line: one for the icon and three for the
      // buttons, hence four times the height.
      EXPECT_GE(w.width(), title.horizontalAdvance(w.windowTitle()) + 4 * title.height());
      // A label narrower than its text would cut it off, so its width is compared with the
      // measured text and not with a fixed number.
      EXPECT_GE(w.InstallLbl->width(), w.InstallLbl->fontMetrics().horizontalAdvance(w.InstallLbl->text()));
    }
}
}  // namespace

int main(int argc, char** argv) {
  // Widgets need a QApplication, and a process may have only one at a time, so it is made here
  // once for all tests and not in the fixture.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
