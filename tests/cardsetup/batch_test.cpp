// SPDX-License-Identifier: MIT
// cardsetup --batch and --write-manifest, run as a user would run them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "../support/headlessrun.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "batch.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// Checks batch installs and manifest writing by exit status, messages and the files left in a
// temporary folder that plays the card. Most tests start the program through RunCardSetup; those
// that need a made-up disk-space answer, a chosen output stream or the bare option defaults call
// the functions behind it in this process. BatchTest gives each of its tests a fresh package, a
// manifest matching it and an empty card. Refusals are checked by comparing snapshots of the card,
// so a partial install counts as a failure too.
struct Result {
  int status;
  QString out, err;
};

// Both streams are decoded as UTF-8, which the comparisons with Japanese messages rely on.
// workingDir matters only to tests that pass a relative folder.
Result RunCardSetup(const QStringList& args, const QString& workingDir = {}) {
  const HeadlessRun r = RunHeadless(QStringLiteral(CARDSETUP_BIN), args, 60000, workingDir);
  return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// GoogleTest builds a new fixture object for each test, and QTemporaryDir deletes its tree with
// it, so no test sees another's card or package.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    package = SmallPackage(root.path() + "/app/");
    package.write();
    manifest = root.path() + "/package.sums";
    // The leading # line also makes every install with this manifest check that comment lines are
    // accepted.
    QByteArray text = "# the fixture package\n";
    const QStringList list = package.checksums();
    // checksums() is a flat list of path, sum, path, sum. Four strings give i = 0 and i = 2, hence
    // two lines of "path sum"; the i + 1 bound keeps list[i + 1] inside the list.
    for (int i = 0; i + 1 < list.size(); i += 2) text += (list[i] + ' ' + list[i + 1] + '\n').toUtf8();
    WriteFile(manifest, text);
    // The spaces in the name would expose a path that gets split on its way to the program.
    card = root.path() + "/card with spaces/";
    QDir().mkpath(card);
  }
  // The arguments of an install that should succeed; more is appended after them.
  QStringList Args(const QStringList& more) const {
    return QStringList{"--batch", "--target", card, "--app-dir", package.appDir, "--manifest", manifest} + more;
  }
  QTemporaryDir root;
  Package package;
  QString manifest, card;
};

// Three installs onto the same card, in an order that matters: each run starts from what the one
// before it left.
TEST_F(BatchTest, InstallsAndUpdatesWithTheWindowsDefaults) {
  Result r = RunCardSetup(Args({"--lang", "en"}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.startsWith("Check source files...\nInstall...\n")) << r.err.toStdString();
  EXPECT_TRUE(
      r.err.contains("Copy boot loader...\nThe installation was completed.\nThe installation was completed.\n"
                     "Please execute tessaro2.nds after taking out the SD card.\n"));
  // English writes code 000 and leaves the 932 glyph file out; the Japanese run below writes 932
  // and brings that file in.
  EXPECT_EQ(ReadFile(card + "tessaro2/language.set"), "000\r\n");
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/language/chrglyph.932"));
  EXPECT_TRUE(QFileInfo::exists(card + "tessaro2.nds"));

  // The card now holds tessaro2/: the second run backs it up by default.
  WriteFile(card + "tessaro2/mine.txt", "mine");
  r = RunCardSetup(Args({"--lang", "ja", "--option", "SetInstallSoftMIDIChk=0"}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QStringLiteral("ファイルをバックアップしています…")));
  EXPECT_EQ(ReadFile(card + "tessaro2/language.set"), "932\r\n");
  EXPECT_TRUE(QFileInfo::exists(card + "tessaro2/language/chrglyph.932"));
  const QStringList backups = QDir(card).entryList({"tessaro2_Backup*"}, QDir::Dirs);
  // ASSERT rather than EXPECT, because backups[0] is read next and an empty list would crash the
  // test.
  ASSERT_EQ(backups.size(), 1);
  // The user's own file, which is not part of the package, must survive in the backup.
  EXPECT_EQ(ReadFile(card + backups[0] + "/mine.txt"), "mine");
  EXPECT_TRUE(QFileInfo::exists(card + backups[0] + "/tessaro2.backup.nds"));

  // Unticked backup: the old installation goes.
  WriteFile(card + "tessaro2/mine.txt", "mine again");
  // Set932JPNChk=1 is given against the English default, so the glyph file checked below can come
  // only from the option.
  r = RunCardSetup(
      Args({"--option", "SetBackupChk=0", "--option", "Set932JPNChk=1", "--lang", "en", "--no-space-check"}));
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(card + "tessaro2/mine.txt"));
  EXPECT_TRUE(QFileInfo::exists(card + "tessaro2/language/chrglyph.932"));
  // Still the one backup from the second run: this run neither added one nor removed the old one.
  EXPECT_EQ(QDir(card).entryList({"tessaro2_Backup*"}, QDir::Dirs).size(), 1);
}

// Status 1 is a refusal or failure of the job, 2 a wrong command line. A missing --app-dir folder
// counts as 2, while a --target that is a file counts as 1.
TEST_F(BatchTest, RefusalsFailuresAndUsageErrors) {
  WriteFile(root.path() + "/bad.sums", "version.dat 02020011\nlanguage.set 6988CD9\n");
  WriteFile(root.path() + "/a file", "x");
  const struct {
    QStringList args;
    int status;
    const char* message;
  } cases[] = {
      {{"--batch", "--target", "/", "--app-dir", package.appDir, "--lang", "en"}, 1, "Can not installed to / drive."},
      {{"--batch", "--target", "/", "--app-dir", package.appDir, "--lang", "ja"},
       1,
       "/ ドライブにはインストールできません。"},
      {{"--batch", "--target", card, "--app-dir", package.appDir, "--manifest", root.path() + "/bad.sums"},
       1,
       "line 2 is not a package path, a space and eight hexadecimal digits"},
      {{"--batch", "--target", card, "--app-dir", package.appDir, "--manifest", root.path() + "/none.sums"},
       1,
       "cannot read"},
      {{"--batch", "--target", card, "--app-dir", package.appDir},
       1,
       "Found fatal error. The installation file is abnormal."},
      {{"--batch", "--target", root.path() + "/a file", "--app-dir", package.appDir, "--manifest", manifest},
       1,
       "is not a folder."},
      {{"--batch", "--target", card, "--option", "SetInstallSoftMIDIChk=2"}, 2, "--option takes Name=0 or Name=1"},
      {{"--batch", "--target", card, "--option", "NoSuchChk=1"}, 2, "--option takes Name=0 or Name=1"},
      {{"--batch", "--app-dir", package.appDir}, 2, "--batch needs --target DIR"},
      {{"--batch", "--target", card, "--app-dir", package.appDir, "--set", "Bogus.Key=1"},
       2,
       "--set: unknown setting Bogus.Key"},
      {{"--batch", "--target", card, "--app-dir", root.path() + "/nowhere"}, 2, "is not a folder"},
  };
  // Taken once before the loop: all cases share this card, and each must leave it exactly as it
  // was.
  const auto before = Snapshot(card);
  for (const auto& c : cases) {
    const Result r = RunCardSetup(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    EXPECT_EQ(Snapshot(card), before);
  }
}

// Nobody is there to answer whether to go on without knowing the free space.
const std::atomic<bool> kNotInterrupted{false};

TEST_F(BatchTest, AFileSystemThatTellsNoSizeIsRefusedUnlessTheCheckIsSkipped) {
  // Calling RunBatchInstall directly bypasses --lang, so the language is set here for the English
  // texts below. It is state of the whole test process, hence the reset at the end.
  SetMLType(kMLEnglish);
  TBatchRequest request;
  request.target = card;
  request.appDir = package.appDir;
  request.manifestFile = manifest;
  // Zero sizes with false must be reported as an unknown size, not as a full card.
  request.diskSpace = [](const QString&) { return TDiskSpace{0, 0, false}; };
  RecordingMessenger messenger;
  const auto before = Snapshot(card);
  EXPECT_EQ(RunBatchInstall(request, messenger, kNotInterrupted), 1);
  EXPECT_EQ(Snapshot(card), before);
  // The step captions come first; the refusal is the last message.
  ASSERT_FALSE(messenger.shown.isEmpty());
  const QString refusal = messenger.shown.last();
  EXPECT_TRUE(refusal.contains("is unknown: its file system tells no size.")) << refusal.toStdString();
  EXPECT_TRUE(refusal.endsWith("--no-space-check installs without this check."));
  EXPECT_EQ(messenger.shown.filter("is unknown").size(), 1);
  // The run must refuse by itself and never put a question to the messenger.
  EXPECT_TRUE(messenger.asked.isEmpty());

  // The disk-space hook still gives the same answer, so only this flag can turn the refusal into
  // an install.
  request.noSpaceCheck = true;
  messenger.shown.clear();
  EXPECT_EQ(RunBatchInstall(request, messenger, kNotInterrupted), 0) << messenger.shown.join('\n').toStdString();
  // Read as a little-endian word, the bytes 11 00 02 02 are 02020011, the sum that bad.sums above
  // lists for version.dat.
  EXPECT_EQ(ReadFile(card + "tessaro2/version.dat"), QByteArray::fromHex("11000202"));
  ResetMLState();
}

// --write-manifest takes the folder --app-dir takes: the list it prints
// names the package's files as the check sums them, so --manifest accepts
// that package with it, and refuses it once a file changes.
TEST_F(BatchTest, TheListWrittenForAFolderChecksThePackageInIt) {
  // "." is resolved against the working folder given here; the next check wants the same list for
  // the full path, so the spelling of the folder must not reach the output.
  const Result r = RunCardSetup({"--write-manifest", "."}, package.appDir);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(RunCardSetup({"--write-manifest", package.appDir}).out, r.out);
  QStringList expected;
  for (int i = 0; i + 1 < package.checksums().size(); i += 2)
    expected << package.checksums()[i] + ' ' + package.checksums()[i + 1];
  // The comparison below is ordered, so the program has to print its lines sorted as well.
  expected.sort();
  EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts), expected) << "sums worked out byte by byte, boot files left out";
  EXPECT_TRUE(r.out.contains("launch/calc.nds 636C6163\n")) << "'calc' read as a little-endian word";

  const QString written = root.path() + "/written.sums";
  WriteFile(written, r.out.toUtf8());
  const Result installed =
      RunCardSetup({"--batch", "--lang", "en", "--target", card, "--app-dir", package.appDir, "--manifest", written});
  EXPECT_EQ(installed.status, 0) << installed.err.toStdString();
  EXPECT_EQ(ReadFile(card + "tessaro2/launch/calc.nds"), "calc");

  // Same length, other bytes: the word changes from 636C6163 to 434C4143, so the sum has to give
  // the change away, not the size.
  WriteFile(package.appDir + "tessaro2/launch/calc.nds", "CALC");
  // Emptied first, so that the empty snapshot at the end proves the refused run wrote nothing.
  QDir(card).removeRecursively();
  QDir().mkpath(card);
  const Result refused =
      RunCardSetup({"--batch", "--lang", "en", "--target", card, "--app-dir", package.appDir, "--manifest", written});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.contains("launch/calc.nds")) << refused.err.toStdString();
  EXPECT_TRUE(Snapshot(card).isEmpty());
}

// The first folder is the package folder itself, one level too deep: the command wants its parent.
// Standard output must stay empty, so a redirected list never holds an error text.
TEST_F(BatchTest, WriteManifestRefusesAFolderWithoutAPackage) {
  const struct {
    QString folder;
    const char* message;
  } cases[] = {{package.appDir + "tessaro2", "holds no package folder tessaro2/"},
               {root.path() + "/nowhere", "is not a folder."},
               {package.appDir + "tessaro2.nds", "is not a folder."}};
  for (const auto& c : cases) {
    const Result r = RunCardSetup({"--write-manifest", c.folder});
    EXPECT_EQ(r.status, 1) << c.folder.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  }
}

// A list that cannot be written out whole (a full disk under the redirected
// output) is a failure with the system's reason.
TEST_F(BatchTest, WriteManifestToAFullOutputFails) {
  // On Linux this device opens normally and fails writes with ENOSPC. A short list may sit in the
  // stdio buffer until a flush, so status 1 requires the error to be noticed before the function
  // returns.
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  RecordingMessenger messenger;
  EXPECT_EQ(RunWriteManifest(package.appDir, messenger, full), 1);
  std::fclose(full);
  EXPECT_TRUE(messenger.shown.join('\n').contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
      << messenger.shown.join('\n').toStdString();
}

// No --manifest is given, so the sample package must match the program's own list; the fixture
// package is refused in the same situation.
TEST(SamplePackage, InstallsWithTheListBuiltIntoTheProgram) {
  QTemporaryDir card;
  const Result r =
      RunCardSetup({"--batch", "--lang", "en", "--app-dir", CARDSETUP_SAMPLE_DIR, "--target", card.path()});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QString root = card.path() + "/";
  EXPECT_EQ(ReadFile(root + "tessaro2/version.dat"), QByteArray::fromHex("11000202"));
  EXPECT_TRUE(ReadFile(root + "tessaro2/language.set").startsWith("000"));
  // A name with a leading dot is hidden to Qt's folder listings unless asked for, so this file
  // would be the one to go missing.
  EXPECT_TRUE(QFileInfo::exists(root + "tessaro2/internal/.skinlist"));
  EXPECT_FALSE(QFileInfo::exists(root + "tessaro2/tfontjpn/font12.glf"));
  EXPECT_TRUE(QFileInfo::exists(root + "tessaro2_AltLoader_DKPr27.nds"));
}

TEST(BatchOptions, DefaultsFollowTheLanguageAndTheCard) {
  QTemporaryDir card;
  QString error;
  auto o = BatchOptions(card.path(), kMLJapanese, {}, &error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->Set932JPNChk);
  EXPECT_FALSE(o->Set101FRAChk);
  EXPECT_FALSE(o->SetBackupChk) << "no tessaro2/ on the card";
  // The folder's existence alone turns the backup default on; it is still empty here.
  QDir().mkpath(card.path() + "/tessaro2");
  o = BatchOptions(card.path(), kMLEnglish, {"Set101FRAChk=0", "SetCreateMemoFolderChk=0"}, &error);
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->SetBackupChk);
  EXPECT_FALSE(o->Set101FRAChk);
  EXPECT_FALSE(o->SetCreateMemoFolderChk);
  // Not named in the options, so it keeps its default: an override changes only its own entry.
  EXPECT_TRUE(o->Set866RUSChk);
  // A name without =0 or =1 yields no options at all rather than being skipped.
  EXPECT_FALSE(BatchOptions(card.path(), kMLEnglish, {"Set101FRAChk"}, &error));
}
}  // namespace
