// SPDX-License-Identifier: MIT
// The install and update run on folders standing in for a card: what the
// card holds afterwards, and that no failure loses a file of the user's.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/mltext.h"
#include "install.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
const QByteArray kCompletionEnglish =
    "The installation was completed.\r\n"
    "Please execute tessaro2.nds after taking out the SD card.\r\n"
    "\r\n"
    "Caution!! Before taking out the SD card, always eject (unmount) it in the file manager.\r\n"
    "\r\n"
    "Please try \"tessaro2_AltLoader_DKPr27.nds\" when \"Tessaro2 cannot be started\" or \"The voice is silent\".\r\n";
const QString kBackupName = QStringLiteral("tessaro2_Backup20261215-063005/");

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package = SmallPackage(root.path() + "/tool dir/");
    package.write();
    card = root.path() + "/SD カード/";
    QDir().mkpath(card);
  }
  void TearDown() override { ResetMLState(); }

  TInstallJob Job(int language, bool backup) {
    SetMLType(language);
    TInstallJob job;
    job.paths = MakeInstallPaths(package.appDir, card);
    job.selection.language = language;
    job.selection.options.ApplyLanguageDefaults(language);
    job.selection.options.SetBackupChk = backup;
    job.checksums = package.checksums();
    job.startTime = QDateTime(QDate(2026, 12, 15), QTime(6, 30, 5));
    job.diskSpace = [](const QString&) { return TDiskSpace{uint64_t(1) << 40, 4096}; };
    return job;
  }
  TInstallOutcome Run(const TInstallJob& job) {
    TInstallEvents events;
    events.caption = [this](const QString& text) { captions << text; };
    events.progress = [this](const TInstallProgress& p) { bar << qMakePair(p.position, p.maximum); };
    return RunInstall(job, events, messages);
  }
  void PutOldInstallation() {
    WriteFile(card + "tessaro2/version.dat", QByteArray::fromHex("08000002"));
    WriteFile(card + "tessaro2/settings.ini", "the user's settings");
    WriteFile(card + "tessaro2/resettpe/mine.bin", "the user's own module");
    WriteFile(card + "tessaro2/resettpe/reset.bin", "old module");
    WriteFile(card + "tessaro2/resettpe/sub/deep.bin", "not a module");
    WriteFile(root.path() + "/secret.txt", "a file of this computer");
    QFile::link(root.path() + "/secret.txt", card + "tessaro2/resettpe/link.bin");
    WriteFile(card + "tessaro2.nds", "old boot");
    WriteFile(card + "tessaro2_AltLoader_DKPr27.nds", "old alt loader");
    WriteFile(card + "music/song.mp3", "the user's music");
  }
  // The files a run installs below tessaro2/ with the language defaults.
  QStringList InstalledFiles(int language) const {
    QStringList files;
    for (const QString& path : package.files.keys()) {
      const bool japaneseOnly = path == "language/chrglyph.932" || path == "tfontjpn/font12.glf";
      const bool notJapanese =
          path == "language/chrglyph.936" || path == "tfontchn/font12.glf" || path == "language/readme_eng.txt";
      if (language == kMLEnglish ? !japaneseOnly : !notJapanese) files << "tessaro2/" + path;
    }
    return files;
  }

  QTemporaryDir root;
  Package package;
  QString card;
  RecordingMessenger messages;
  QStringList captions;
  QList<QPair<int, int>> bar;
};

TEST_F(InstallTest, NewInstallationInEnglish) {
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed);

  QStringList expected = InstalledFiles(kMLEnglish);
  expected << "tessaro2.nds"
           << "tessaro2_DirectBoot.nds"
           << "tessaro2_AltLoader_DKPr27.nds";
  expected.sort();
  EXPECT_EQ(FilesBelow(card), expected);
  for (const char* folder : {"DustBox", "Jotpad", "VoiceRec", "tessaro2/extlink", "tessaro2/launch"})
    EXPECT_TRUE(QFileInfo(card + folder).isDir()) << folder;
  EXPECT_EQ(ReadFile(card + "tessaro2/language.set"), "000\r\n");
  EXPECT_EQ(ReadFile(card + "tessaro2/ユーザー/名前 の ファイル.txt"), "non-ASCII");
  EXPECT_EQ(ReadFile(card + "tessaro2/internal/resume.dat"), QByteArray(8, '\0'));
  EXPECT_EQ(ReadFile(card + "tessaro2_DirectBoot.nds"), "new tessaro2_DirectBoot.nds");

  const int n = int(InstalledFiles(kMLEnglish).size());
  EXPECT_EQ(captions.first(), "Check source files...");
  EXPECT_TRUE(captions.contains(QString("Makes... 1 / %1").arg(n)));
  EXPECT_TRUE(captions.contains(QString("Copy... %1 / %1").arg(n)));
  EXPECT_TRUE(captions.contains("Update language setting..."));
  EXPECT_TRUE(captions.indexOf("Copy boot loader...") > captions.indexOf("Update language setting..."));
  EXPECT_EQ(captions.last(), "The installation was completed.");
  EXPECT_TRUE(bar.contains(qMakePair(n - 1, n)));
  EXPECT_EQ(bar.last(), qMakePair(0, 0)) << "the bar is hidden at the end";
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(messages.shown[0], QString::fromUtf8(kCompletionEnglish));
}

TEST_F(InstallTest, JapaneseKeepsTheLanguageSettingAndUntickedFoldersStayOut) {
  TInstallJob job = Job(kMLJapanese, true);
  job.selection.options.SetCreateDustBoxFolderChk = false;
  job.selection.options.SetCreateMemoFolderChk = false;
  job.selection.options.SetInstallExtLinkChk = false;
  job.selection.options.SetInstallLaunchAppChk = false;
  ASSERT_EQ(Run(job), TInstallOutcome::Completed);
  EXPECT_EQ(ReadFile(card + "tessaro2/language.set"), "932\r\n");
  EXPECT_FALSE(captions.contains(QStringLiteral("言語設定をアップデート中…")));
  EXPECT_EQ(captions.last(), QStringLiteral("インストールが完了しました。"));
  EXPECT_TRUE(messages.shown[0].contains(QStringLiteral(
      "注意！！ SDカードを抜くときは、必ずファイルマネージャで取り出し（アンマウント）を行ってから抜いてください。")));
  EXPECT_FALSE(QFileInfo::exists(card + "DustBox"));
  EXPECT_FALSE(QFileInfo::exists(card + "Jotpad"));
  EXPECT_TRUE(QFileInfo(card + "VoiceRec").isDir());
  // The two folders are always made, then empty.
  EXPECT_TRUE(QDir(card + "tessaro2/extlink").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  EXPECT_TRUE(QDir(card + "tessaro2/launch").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(InstallTest, UpdateWithBackupKeepsTheOldInstallationAndTheUsersModules) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed);

  const QString backup = card + kBackupName;
  // The backup holds the former tessaro2/ exactly, plus the boot files under their backup names.
  const auto saved = Snapshot(backup);
  for (auto it = before.begin(); it != before.end(); ++it) {
    if (!it.key().startsWith("tessaro2/")) continue;
    EXPECT_EQ(saved.value(it.key().mid(9)), it.value()) << it.key().toStdString();
  }
  EXPECT_EQ(ReadFile(backup + "tessaro2.backup.nds"), "old boot");
  EXPECT_EQ(ReadFile(backup + "tessaro2_AltLoader_DKPr27.backup.nds"), "old alt loader");
  EXPECT_FALSE(QFileInfo::exists(backup + "tessaro2_DirectBoot.backup.nds"));
  EXPECT_FALSE(QFileInfo::exists(backup + "tessaro2.nds"));

  EXPECT_EQ(ReadFile(card + "tessaro2.nds"), "new tessaro2.nds");
  EXPECT_EQ(ReadFile(card + "tessaro2/version.dat"), QByteArray::fromHex("11000202"));
  EXPECT_EQ(ReadFile(card + "tessaro2/resettpe/mine.bin"), "the user's own module");
  EXPECT_EQ(ReadFile(card + "tessaro2/resettpe/reset.bin"), "package reset") << "the package's module replaces it";
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/resettpe/sub")) << "sub-folders are not brought back";
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/resettpe/link.bin")) << "nor links to files elsewhere";
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/settings.ini"));
  EXPECT_EQ(ReadFile(card + "music/song.mp3"), "the user's music");
  EXPECT_TRUE(captions.contains("Backup files..."));
  EXPECT_TRUE(captions.contains("Restore ResetTPE..."));
}

TEST_F(InstallTest, UpdateWithoutBackupDeletesTheOldInstallation) {
  PutOldInstallation();
  ASSERT_EQ(Run(Job(kMLEnglish, false)), TInstallOutcome::Completed);
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/settings.ini"));
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/resettpe/mine.bin"));
  EXPECT_EQ(ReadFile(card + "tessaro2.nds"), "new tessaro2.nds");
  EXPECT_EQ(ReadFile(card + "music/song.mp3"), "the user's music");
  for (const QString& name : QDir(card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
    EXPECT_FALSE(name.startsWith("tessaro2_Backup")) << name.toStdString();
}

TEST_F(InstallTest, RefusedRunsLeaveTheCardUnchanged) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  const struct {
    const char* what;
    std::function<void(TInstallJob&)> spoil;
    TInstallOutcome outcome;
    const char* message;
  } cases[] = {
      {"one changed byte", [&](TInstallJob&) { WriteFile(package.appDir + "tessaro2/launch/calc.nds", "calC"); },
       TInstallOutcome::PackageDamaged,
       "Found fatal error. The installation file is abnormal.\r\nDamaged or missing:\r\n  launch/calc.nds\r\n"
       "Please try"},
      {"a missing file", [&](TInstallJob&) { QFile::remove(package.appDir + "tessaro2/version.dat"); },
       TInstallOutcome::PackageDamaged,
       "Damaged or missing:\r\n  version.dat\r\n"
       "Please try downloading from an official homepage again.\r\n\r\nThe installation was interrupted."},
      {"many damaged files",
       [&](TInstallJob& j) {
         for (int i = 0; i < 12; ++i) j.checksums << QString("internal/gone%1.dat").arg(i) << "00000001";
       },
       TInstallOutcome::PackageDamaged, "  internal/gone9.dat\r\n  (and 2 more)\r\nPlease try"},
      {"too little space",
       [](TInstallJob& j) { j.diskSpace = [](const QString&) {
                              return TDiskSpace{4096 * 20, 4096};
                            }; },
       TInstallOutcome::Refused, "There is not enough free space on "},
  };
  for (const auto& c : cases) {
    package.write();
    QDir(card + kBackupName).removeRecursively();
    TInstallJob job = Job(kMLEnglish, true);
    c.spoil(job);
    const auto spoiled = Snapshot(card);
    messages.shown.clear();
    EXPECT_EQ(Run(job), c.outcome) << c.what;
    EXPECT_EQ(Snapshot(card), spoiled) << c.what;
    ASSERT_EQ(messages.shown.size(), 1) << c.what;
    EXPECT_TRUE(messages.shown[0].contains(QString::fromUtf8(c.message))) << messages.shown[0].toStdString();
  }
  QDir(card + kBackupName).removeRecursively();
  EXPECT_EQ(Snapshot(card), before);
}

// Links of every kind in the package, and a boot file that is a link: the
// run refuses before reading anything through them, and names them.
TEST_F(InstallTest, LinksInThePackageAreRefusedAndWhatTheyPointAtIsNeverRead) {
  const QString secret = root.path() + "/secret.txt";
  WriteFile(secret, "a file of this computer");
  QDir().mkpath(root.path() + "/private");
  WriteFile(root.path() + "/private/diary.txt", "a folder of this computer");
  const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watcher, 0);
  for (const QString& outside : {secret, root.path() + "/private"})
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(outside).constData(), IN_OPEN | IN_ACCESS), 0);
  const struct {
    const char* link;  // below the program's folder
    QString target;
  } cases[] = {
      {"tessaro2/launch/evil.nds", secret},                    // absolute
      {"tessaro2/internal/up.dat", "../../../secret.txt"},     // relative, out of the package
      {"tessaro2/extlink/private", root.path() + "/private"},  // a folder
      {"tessaro2/launch/copy.nds", "calc.nds"},                // within the package: a link all the same
      {"tessaro2_DirectBoot.nds", secret},                     // a boot file
  };
  const auto before = Snapshot(card);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const QString link = package.appDir + c.link;
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(c.target, link));
    messages.shown.clear();
    EXPECT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::PackageDamaged);
    EXPECT_EQ(Snapshot(card), before);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(
        messages.shown[0].startsWith("The installation files hold links, which could bring any file of this "
                                     "computer onto the card:\r\n  " +
                                     QString::fromUtf8(c.link) + "\r\n\r\n"))
        << messages.shown[0].toStdString();
    EXPECT_TRUE(messages.shown[0].endsWith("Nothing on the card was changed."));
    QFile::remove(link);
  }
  char events[4096];
  EXPECT_LT(::read(watcher, events, sizeof events), 0) << "a file outside the package was opened";
  ::close(watcher);
  package.write();
  EXPECT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed) << "the package without links installs";
}

// The backup folder and the backup names of the boot files never replace an
// entry: a folder of the same name (a second run within the same second),
// nor a file of the old installation's that the user kept under a backup
// name.
TEST_F(InstallTest, BackupsTakeFreeNamesAndNeverReplaceAnEntry) {
  PutOldInstallation();
  WriteFile(card + kBackupName + "someone's", "not ours");
  WriteFile(card + "tessaro2/tessaro2.backup.nds", "a boot file the user kept");
  WriteFile(card + "tessaro2/tessaro2_AltLoader_DKPr27.nds", "a loader the user kept inside");
  const QString first = card + kBackupName.chopped(1) + "-2/";
  const QString second = card + kBackupName.chopped(1) + "-3/";

  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed) << messages.shown.join('\n').toStdString();
  EXPECT_EQ(ReadFile(card + kBackupName + "someone's"), "not ours");
  EXPECT_EQ(ReadFile(first + "tessaro2.backup.nds"), "a boot file the user kept");
  EXPECT_EQ(ReadFile(first + "tessaro2.backup-2.nds"), "old boot");
  EXPECT_EQ(ReadFile(first + "tessaro2_AltLoader_DKPr27.nds"), "a loader the user kept inside");
  EXPECT_EQ(ReadFile(first + "tessaro2_AltLoader_DKPr27.backup.nds"), "old alt loader");
  EXPECT_EQ(ReadFile(first + "settings.ini"), "the user's settings");

  // Again within the same second.
  messages.shown.clear();
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed) << messages.shown.join('\n').toStdString();
  EXPECT_EQ(ReadFile(second + "tessaro2.backup.nds"), "new tessaro2.nds");
  EXPECT_EQ(ReadFile(second + "version.dat"), QByteArray::fromHex("11000202"));
  EXPECT_EQ(ReadFile(first + "tessaro2.backup.nds"), "a boot file the user kept");

  // A run that fails puts every boot file back from the name it got.
  WriteFile(card + "tessaro2/tessaro2.backup.nds", "kept again");
  WriteFile(card + "tessaro2.nds", "the boot file before the failure");
  ASSERT_TRUE(QDir().rmdir(card + "Jotpad"));
  WriteFile(card + "Jotpad", "a note, not a folder");
  const auto before = Snapshot(card);
  messages.shown.clear();
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored) << messages.shown.join('\n').toStdString();
  EXPECT_EQ(Snapshot(card), before);
}

// A link whose target is gone is still an entry of that name: a backup
// never takes its name (a rename onto it would replace the link), so the
// backup folder and a boot file's backup move on to the next counter name.
TEST_F(InstallTest, ADanglingLinkAtABackupNameCountsAsTaken) {
  const QDateTime at(QDate(2026, 12, 15), QTime(6, 30, 5));
  const QString stem = card + kBackupName.chopped(1);
  ASSERT_TRUE(QFile::link(card + "gone", stem));
  EXPECT_EQ(BackupDirFor(card, at), stem + "-2/");
  ASSERT_TRUE(QFile::link("/nowhere/at/all", stem + "-2"));
  EXPECT_EQ(BackupDirFor(card, at), stem + "-3/");

  const QString backupDir = stem + "-3/";
  QDir().mkpath(backupDir);
  WriteFile(card + "tessaro2.nds", "old boot");
  ASSERT_TRUE(QFile::link(card + "gone", backupDir + "tessaro2.backup.nds"));
  EXPECT_EQ(BackUpBootFile(card, backupDir, "tessaro2.nds", "tessaro2.backup.nds"), "tessaro2.backup-2.nds");
  EXPECT_EQ(ReadFile(backupDir + "tessaro2.backup-2.nds"), "old boot");
  for (const QString& link : {stem, stem + "-2", backupDir + "tessaro2.backup.nds"})
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
}

// The main window's space label and the free-space check count one figure,
// in the file system's allocation unit: a few small files take whole units.
TEST_F(InstallTest, TheSpaceLabelShowsTheSpaceTheCheckNeeds) {
  SetMLType(kMLEnglish);
  const Package small{root.path() + "/small/",
                      {{"version.dat", QByteArray::fromHex("11000202")}, {"launch/calc.nds", QByteArray(65537, 'c')}}};
  small.write();
  const TInstallPaths paths = MakeInstallPaths(small.appDir, card);
  TInstallSelection selection;
  selection.options.ApplyLanguageDefaults(kMLEnglish);
  const TInstallList list = BuildInstallList(paths.SourceDir, selection);
  const uint64_t unit = 64 * 1024;
  // Files: 1 + 2 units, boot files 3 x 1; folders: tessaro2 and launch
  // holding files, and the five always made: 13 units, 0.8125 MByte. The
  // files' own bytes come to 0.1 MByte.
  const uint64_t needed = 13 * unit;
  EXPECT_EQ(SpaceNeeded(paths, list, selection.options, unit), needed);
  EXPECT_EQ(SpaceLabelText(needed), "Capacity of disk necessary: 0.8MByte.");

  for (const uint64_t free : {needed - 1, needed}) {
    SCOPED_TRACE(free);
    QDir(card).removeRecursively();
    QDir().mkpath(card);
    TInstallJob job = Job(kMLEnglish, true);
    job.paths = paths;
    job.checksums = small.checksums();
    job.diskSpace = [free, unit](const QString&) { return TDiskSpace{free, unit}; };
    messages.shown.clear();
    const TInstallOutcome outcome = Run(job);
    if (free < needed) {
      EXPECT_EQ(outcome, TInstallOutcome::Refused);
      ASSERT_EQ(messages.shown.size(), 1);
      EXPECT_TRUE(messages.shown[0].contains("Necessary: 0.8MByte, free: 0.8MByte."))
          << messages.shown[0].toStdString();
    } else {
      EXPECT_EQ(outcome, TInstallOutcome::Completed) << messages.shown.join('\n').toStdString();
    }
  }
}

// What the free-space check weighs: the package, the user's modules that an
// update copies back out of the backup, and the old installation, which is
// free space only when it is deleted rather than kept.
TEST_F(InstallTest, TheSpaceCheckCountsTheRestoredModulesAndTheOldInstallationOnlyWhenDeleted) {
  SetMLType(kMLEnglish);
  const TInstallPaths paths = MakeInstallPaths(package.appDir, card);
  TInstallSelection selection;
  selection.options.ApplyLanguageDefaults(kMLEnglish);
  const uint64_t block = 4096;
  const uint64_t packageBytes =
      SpaceNeeded(paths, BuildInstallList(paths.SourceDir, selection), selection.options, block);
  const uint64_t modules = 2 * block;  // mine.bin and reset.bin; the link and the sub-folder are not copied
  // The old installation holds a file as large as the package.
  const struct {
    bool backup;
    uint64_t free;
    TInstallOutcome outcome;
  } cases[] = {
      {true, packageBytes + modules, TInstallOutcome::Completed},
      {true, packageBytes + modules - 1, TInstallOutcome::Refused},
      {true, packageBytes / 2, TInstallOutcome::Refused},     // the old installation is kept by the backup
      {false, packageBytes / 2, TInstallOutcome::Completed},  // ... or deleted first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "backup " << c.backup << " free " << c.free);
    QDir(card).removeRecursively();
    PutOldInstallation();
    QFile big(card + "tessaro2/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(qint64(packageBytes)));  // sparse: costs no room here
    big.close();
    TInstallJob job = Job(kMLEnglish, c.backup);
    job.diskSpace = [&](const QString&) { return TDiskSpace{c.free, block}; };
    messages.shown.clear();
    EXPECT_EQ(Run(job), c.outcome) << messages.shown.join('\n').toStdString();
    if (c.outcome == TInstallOutcome::Refused) {
      ASSERT_EQ(messages.shown.size(), 1);
      EXPECT_TRUE(messages.shown[0].startsWith("There is not enough free space on " + card + ".\r\n"));
    }
  }
}

// A file system that tells no size (statfs total 0): the window asks, batch
// mode refuses unless told to go on, and a run may skip the check.
TEST_F(InstallTest, AFileSystemThatTellsNoSizeIsAskedAboutOrRefused) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  const QString unknown = "The free space of " + card + " is unknown: its file system tells no size.\r\nNecessary: ";
  const struct {
    TSpaceCheck check;
    QList<bool> answers;
    TInstallOutcome outcome;
    int asked, shown;
  } cases[] = {
      {TSpaceCheck::AskWhenUnknown, {false}, TInstallOutcome::Refused, 1, 0},
      {TSpaceCheck::RefuseWhenUnknown, {}, TInstallOutcome::Refused, 0, 1},
      {TSpaceCheck::AskWhenUnknown, {true}, TInstallOutcome::Completed, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.check));
    TInstallJob job = Job(kMLEnglish, true);
    job.diskSpace = [](const QString&) { return TDiskSpace{0, 0, false}; };
    job.spaceCheck = c.check;
    messages.asked.clear();
    messages.shown.clear();
    messages.answers = c.answers;
    EXPECT_EQ(Run(job), c.outcome);
    ASSERT_EQ(messages.asked.size(), c.asked);
    ASSERT_EQ(messages.shown.size(), c.shown);
    if (c.asked) {
      EXPECT_TRUE(messages.asked[0].startsWith(unknown)) << messages.asked[0].toStdString();
      EXPECT_TRUE(messages.asked[0].endsWith("MByte.\r\n\r\nIs the installation continued?"));
    }
    if (c.outcome == TInstallOutcome::Refused) {
      EXPECT_EQ(Snapshot(card), before);
      if (c.shown) {
        EXPECT_TRUE(messages.shown[0].startsWith(unknown)) << messages.shown[0].toStdString();
        EXPECT_TRUE(
            messages.shown[0].endsWith("Nothing on the card was changed.\r\n--no-space-check installs without "
                                       "this check."));
      }
    }
  }
  // Skipping the check: not even a card said to be full stops the run.
  QDir(card).removeRecursively();
  QDir().mkpath(card);
  TInstallJob job = Job(kMLEnglish, true);
  job.diskSpace = [](const QString&) { return TDiskSpace{0, 4096}; };
  job.spaceCheck = TSpaceCheck::Skip;
  EXPECT_EQ(Run(job), TInstallOutcome::Completed);
}

// The shell's language setting goes back to the neutral code page only from
// Japanese ("932" at the start); any other file is left as it is.
TEST_F(InstallTest, TheLanguageSettingIsResetOnlyFromJapanese) {
  const QString installDir = card + "tessaro2/";
  const struct {
    QByteArray before, after;
  } cases[] = {
      {"932\r\n", "000\r\n"}, {"9321", "0001"},       {"932", "000"},
      {"933\r\n", "933\r\n"}, {"437\r\n", "437\r\n"}, {"0932", "0932"},
      {" 932", " 932"},       {"93", "93"},           {"", ""},
  };
  for (const auto& c : cases) {
    WriteFile(installDir + "language.set", c.before);
    ResetLanguageSetting(installDir);
    EXPECT_EQ(ReadFile(installDir + "language.set"), c.after) << c.before.toStdString();
  }
  QFile::remove(installDir + "language.set");
  ResetLanguageSetting(installDir);
  EXPECT_FALSE(QFileInfo::exists(installDir + "language.set")) << "a missing file is not made";
}

TEST_F(InstallTest, UnusableTargetsAreRefused) {
  WriteFile(root.path() + "/plain file", "x");
  WriteFile(card + "tessaro2", "a file where the folder belongs");
  const struct {
    QString target;
    const char* message;
  } cases[] = {
      {root.path() + "/missing/", "is not a folder."},
      {root.path() + "/plain file/", "is not a folder."},
      {card, "tessaro2 is not a folder. Please move it away and try again."},
  };
  for (const auto& c : cases) {
    TInstallJob job = Job(kMLEnglish, true);
    job.paths = MakeInstallPaths(package.appDir, c.target);
    const auto before = Snapshot(root.path());
    messages.shown.clear();
    EXPECT_EQ(Run(job), TInstallOutcome::Refused) << c.target.toStdString();
    EXPECT_EQ(Snapshot(root.path()), before);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains(c.message)) << messages.shown[0].toStdString();
    EXPECT_TRUE(messages.shown[0].endsWith("Nothing on the card was changed."));
  }
}

TEST_F(InstallTest, AFailurePartWayPutsThePreviousInstallationBack) {
  PutOldInstallation();
  // A file where the run makes a folder: the run fails after the backup.
  WriteFile(card + "Jotpad", "a note, not a folder");
  const auto before = Snapshot(card);
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  ASSERT_EQ(messages.shown.size(), 1);
  const QString& text = messages.shown[0];
  EXPECT_TRUE(text.startsWith("The installation stopped at " + card + "Jotpad/\r\nFile exists\r\n\r\n"))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("The previous installation was put back; the card is as it was before."));
}

TEST_F(InstallTest, AFailedNewInstallationRemovesWhatItWrote) {
  WriteFile(card + "Jotpad", "a note, not a folder");
  WriteFile(card + "tessaro2_DirectBoot.nds", "a boot file of another shell");
  const auto before = Snapshot(card);
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  EXPECT_TRUE(messages.shown[0].endsWith("The files written so far were removed; the card is as it was before."));
}

TEST_F(InstallTest, AFailureAmongTheBootFilesPutsTheOldOnesBack) {
  PutOldInstallation();
  // The second boot file beside the program cannot be read: the first one is
  // already on the card when the run stops.
  QFile::remove(package.appDir + "tessaro2_DirectBoot.nds");
  QDir().mkpath(package.appDir + "tessaro2_DirectBoot.nds");
  const auto before = Snapshot(card);
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  EXPECT_TRUE(
      messages.shown[0].startsWith("The installation stopped at " + package.appDir + "tessaro2_DirectBoot.nds\r\n"));

  // A new installation replaces boot files it finds without a backup: once one
  // is replaced, the card cannot be as it was, and the message says so.
  QDir(card + "tessaro2").removeRecursively();
  messages.shown.clear();
  ASSERT_EQ(Run(Job(kMLEnglish, false)), TInstallOutcome::FailedPartial);
  EXPECT_EQ(ReadFile(card + "tessaro2.nds"), "new tessaro2.nds");
  EXPECT_EQ(ReadFile(card + "tessaro2_AltLoader_DKPr27.nds"), "old alt loader") << "never left half overwritten";
  EXPECT_TRUE(messages.shown[0].endsWith("The card holds a partial installation. Please run the installation again."));
}

TEST_F(InstallTest, AFailureWithoutBackupSaysTheCardHoldsAPartialInstallation) {
  PutOldInstallation();
  WriteFile(card + "Jotpad", "a note, not a folder");
  ASSERT_EQ(Run(Job(kMLJapanese, false)), TInstallOutcome::FailedPartial);
  EXPECT_EQ(ReadFile(card + "Jotpad"), "a note, not a folder");
  EXPECT_EQ(ReadFile(card + "music/song.mp3"), "the user's music");
  EXPECT_TRUE(messages.shown[0].endsWith(
      QStringLiteral("カードには途中までのインストールが残っています。もう一度インストールしてください。")));
}

TEST_F(InstallTest, AnInterruptedRunPutsTheCardBack) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  TInstallEvents events;
  int asked = 0;
  events.cancelRequested = [&] { return ++asked == 3; };  // Ctrl-C while the third file is due
  SetMLType(kMLEnglish);
  ASSERT_EQ(RunInstall(Job(kMLEnglish, true), events, messages), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  EXPECT_TRUE(messages.shown[0].contains("\r\nInterrupted.\r\n")) << messages.shown[0].toStdString();
}

// Files whose names are not valid UTF-8 are read and written by their bytes.
void WriteRaw(const QByteArray& path, const QByteArray& data) {
  FILE* file = std::fopen(path.constData(), "wb");
  ASSERT_NE(file, nullptr) << path.toStdString();
  std::fwrite(data.constData(), 1, size_t(data.size()), file);
  std::fclose(file);
}
QByteArray ReadRaw(const QByteArray& path) {
  FILE* file = std::fopen(path.constData(), "rb");
  if (!file) return "<missing>";
  QByteArray data;
  char buffer[256];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, file)) data.append(buffer, qsizetype(got));
  std::fclose(file);
  return data;
}

// QTemporaryDir cannot remove such names itself.
struct RemovedOnExit {
  QList<QByteArray> paths;
  ~RemovedOnExit() {
    for (const QByteArray& path : paths) ::unlink(path.constData());
  }
};

TEST_F(InstallTest, ModulesWhoseNamesAreNotUtf8AreBroughtBackAndRemovedLikeAnyOther) {
  const QByteArray module = "tessaro2/resettpe/my\xffmod.tpe";
  const QByteArray cardBytes = QFile::encodeName(card);
  const QByteArray backupBytes = QFile::encodeName(card + kBackupName);
  const RemovedOnExit cleanUp{{cardBytes + module, backupBytes + module.mid(9)}};
  PutOldInstallation();
  WriteRaw(cardBytes + module, "the user's module");
  ASSERT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Completed);
  EXPECT_EQ(ReadRaw(cardBytes + module), "the user's module");
  EXPECT_EQ(ReadRaw(backupBytes + module.mid(9)), "the user's module");

  // A failure after the backup: the restored copy goes with the partial
  // installation, and the module is back in the installation put back.
  ASSERT_TRUE(QDir().rmdir(card + "Jotpad"));
  WriteFile(card + "Jotpad", "a note, not a folder");
  messages.shown.clear();
  TInstallJob later = Job(kMLEnglish, true);
  later.startTime = later.startTime.addSecs(1);
  ASSERT_EQ(Run(later), TInstallOutcome::FailedRestored) << messages.shown.join('\n').toStdString();
  EXPECT_EQ(ReadRaw(cardBytes + module), "the user's module");
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2_Backup20261215-063006"));

  // Without a backup the old installation is deleted whole, that file too.
  QFile::remove(card + "Jotpad");
  ASSERT_EQ(Run(Job(kMLEnglish, false)), TInstallOutcome::Completed) << messages.shown.join('\n').toStdString();
  EXPECT_EQ(ReadRaw(cardBytes + module), "<missing>");
  EXPECT_EQ(ReadRaw(backupBytes + module.mid(9)), "the user's module");
  EXPECT_EQ(ReadFile(card + "tessaro2.nds"), "new tessaro2.nds");
}

// A real, small file system that fills up part-way (needs the right to mount).
class FullCardTest : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    mounted = ::mount("tmpfs", QFile::encodeName(card).constData(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
    package.files["drumset0/sc88proe.bin"] = QByteArray(200 * 1024, 'S');
    package.write();
  }
  void TearDown() override {
    if (mounted) ::umount(QFile::encodeName(card).constData());
    InstallTest::TearDown();
  }
  bool mounted = false;
};

TEST_F(FullCardTest, TheFreeSpaceCheckRefusesAndACardThatFillsUpIsPutBack) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  TInstallJob job = Job(kMLEnglish, true);
  job.diskSpace = QueryDiskSpace;  // the real figure
  EXPECT_EQ(Run(job), TInstallOutcome::Refused);
  EXPECT_EQ(Snapshot(card), before);

  // Past a check that believes in plenty of room, the copy meets a full card.
  messages.shown.clear();
  EXPECT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].contains("No space left on device")) << messages.shown[0].toStdString();
}

// A boot file larger than the room left is taken by the card only in part:
// the run stops there and puts the old one back, never leaving a cut boot
// file under its name with the completion message.
TEST_F(FullCardTest, ABootFileThatDoesNotFitIsNeverLeftCut) {
  PutOldInstallation();
  // The package's folder fits; only the boot file does not.
  package.files.remove("drumset0/sc88proe.bin");
  ASSERT_TRUE(QFile::remove(package.appDir + "tessaro2/drumset0/sc88proe.bin"));
  // The last boot file copied: nothing written after it would meet the full
  // card instead.
  WriteFile(package.appDir + "tessaro2_AltLoader_DKPr27.nds", QByteArray(300000, 'B'));
  const auto before = Snapshot(card);
  EXPECT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::FailedRestored);
  EXPECT_EQ(Snapshot(card), before);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].contains(card + "tessaro2_AltLoader_DKPr27.nds")) << messages.shown[0].toStdString();
  EXPECT_TRUE(messages.shown[0].contains("No space left on device")) << messages.shown[0].toStdString();
}
}  // namespace

namespace {
TEST_F(InstallTest, AWriteProtectedCardIsRefusedBeforeAnythingIsTouched) {
  PutOldInstallation();
  const auto before = Snapshot(card);
  const QByteArray target = QFile::encodeName(card);
  if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount here";
  const bool readOnly = ::mount(nullptr, target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  if (readOnly) {
    EXPECT_EQ(Run(Job(kMLEnglish, true)), TInstallOutcome::Refused);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].contains("cannot be written:\r\nRead-only file system"))
        << messages.shown[0].toStdString();
  }
  ::umount(target.constData());
  if (!readOnly) GTEST_SKIP() << "cannot make a read-only mount here";
  EXPECT_EQ(Snapshot(card), before);
}
}  // namespace
