// SPDX-License-Identifier: MIT
// The Create batch over a card laid out in a temporary folder:
//   ROOT/tessaro2.nds, ROOT/tessaro2_DirectBoot.nds   the shell's program files
//   ROOT/a/tool/                                      the program's folder (outputs, log)
//   ROOT/a/tool/DLDI/                                 drivers and start blocks
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "common/messages.h"
#include "common/mltext.h"
#include "commands.h"
#include "dldi.h"
#include "dlditool.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// Runs the batch that pairs each driver with two program images, the command that patches a single
// image, and the cleaning of file names, and checks the files, messages and status codes that come
// out. CreateBatchTest places the source images two folders above the program's folder and the
// drivers below it, runs the batch and reads the outputs and the log back from disk.
// ExpectPatchedCopy rebuilds the source image from its spec and compares the output with it, so a
// test must pass the same spec it wrote. RunPatch captures what the single-image command prints
// and shows.
ImageSpec MainImage() { return {}; }
// Size and stub offset are set apart from the main image's, so an output made from the wrong
// source fails the comparison.
ImageSpec DirectBootImage() {
  ImageSpec s;
  s.size = 0x3000;
  s.stubOffset = 0x800;
  return s;
}

class CreateBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Messages are compared word for word, and one test switches to Japanese, so the language is
    // set again before each test.
    SetMLType(kMLEnglish);
    // The trailing slash is needed because file names are appended to this string directly.
    appDir = root.filePath(QStringLiteral("a/tool/"));
    QDir().mkpath(appDir);
  }
  // Kept out of SetUp so that a test can leave one or both sources missing.
  void addSources() {
    WriteFile(root.filePath(QStringLiteral("tessaro2.nds")), MakeImage(MainImage()));
    WriteFile(root.filePath(QStringLiteral("tessaro2_DirectBoot.nds")), MakeImage(DirectBootImage()));
  }
  // The base names the two files and the name goes into the driver's header. Both end up in the
  // output's name: base "alpha" with name "Alpha Card" gives "tessaro2_ALPHA_Alpha Card.nds". This
  // name overrides the one in a passed spec.
  void addDriver(const QString& base, const QByteArray& name, const QByteArray& ini, DriverSpec spec = {}) {
    spec.name = name;
    WriteFile(appDir + QStringLiteral("DLDI/") + base + QStringLiteral(".dldi"), MakeDriver(spec));
    WriteFile(appDir + QStringLiteral("DLDI/") + base + QStringLiteral(".ini"), "[DLDI]\r\n" + ini);
  }
  int run() { return RunCreateCommand(appDir, messenger); }
  QString out(const QString& name) const { return appDir + name; }
  // The final line break is checked and then cut off, as splitting would otherwise add an empty
  // last line. An empty log gives an empty list, because splitting an empty string would give one
  // empty entry.
  QStringList logLines() const {
    QString text = QString::fromUtf8(ReadFile(appDir + QStringLiteral("driverstamp.log")));
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
  }
  // The line the batch logs for a pair. It appears even when the output then fails, so it is no
  // proof that a file was written.
  QString createLine(const QString& name) const {
    return QStringLiteral("Create ROM image and copy to \"") + out(name) + u'"';
  }
  // Every file in the temporary tree, relative to its root.
  QStringList allFiles() const {
    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root.path()).relativeFilePath(it.next());
    // The iterator promises no order, so the list is sorted to make it comparable. Hidden files
    // are included, so that leftovers with a leading dot show up too.
    files.sort();
    return files;
  }

  QTemporaryDir root;
  QString appDir;
  RecordingMessenger messenger;
  // The spelling has to match the program's text letter for letter.
  const QString done = QStringLiteral("DLDI path complited.");
  // The completion message of a finished batch, worked out by hand: the
  // problems counted and named, one indented line each.
  QString completion(int written, const QStringList& problems = {}) const {
    // The folder is shown without its trailing slash, hence the chopped character.
    QString text = done + QStringLiteral("\nPatched files written: %1\nFolder: ").arg(written) + appDir.chopped(1);
    if (!problems.isEmpty())
      text += QStringLiteral("\nProblems reported (see driverstamp.log): %1\n  ").arg(problems.size()) +
              problems.join(QStringLiteral("\n  "));
    return text;
  }
};

// Reads an output the way the console would: the stub is filled and marked,
// its load address set, and every byte outside the driver area is the source's.
void ExpectPatchedCopy(const QByteArray& output, const ImageSpec& source, qsizetype driverLength) {
  const QByteArray original = MakeImage(source);
  ASSERT_EQ(output.size(), original.size());
  // A stub that can still be found would mean that the output was never patched.
  EXPECT_EQ(FindDLDIStub({reinterpret_cast<const uint8_t*>(output.constData()), size_t(output.size())}), -1);
  const QByteArray area = output.mid(source.stubOffset);
  EXPECT_EQ(area.left(12), QByteArray("\xEE\xA6\x8E\xC0"
                                      "FillHead"));
  EXPECT_EQ(Word(area, 0x40), source.loadAddress);
  EXPECT_EQ(output.left(source.stubOffset), original.left(source.stubOffset));
  // The length passed is that of the driver file, not of the stub's allocation: the unused rest of
  // the area must keep the source's bytes.
  EXPECT_EQ(output.mid(source.stubOffset + driverLength), original.mid(source.stubOffset + driverLength));
}
}  // namespace

// Ctrl-C in batch mode: the pair under way is finished, no further one is
// begun, the log of what was done is written and the batch counts as failed.
TEST_F(CreateBatchTest, ACancelStopsBeforeTheNextPairAndTheLogIsStillWritten) {
  addSources();
  addDriver(QStringLiteral("alpha"), "Alpha Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  int asked = 0;
  // The callback answers false once and then true. One driver makes two pairs, so the main image
  // is written and the DirectBoot one is not begun.
  EXPECT_EQ(RunCreateCommand(appDir, messenger, [&asked] { return ++asked > 1; }), 1);
  const QString first = QStringLiteral("tessaro2_ALPHA_Alpha Card.nds");
  EXPECT_TRUE(QFile::exists(out(first)));
  EXPECT_FALSE(QFile::exists(out(QStringLiteral("tessaro2_DirectBoot_ALPHA_Alpha Card.nds"))));
  // The completion line is absent from the log too, which tells a cancelled run from a finished
  // one.
  EXPECT_EQ(logLines(), QStringList{createLine(first)});
  EXPECT_TRUE(messenger.shown.isEmpty()) << "no completion message";
}

TEST_F(CreateBatchTest, TwoDriversGiveFourOutputsInOrderAndTheSameBytesOnASecondRun) {
  addSources();
  // Added in reverse order, so the expected order, alpha before beta, cannot come from the order
  // of creation.
  addDriver(QStringLiteral("beta"), "Beta", "FileExt=.nds\r\nBootStrap=None\r\n");
  addDriver(QStringLiteral("alpha"), "Alpha Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  const DriverList list = ListDrivers(appDir + QStringLiteral("DLDI/"), messenger);
  QStringList lines;
  // A list line is the file's base name in capitals followed by the name from the driver's header.
  for (const TDriverEntry& d : list.drivers) lines << DriverListLine(d);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("ALPHA Alpha Card"), QStringLiteral("BETA Beta")}));

  ASSERT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  const QStringList names{
      QStringLiteral("tessaro2_ALPHA_Alpha Card.nds"), QStringLiteral("tessaro2_DirectBoot_ALPHA_Alpha Card.nds"),
      QStringLiteral("tessaro2_BETA_Beta.nds"), QStringLiteral("tessaro2_DirectBoot_BETA_Beta.nds")};
  QStringList expectedLog;
  for (const QString& name : names) expectedLog << createLine(name);
  EXPECT_EQ(logLines(), expectedLog + QStringList{done});
  EXPECT_EQ(messenger.shown, QStringList{completion(4)});
  QList<QByteArray> first;
  // The names alternate between the two sources within each driver, so odd positions are
  // DirectBoot images.
  for (int i = 0; i < names.size(); ++i) {
    first << ReadFile(out(names[i]));
    ExpectPatchedCopy(first.last(), i % 2 ? DirectBootImage() : MainImage(), DriverSpec().length);
  }

  ASSERT_EQ(run(), 0);
  // Equal bytes on the second run show that the earlier outputs are not taken as input. The next
  // check shows that patching worked on a copy and left the source file alone.
  for (int i = 0; i < names.size(); ++i) EXPECT_EQ(ReadFile(out(names[i])), first[i]) << names[i].toStdString();
  EXPECT_EQ(ReadFile(root.filePath(QStringLiteral("tessaro2.nds"))), MakeImage(MainImage()));
  // Four outputs and the completion line; a log that was appended to would hold ten lines.
  EXPECT_EQ(logLines().size(), 5) << "the log describes the last run only";
}

// Without drivers nothing is written: the completion says where drivers are
// looked for, as the window's empty list does.
TEST_F(CreateBatchTest, NoDriverFolderLogsOnlyTheCompletionWhichSaysWhereDriversGo) {
  addSources();
  // Having no drivers is no failure: the status is 0 and the completion counts zero files.
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(logLines(), QStringList{done});
  EXPECT_EQ(messenger.shown, QStringList{completion(0) + "\nNo DLDI driver was found in " + appDir +
                                         "DLDI: put each driver's NAME.dldi and NAME.ini there."});
}

TEST_F(CreateBatchTest, TheCompletionLineFollowsTheLanguage) {
  // Replaces the English set in SetUp. There are neither drivers nor sources here, and the missing
  // sources go unreported because no driver asks for them.
  SetMLType(kMLJapanese);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(logLines(), QStringList{QStringLiteral("DLDIパッチが完了しました。")});
  EXPECT_EQ(
      messenger.shown,
      QStringList{QStringLiteral("DLDIパッチが完了しました。\n作成したパッチ済みファイル: 0個\n保存先: ") +
                  appDir.chopped(1) + "\n" + appDir +
                  QStringLiteral("DLDI にDLDIドライバが見つかりません。各ドライバの NAME.dldi と NAME.ini を置いて"
                                 "ください。")});
}

TEST_F(CreateBatchTest, AnInvalidDriverIsReportedAndNotListed) {
  addSources();
  addDriver(QStringLiteral("good"), "Good", "FileExt=.nds\r\nBootStrap=None\r\n");
  // 200 bytes are more than the 128-byte header, so the file is refused for its magic number and
  // not for its length.
  WriteFile(appDir + QStringLiteral("DLDI/bad.dldi"), QByteArray(200, '\0'));
  WriteFile(appDir + QStringLiteral("DLDI/bad.ini"), "[DLDI]\r\n");
  EXPECT_EQ(run(), 1);
  // The refusal is shown while the drivers are listed, before the batch writes anything. It makes
  // the status 1 but is not among the problems that the completion counts; the good driver still
  // gives its two files.
  EXPECT_EQ(messenger.shown,
            (QStringList{appDir + QStringLiteral("DLDI/bad.dldi\r\nIlligal MagicNumber"), completion(2)}));
  EXPECT_TRUE(QFile::exists(out(QStringLiteral("tessaro2_GOOD_Good.nds"))));
}

// The list line joins base and name with a space, so "MY CARD Card" cannot be split back at its
// first space. The files have to be found by another way than cutting up that line.
TEST_F(CreateBatchTest, ADriverNameWithASpaceStillFindsItsFiles) {
  addSources();
  addDriver(QStringLiteral("my card"), "Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  EXPECT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  EXPECT_TRUE(QFile::exists(out(QStringLiteral("tessaro2_MY CARD_Card.nds"))));
}

TEST_F(CreateBatchTest, DriverFilesAreFoundWithoutRegardToCase) {
  addSources();
  // The base name and the extension differ in case between the two files, which matters on a file
  // system that tells cases apart. No name is set, so the output carries the default spec's "Test
  // Driver".
  WriteFile(appDir + QStringLiteral("DLDI/Mixed.DLDI"), MakeDriver({}));
  WriteFile(appDir + QStringLiteral("DLDI/mixed.INI"), "[DLDI]\r\nFileExt=.nds\r\nBootStrap=None\r\n");
  EXPECT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  EXPECT_TRUE(QFile::exists(out(QStringLiteral("tessaro2_MIXED_Test Driver.nds"))));
}

TEST_F(CreateBatchTest, StartBlocksPrecedeTheImage) {
  addSources();
  // Each kind has a block of its own (longer than 512 bytes: only the first
  // 512 count), so that an output with the other kind's block shows.
  auto blockOf = [](const char* kind) {
    QByteArray block(600, '\0');
    // The bytes depend on the position and on the kind's first letter, so a shifted block differs
    // as well as a swapped one.
    for (int i = 0; i < block.size(); ++i) block[i] = char(i * 13 + kind[0]);
    return block;
  };
  for (const char* kind : {"M3", "SC"}) {
    // The block is looked up by its kind, as M3_BootStrap.bin or SC_BootStrap.bin in the driver
    // folder.
    WriteFile(appDir + QStringLiteral("DLDI/%1_BootStrap.bin").arg(QLatin1String(kind)), blockOf(kind));
    addDriver(QLatin1String(kind), "Card", QByteArray("FileExt=.nds\r\nBootStrap=") + kind + "\r\n");
  }
  ASSERT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  for (const char* kind : {"M3", "SC"}) {
    const QByteArray output = ReadFile(out(QStringLiteral("tessaro2_%1_Card.nds").arg(QLatin1String(kind))));
    ASSERT_EQ(output.size(), MainImage().size + 512) << kind;
    EXPECT_EQ(output.left(512), blockOf(kind).left(512)) << kind;
    // The image starts behind the 512-byte block, so the offsets in its spec hold again once the
    // block is cut off.
    ExpectPatchedCopy(output.mid(512), MainImage(), DriverSpec().length);
  }
}

TEST_F(CreateBatchTest, AMissingStartBlockStopsTheRunWithoutAnEmptyOutput) {
  addSources();
  addDriver(QStringLiteral("m3"), "Card", "FileExt=.nds\r\nBootStrap=M3\r\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messenger.shown, QStringList{appDir + QStringLiteral("DLDI/M3_BootStrap.bin\r\nNot found file.")});
  // The log ends with the first pair: there is no completion line, and the DirectBoot image is not
  // tried.
  EXPECT_EQ(logLines(), QStringList{createLine(QStringLiteral("tessaro2_M3_Card.nds"))});
  EXPECT_FALSE(QFile::exists(out(QStringLiteral("tessaro2_M3_Card.nds"))));
}

TEST_F(CreateBatchTest, AShortStartBlockStopsTheRun) {
  addSources();
  // One byte short of the 512 that are needed. A partial block must not be padded or written as it
  // is.
  WriteFile(appDir + QStringLiteral("DLDI/SC_BootStrap.bin"), QByteArray(511, 'b'));
  addDriver(QStringLiteral("sc"), "Card", "FileExt=.nds\r\nBootStrap=SC\r\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messenger.shown,
            QStringList{appDir + QStringLiteral("DLDI/SC_BootStrap.bin\r\nFile is shorter than 512 bytes.")});
  EXPECT_FALSE(QFile::exists(out(QStringLiteral("tessaro2_SC_Card.nds"))));
}

TEST_F(CreateBatchTest, AnUnknownStartBlockIsReportedAndTheImageStillWritten) {
  addSources();
  // The ini has no BootStrap key, so the type is empty and the message below begins with a space.
  // Unlike a missing block file, this does not stop the run: the image is written without a block,
  // and the status is 1.
  addDriver(QStringLiteral("drv"), "Card", "FileExt=.nds\r\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(messenger.shown.first(), QStringLiteral(" is unknown boot strap type."));
  ExpectPatchedCopy(ReadFile(out(QStringLiteral("tessaro2_DRV_Card.nds"))), MainImage(), DriverSpec().length);
}

TEST_F(CreateBatchTest, GameCodeIsReplacedOnlyByFourCharacters) {
  addSources();
  addDriver(QStringLiteral("four"), "Card", "FileExt=.nds\r\nBootStrap=None\r\nFixGameCode=ABCD\r\n");
  addDriver(QStringLiteral("three"), "Card", "FileExt=.nds\r\nBootStrap=None\r\nFixGameCode=ABC\r\n");
  ASSERT_EQ(run(), 0);
  // The game code is the four bytes at offset 12 of the image. BootStrap=None puts no block in
  // front, so the offset applies to the output file directly. The three-character code is ignored
  // without an error.
  EXPECT_EQ(ReadFile(out(QStringLiteral("tessaro2_FOUR_Card.nds"))).mid(12, 4), QByteArray("ABCD"));
  EXPECT_EQ(ReadFile(out(QStringLiteral("tessaro2_THREE_Card.nds"))).mid(12, 4), MakeImage(MainImage()).mid(12, 4));
}

TEST_F(CreateBatchTest, AMissingSourceIsLoggedAndGivesNoOutput) {
  // The main image is left out on purpose. The batch logs it and goes on with the DirectBoot
  // image, unlike a missing start block, which ends the run.
  WriteFile(root.filePath(QStringLiteral("tessaro2_DirectBoot.nds")), MakeImage(DirectBootImage()));
  addDriver(QStringLiteral("drv"), "Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  EXPECT_EQ(run(), 1);
  // The logged source path keeps its "../../" part as it was built from the program's folder, not
  // resolved.
  EXPECT_EQ(logLines(),
            (QStringList{createLine(QStringLiteral("tessaro2_DRV_Card.nds")),
                         QStringLiteral("Not found source file. \"") + appDir + QStringLiteral("../../tessaro2.nds\""),
                         createLine(QStringLiteral("tessaro2_DirectBoot_DRV_Card.nds")), done}));
  EXPECT_FALSE(QFile::exists(out(QStringLiteral("tessaro2_DRV_Card.nds"))));
  EXPECT_TRUE(QFile::exists(out(QStringLiteral("tessaro2_DirectBoot_DRV_Card.nds"))));
  // Without a window the reason is shown too, not only logged.
  EXPECT_EQ(messenger.shown, (QStringList{logLines()[1], completion(1, {logLines()[1]})}));
}

TEST_F(CreateBatchTest, ARefusedPatchStillWritesTheUnpatchedImage) {
  addSources();
  DriverSpec big;
  big.sizeExponent = 13;  // the stubs allocate 2^12 bytes
  addDriver(QStringLiteral("big"), "Card", "FileExt=.nds\r\nBootStrap=None\r\n", big);
  EXPECT_EQ(run(), 1);
  // One error for each of the two images, and both are counted as written files as well as
  // problems.
  EXPECT_EQ(messenger.shown, (QStringList{QStringLiteral("DLDI tool error."), QStringLiteral("DLDI tool error."),
                                          completion(2, {"DLDI tool error.", "DLDI tool error."})}));
  // Since a refused patch leaves the image as it was, the output equals the source byte for byte.
  EXPECT_EQ(ReadFile(out(QStringLiteral("tessaro2_BIG_Card.nds"))), MakeImage(MainImage()));
}

TEST_F(CreateBatchTest, HostileNamesStayInsideTheProgramsFolder) {
  addSources();
  // FixDeviceName takes the place of the header's name in the output's name. Slashes turn into
  // underscores and dots stay, so "../../../escaped" becomes ".._.._.._escaped", a single name
  // inside the folder.
  addDriver(QStringLiteral("up"), "Card", "FileExt=.nds\r\nBootStrap=None\r\nFixDeviceName=../../../escaped\r\n");
  // The extension comes from the ini as well, so the cleaning has to cover the joined name and not
  // just the device part.
  addDriver(QStringLiteral("back"), "Card", "FileExt=\\..\\..\\x.nds\r\nBootStrap=None\r\n");
  addDriver(QStringLiteral("abs"), "/tmp/abs", "FileExt=.nds\r\nBootStrap=None\r\n");
  const QStringList before = allFiles();
  ASSERT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  QStringList added;
  // Comparing the whole tree before and after also catches a file written above the program's
  // folder. The sorted order is kept, so the result can be compared as a list.
  for (const QString& f : allFiles())
    if (!before.contains(f)) added << f;
  EXPECT_EQ(added,
            (QStringList{QStringLiteral("a/tool/driverstamp.log"), QStringLiteral("a/tool/tessaro2_ABS__tmp_abs.nds"),
                         QStringLiteral("a/tool/tessaro2_BACK_Card_.._.._x.nds"),
                         QStringLiteral("a/tool/tessaro2_DirectBoot_ABS__tmp_abs.nds"),
                         QStringLiteral("a/tool/tessaro2_DirectBoot_BACK_Card_.._.._x.nds"),
                         QStringLiteral("a/tool/tessaro2_DirectBoot_UP_.._.._.._escaped.nds"),
                         QStringLiteral("a/tool/tessaro2_UP_.._.._.._escaped.nds")}));
}

// Links planted under the output's and the log's names are replaced by the
// files, never written through: their targets keep their bytes.
TEST_F(CreateBatchTest, PlantedLinksAreReplacedNotFollowed) {
  addSources();
  addDriver(QStringLiteral("drv"), "Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  const QString victim = root.filePath(QStringLiteral("victim"));
  WriteFile(victim, "keep");
  for (const QString& name : {QStringLiteral("tessaro2_DRV_Card.nds"), QStringLiteral("driverstamp.log")})
    ASSERT_TRUE(QFile::link(victim, out(name)));
  ASSERT_EQ(run(), 0) << messenger.shown.join(u'\n').toStdString();
  // Opening the link for writing would have changed this file instead. The checks after it make
  // sure that the two names are now files and no longer links.
  EXPECT_EQ(ReadFile(victim), "keep");
  for (const QString& name : {QStringLiteral("tessaro2_DRV_Card.nds"), QStringLiteral("driverstamp.log")})
    EXPECT_FALSE(QFileInfo(out(name)).isSymLink()) << name.toStdString();
  ExpectPatchedCopy(ReadFile(out(QStringLiteral("tessaro2_DRV_Card.nds"))), MainImage(), DriverSpec().length);
  EXPECT_EQ(logLines().last(), done);
}

// A log that cannot take its name is reported with the system's reason and
// makes the run fail; the outputs are still written.
TEST_F(CreateBatchTest, ALogThatCannotBeWrittenIsReportedWithTheReason) {
  addSources();
  addDriver(QStringLiteral("drv"), "Card", "FileExt=.nds\r\nBootStrap=None\r\n");
  // A folder with something in it takes the log's name, and a file cannot be renamed over a
  // folder.
  ASSERT_TRUE(QDir().mkpath(out(QStringLiteral("driverstamp.log/inside"))));
  EXPECT_EQ(run(), 1);
  // Looked up in the list rather than compared with all of it, as other messages may be shown
  // besides this one.
  EXPECT_TRUE(messenger.shown.contains(out(QStringLiteral("driverstamp.log")) +
                                       QStringLiteral("\r\nCannot write file. ") +
                                       QString::fromLocal8Bit(std::strerror(EISDIR))))
      << messenger.shown.join(u'\n').toStdString();
  EXPECT_TRUE(QFileInfo(out(QStringLiteral("tessaro2_DRV_Card.nds"))).isFile());
  // The failed write must not leave its temporary file behind, hidden or not.
  EXPECT_EQ(QDir(appDir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
}

TEST(SafeFileName, KeepsANameToOneComponent) {
  EXPECT_EQ(SafeFileName(QStringLiteral("a/b\\c")), QStringLiteral("a_b_c"));
  EXPECT_EQ(SafeFileName(QStringLiteral("x") + QChar(0) + QStringLiteral("y\tz")), QStringLiteral("x_y_z"));
  // Dots are kept in ordinary names, as the last check shows, but ".." alone would mean the parent
  // folder and is replaced. An empty name becomes an underscore, so the result can be used as a
  // file name.
  EXPECT_EQ(SafeFileName(QStringLiteral("..")), QStringLiteral("___"));
  EXPECT_EQ(SafeFileName(QString()), QStringLiteral("_"));
  EXPECT_EQ(SafeFileName(QStringLiteral("R4(DS) - v2 .nds")), QStringLiteral("R4(DS) - v2 .nds"));
}

TEST(PatchCommand, WritesOnlyTheOutputAndPrintsTheResult) {
  QTemporaryDir dir;
  const QString driver = dir.filePath(QStringLiteral("d.dldi"));
  const QString image = dir.filePath(QStringLiteral("in.nds"));
  const QString output = dir.filePath(QStringLiteral("out.nds"));
  WriteFile(driver, MakeDriver({}));
  WriteFile(image, MakeImage({}));
  RecordingMessenger messenger;
  // Both runs print into this one stream, which is read back at the end to check the lines and
  // their order.
  FILE* printed = std::tmpfile();
  EXPECT_EQ(RunPatchCommand(driver, image, output, messenger, printed), 0);
  EXPECT_EQ(ReadFile(image), MakeImage({}));
  ExpectPatchedCopy(ReadFile(output), {}, DriverSpec().length);

  // The first run's output is the input here. It has no stub left, so the command fails and writes
  // nothing, whereas the batch writes the unpatched image after a refused patch.
  EXPECT_EQ(RunPatchCommand(driver, output, dir.filePath(QStringLiteral("again.nds")), messenger, printed), 1);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("again.nds"))));
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("DLDI tool error.")});
  // A stream opened for update must be repositioned between writing and reading.
  std::rewind(printed);
  // The buffer starts as zeros and one byte less than its size is read, so the text is terminated.
  char text[100] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text - 1, printed) > 0, true);
  // A line is the numeric result code followed by its meaning, one line for each run.
  EXPECT_STREQ(text, "0 patched\n2 no DLDI stub in the image\n");
  std::fclose(printed);
}

namespace {
// What a single run of the patch command leaves to check: its status, its printed text and its
// messages.
struct PatchRun {
  int status;
  QString printed;
  QStringList shown;
};

// Each call has its own messenger and stream, so runs in a loop cannot see each other's output.
// The temporary stream is deleted when it is closed.
PatchRun RunPatch(const QString& driver, const QString& image, const QString& output) {
  RecordingMessenger messenger;
  FILE* printed = std::tmpfile();
  const int status = RunPatchCommand(driver, image, output, messenger, printed);
  std::rewind(printed);
  char text[200] = {};
  const size_t length = std::fread(text, 1, sizeof text - 1, printed);
  std::fclose(printed);
  return {status, QString::fromUtf8(text, qsizetype(length)), messenger.shown};
}
}  // namespace

// The result line follows the written output: an output that cannot be
// written prints no "0 patched" before its failure.
TEST(PatchCommand, AnOutputThatCannotBeWrittenPrintsNoResult) {
  QTemporaryDir dir;
  WriteFile(dir.filePath(QStringLiteral("d.dldi")), MakeDriver({}));
  WriteFile(dir.filePath(QStringLiteral("in.nds")), MakeImage({}));
  // The inputs are good and the folder does not exist, so the run gets past the patch and fails at
  // the write. Nothing may have been printed by then.
  const QString output = dir.filePath(QStringLiteral("no/such/folder/out.nds"));
  const PatchRun r = RunPatch(dir.filePath(QStringLiteral("d.dldi")), dir.filePath(QStringLiteral("in.nds")), output);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.printed, QString());
  EXPECT_EQ(r.shown, QStringList{output + QStringLiteral("\r\nCannot write file. ") +
                                 QString::fromLocal8Bit(std::strerror(ENOENT))});
}

TEST(PatchCommand, APlantedLinkAtTheOutputIsReplacedNotFollowed) {
  QTemporaryDir dir;
  WriteFile(dir.filePath(QStringLiteral("d.dldi")), MakeDriver({}));
  WriteFile(dir.filePath(QStringLiteral("in.nds")), MakeImage({}));
  WriteFile(dir.filePath(QStringLiteral("victim")), "keep");
  const QString output = dir.filePath(QStringLiteral("out.nds"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("victim")), output));
  const PatchRun r = RunPatch(dir.filePath(QStringLiteral("d.dldi")), dir.filePath(QStringLiteral("in.nds")), output);
  EXPECT_EQ(r.status, 0) << r.shown.join(u'\n').toStdString();
  // The link's target keeps its bytes, and the output's name now belongs to a file of its own.
  EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("victim"))), "keep");
  EXPECT_FALSE(QFileInfo(output).isSymLink());
  ExpectPatchedCopy(ReadFile(output), {}, DriverSpec().length);
}

// A FIFO would block the read for ever, /dev/zero never ends and a huge
// driver cannot be patched anyway: each is refused by name without reading it.
TEST(PatchCommand, InputsThatAreNotRegularOrTooLargeAreRefused) {
  QTemporaryDir dir;
  const QString driver = dir.filePath(QStringLiteral("d.dldi")), image = dir.filePath(QStringLiteral("in.nds"));
  const QString fifo = dir.filePath(QStringLiteral("fifo.dldi")), zero = dir.filePath(QStringLiteral("zero.nds"));
  const QString huge = dir.filePath(QStringLiteral("huge.dldi"));
  WriteFile(driver, MakeDriver({}));
  WriteFile(image, MakeImage({}));
  // No process writes to this FIFO, so opening it for reading in the usual way would hang the
  // test.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The name is a link in the temporary folder, so the check has to look at what it points to in
  // order to report a device.
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  DriverSpec big;
  // One byte more than 2^15 = 0x8000, the size of the largest driver that the reader accepts.
  big.length = 0x8001;
  WriteFile(huge, MakeDriver(big));
  const struct {
    QString driver, image, named, reason;
  } cases[] = {{fifo, image, fifo, QStringLiteral("a FIFO")},
               {driver, zero, zero, QStringLiteral("a device")},
               {huge, image, huge, QStringLiteral("too large")}};
  // Each case pairs one bad input with a good one, so the file named in the message has to be the
  // bad one.
  for (const auto& c : cases) {
    const PatchRun r = RunPatch(c.driver, c.image, dir.filePath(QStringLiteral("out.nds")));
    EXPECT_EQ(r.status, 1) << c.named.toStdString();
    // Stops the test unless there is exactly one message, since the next check reads the first
    // entry.
    ASSERT_EQ(r.shown.size(), 1) << c.named.toStdString();
    EXPECT_TRUE(r.shown[0].startsWith(c.named + QStringLiteral("\r\nCannot read file.")) &&
                r.shown[0].contains(c.reason))
        << r.shown[0].toStdString();
    // The cases share this output path, so a file left by any of them would show here.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.nds"))));
  }
}
