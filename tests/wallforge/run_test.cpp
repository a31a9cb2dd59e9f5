// SPDX-License-Identifier: MIT
// The run: packs built from folders made in code and read back as the shell
// reads them, the run log line by line, pictures that do not load, cancel
// and failures that leave no pack behind and keep the older one.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/compressionfails.h"
#include "bgpack.h"
#include "common/mltext.h"
#include "fixtures.h"
#include "run.h"
#include "../support/rawname.h"

namespace {

// Tests on the fixture fill a temporary pictures folder, run BuildBgPack, usually through Build,
// and then compare what the run left behind: the pack as ReadPack parses it, the log as LogLines
// splits it, and the recorded messages. The pack and the log lie beside the pictures folder, not
// in it, so LeftoverFiles sees the output alone. Hooks passed to a run let a test change the
// filters, ask for a cancel, or watch progress and previews. The message language is global state,
// set before a test and reset after it; the last test has no fixture and does both itself.
class RunTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no test runs against a folder
  // that could not be made. English is set because the tests compare message texts literally, and
  // folder keeps its final slash because file names are appended to it directly.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetMLType(kMLEnglish);
    folder = dir.path() + "/pictures/";
    ASSERT_TRUE(QDir().mkpath(folder));
    pack = dir.path() + "/bgpack.dat";
    logFile = dir.path() + "/wallforge.log";
  }
  void TearDown() override { ResetMLState(); }

  // Runs on the fixture's paths and adds to messages without clearing it. A test that builds twice
  // must clear the list itself or look at its last entry.
  BuildResult Build(const ConvertSettings& settings = {}, const BuildHooks& hooks = {}) {
    return BuildBgPack({folder, pack, logFile, settings}, hooks, messages);
  }
  // The log ends in a line break, so splitting leaves an empty string at the end: "a\r\nb\r\n"
  // gives three parts, and dropping the last leaves the two real lines. The check is an EXPECT
  // because ASSERT macros need a function that returns void.
  QStringList LogLines() const {
    const QString text = QString::fromUtf8(ReadBytes(logFile));
    EXPECT_TRUE(text.endsWith("\r\n"));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
  }
  // Files in the pack's folder other than the pack and its log: the
  // temporary files of an unfinished run.
  QStringList LeftoverFiles() const {
    // Without Hidden, a temporary file whose name starts with a dot would go unseen. The pictures
    // folder is a directory and so is not listed.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeAll("bgpack.dat");
    files.removeAll("wallforge.log");
    return files;
  }

  QTemporaryDir dir;
  QString folder, pack, logFile;
  RecordingMessenger messages;
};

TEST_F(RunTest, TwoPicturesReadBackAsTheShellReadsThem) {
  // 256x192 pictures fit at their own size: with both filters off and no
  // carry every pixel is the source pixel truncated to five bits.
  const Picture a = MakeNoise(256, 192, 1), b = MakeGradient(256, 192);
  // Saved in the opposite order to the one expected in the pack, so the order of creation cannot
  // pass for the sorted one.
  SavePicture(b, folder + "b.png");
  SavePicture(a, folder + "A.png");
  ConvertSettings s;
  s.GlassLev = 0;
  s.PastelLev = 0;
  s.Dither15bitChk = false;
  const BuildResult result = Build(s);
  ASSERT_EQ(result.outcome, BuildOutcome::Written);
  EXPECT_EQ(result.written, 2);

  const PackFile read = ReadPack(pack);
  EXPECT_EQ(read.magic, "BGP1");
  EXPECT_EQ(read.flags, 0x37u);
  ASSERT_EQ(read.count, 2u);
  EXPECT_EQ(read.firstBlockOffset, 24u);
  ASSERT_EQ(read.blocks.size(), 2u);
  EXPECT_EQ(read.offsets[0], 24u);
  // A block is a 4-byte length followed by packedSize bytes, padding included. The second block
  // therefore starts 4 + packedSize after the first, and the file ends right after the last block.
  EXPECT_EQ(read.offsets[1], 24 + 4 + read.blocks[0].packedSize);
  EXPECT_EQ(read.size, read.offsets[1] + 4 + read.blocks[1].packedSize);
  const Picture* sources[] = {&a, &b};  // listed without regard to case: A.png, b.png
  for (size_t i = 0; i < 2; ++i) {
    const PackBlock& block = read.blocks[i];
    EXPECT_EQ(block.packedSize % 4, 0u);
    // The padding only rounds the stream up to a multiple of four: a stream of 1001 bytes is
    // packed as 1004. Both values are unsigned, so a stream longer than its block would wrap to a
    // huge number and fail here too.
    EXPECT_LE(block.packedSize - block.streamSize, 3u);
    EXPECT_TRUE(block.paddingZero);
    ASSERT_EQ(block.pixels.size(), kEntryPixels);
    for (size_t p = 0; p < kEntryPixels; ++p) {
      // An entry holds three images one after another. With the filters off and the same crop for
      // all three, each equals the source, so the index wraps at every kScreenPixels. Source bytes
      // run blue, green, red, hence px[2] for red.
      const uint8_t* px = sources[i]->bgr.data() + 3 * (p % kScreenPixels);
      ASSERT_EQ(block.pixels[p], ShellPixel(px[2] >> 3, px[1] >> 3, px[0] >> 3)) << "entry " << i << " pixel " << p;
    }
  }

  // The percentage is a whole-number division by the unpacked size of an entry, 3 images x 256 x
  // 192 pixels x 2 bytes = 294912. A block of 147456 bytes would read 50%.
  EXPECT_EQ(LogLines(), (QStringList{"A.png", "b.png", "-------------", "1/2 A.png",
                                     QStringLiteral("ZLIB compressed %1% %2byte.")
                                         .arg(read.blocks[0].packedSize * 100 / 294912)
                                         .arg(read.blocks[0].packedSize),
                                     "2/2 b.png",
                                     QStringLiteral("ZLIB compressed %1% %2byte.")
                                         .arg(read.blocks[1].packedSize * 100 / 294912)
                                         .arg(read.blocks[1].packedSize),
                                     "Complited."}));
  EXPECT_TRUE(messages.shown.isEmpty()) << "the completion is the caller's to report";
  EXPECT_TRUE(LeftoverFiles().isEmpty());
}

TEST_F(RunTest, OnePictureWithTheCarryAndProgressInSixSteps) {
  // 100 is chosen because it does not divide by 8: 100 = 12 x 8 + 4. The 4 left over is carried
  // into the next pixel, where 104 = 13 x 8 leaves nothing, so the values alternate 12, 13, 12,
  // 13.
  SavePicture(MakePicture(256, 192, [](int, int) { return Bgr{100, 100, 100}; }), folder + "grey.bmp");
  BuildHooks hooks;
  QList<int> positions;
  hooks.progress = [&](const BuildProgress& p) {
    positions << p.position;
    EXPECT_EQ(p.maximum, 6);
  };
  QStringList started;
  hooks.started = [&](const QStringList& names) { started = names; };
  ConvertSettings s;
  s.GlassLev = 8;  // a flat picture stays flat under the glass
  s.PastelLev = 0;
  ASSERT_EQ(Build(s, hooks).outcome, BuildOutcome::Written);
  EXPECT_EQ(started, QStringList{"grey.bmp"});
  // One picture takes six steps. The list also pins the repeated reports at 0 and at 6, and the
  // return of the bar to 0 when the run is over.
  EXPECT_EQ(positions, (QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 6, 0}));

  const PackFile read = ReadPack(pack);
  ASSERT_EQ(read.count, 1u);
  EXPECT_EQ(read.firstBlockOffset, 20u);
  EXPECT_EQ(read.offsets[0], 20u);
  const std::vector<uint16_t>& px = read.blocks.at(0).pixels;
  ASSERT_EQ(px.size(), kEntryPixels);
  // The carry must start afresh with each image, so all three begin with 12. Checking the first
  // pixels of each one shows that.
  for (size_t image = 0; image < 3; ++image)
    for (size_t p = 0; p < 4; ++p)
      EXPECT_EQ(px[image * kScreenPixels + p], p % 2 ? ShellPixel(13, 13, 13) : ShellPixel(12, 12, 12));
}

TEST_F(RunTest, FiltersComeFromTheHookBeforeEveryPicture) {
  // Both files hold the same noise, so a difference between the two blocks can only come from the
  // settings in force for each picture.
  SavePicture(MakeNoise(256, 192, 4), folder + "1.png");
  SavePicture(MakeNoise(256, 192, 4), folder + "2.png");
  int asked = 0;
  BuildHooks hooks;
  hooks.settings = [&] {
    ConvertSettings now;
    now.PastelColor = 0x000000FF;  // red
    // The increment comes after the comparison: the first call gets level 0 and the second 256,
    // which replaces the picture by the colour altogether.
    now.PastelLev = asked++ == 0 ? 0 : 256;
    now.Dither15bitChk = false;  // options come from the run's start, not from here
    return now;
  };
  ConvertSettings start;
  start.Dither15bitChk = true;
  start.NotDrawHelpTextChk = false;
  ASSERT_EQ(Build(start, hooks).outcome, BuildOutcome::Written);
  EXPECT_EQ(asked, 2);
  const PackFile read = ReadPack(pack);
  // The hook's settings leave NotDrawHelpTextChk at its default, true. Bit 0 is clear because the
  // flags follow start; the first test, which keeps that default, reads 0x37.
  EXPECT_EQ(read.flags, 0x36u);
  ASSERT_EQ(read.blocks.size(), 2u);
  EXPECT_NE(read.blocks[0].pixels[2 * kScreenPixels], ShellPixel(31, 0, 0));
  // Only the third image is checked, since the bottom screen takes the pastel level in full while
  // the top ones may get half of it or none. Red 255 becomes 31 in five bits, carry or not.
  for (size_t p = 2 * kScreenPixels; p < kEntryPixels; ++p) ASSERT_EQ(read.blocks[1].pixels[p], ShellPixel(31, 0, 0));
}

TEST_F(RunTest, PicturesThatDoNotLoadAreLeftOutAndReported) {
  SavePicture(MakeNoise(256, 192, 2), folder + "a.png");
  WriteBytes(folder + "b.jpg", "this is not a picture");
  WriteBytes(folder + "c.png", QByteArray());
  SavePicture(MakeGradient(320, 200), folder + "d.jpg");
  const BuildResult result = Build();
  ASSERT_EQ(result.outcome, BuildOutcome::Written) << messages.shown.join("|").toStdString();
  EXPECT_EQ(result.listed, 4);
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(result.failed, 2);
  ASSERT_EQ(messages.shown.size(), 2);
  EXPECT_TRUE(messages.shown[0].startsWith("Image file load error.\n" + folder + "b.jpg\n"));
  EXPECT_TRUE(messages.shown[1].startsWith("Image file load error.\n" + folder + "c.png\n"));

  // The table holds the two pictures that loaded; the first block follows it.
  const PackFile read = ReadPack(pack);
  ASSERT_EQ(read.count, 2u);
  // Room for the four listed pictures would put the first block at 32. 24 shows that the table was
  // sized by the two that loaded.
  EXPECT_EQ(read.firstBlockOffset, 24u);
  EXPECT_EQ(read.offsets[0], 24u);
  ASSERT_EQ(read.blocks.size(), 2u);
  EXPECT_EQ(read.offsets[1], 24 + 4 + read.blocks[0].packedSize);
  EXPECT_EQ(read.size, read.offsets[1] + 4 + read.blocks[1].packedSize);
  for (const PackBlock& block : read.blocks) EXPECT_EQ(block.pixels.size(), kEntryPixels);

  const QStringList log = LogLines();
  // Four names, the separator, four picture lines, two compression lines and the closing line. A
  // picture that failed has its number line but no compression line, so 2/4 is followed directly
  // by 3/4.
  ASSERT_EQ(log.size(), 4 + 1 + 4 + 2 + 1);
  EXPECT_EQ(log[5], "1/4 a.png");
  EXPECT_TRUE(log[6].startsWith("ZLIB compressed "));
  EXPECT_EQ(log[7], "2/4 b.jpg");
  EXPECT_EQ(log[8], "3/4 c.png");
  EXPECT_EQ(log[9], "4/4 d.jpg");
  EXPECT_TRUE(log[10].startsWith("ZLIB compressed "));
  EXPECT_EQ(log[11], "Complited.");
}

// A picture whose file name is not valid UTF-8 cannot be opened by name: it
// is reported (undecodable bytes shown as U+FFFD) and counted, never dropped
// without a word.
TEST_F(RunTest, PictureNamesThatAreNotUtf8AreReportedNotDropped) {
  SavePicture(MakeNoise(256, 192, 2), folder + "a.png");
  // The bytes are those of a picture that loads, so the name alone can make this one fail.
  const RawNamedFile raw(folder, "b\xFF.png", ReadBytes(folder + "a.png"));
  ASSERT_TRUE(raw.ok());
  const BuildResult result = Build();
  ASSERT_EQ(result.outcome, BuildOutcome::Written) << messages.shown.join("|").toStdString();
  EXPECT_EQ(result.written, 1);
  EXPECT_EQ(result.failed, 1);
  ASSERT_FALSE(messages.shown.isEmpty());
  EXPECT_EQ(messages.shown[0],
            "Image file load error.\n" + folder + QStringLiteral(u"b\uFFFD.png\n") +
                "The file name is not valid UTF-8, so the picture cannot be opened; rename the file.");
}

TEST_F(RunTest, HostileEntriesAreReportedWithoutHangingOrStopping) {
  SavePicture(MakeGradient(64, 48), folder + "good.png");
  // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
  // here does. A run that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "fifo.jpg").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(folder + "gone.png", folder + "dangling.png"));
  ASSERT_TRUE(QDir().mkpath(folder + "folder.jpg"));
  const QByteArray good = ReadBytes(folder + "good.png");
  WriteBytes(folder + "truncated.png", good.left(good.size() / 2));
  const BuildResult result = Build();
  ASSERT_EQ(result.outcome, BuildOutcome::Written);
  EXPECT_EQ(result.written, 1) << messages.shown.join("\n---\n").toStdString();
  // The FIFO, the dangling link and the truncated file count as failures. The directory folder.jpg
  // is not among them, in spite of its extension.
  EXPECT_EQ(result.failed, 3);
  EXPECT_EQ(ReadPack(pack).count, 1u);
  for (const char* name : {"fifo.jpg", "dangling.png", "truncated.png"})
    EXPECT_TRUE(messages.shown.join('\n').contains(folder + name)) << name;
}

TEST_F(RunTest, CancelAfterTheFirstBlockLeavesNoPackAndKeepsTheOlderOne) {
  WriteBytes(pack, "the user's older pack");
  for (const char* name : {"1.png", "2.png", "3.png"}) SavePicture(MakeGradient(64, 48), folder + name);
  BuildHooks hooks;
  int checks = 0;
  // True on the first call only. The count of 1 afterwards shows that the run stops at the first
  // yes and does not ask again.
  hooks.cancelRequested = [&] { return ++checks == 1; };
  const BuildResult result = Build({}, hooks);
  EXPECT_EQ(result.outcome, BuildOutcome::Cancelled);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(ReadBytes(pack), "the user's older pack");
  EXPECT_TRUE(LeftoverFiles().isEmpty());
  const QStringList log = LogLines();
  // Three names, the separator, two lines for the first picture and the closing line. A cancelled
  // run still writes its log.
  ASSERT_EQ(log.size(), 3 + 1 + 2 + 1);
  EXPECT_EQ(log[4], "1/3 1.png");
  EXPECT_TRUE(log[5].startsWith("ZLIB compressed "));
  EXPECT_EQ(log.last(), "Canceled.");
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(RunTest, NothingIsWrittenForAFolderWithoutPictures) {
  WriteBytes(folder + "notes.txt", "x");
  // The extension .jpeg is not one the run lists, so this file does not even count as a picture
  // that failed.
  WriteBytes(folder + "photo.jpeg", "x");
  QDir().mkpath(folder + "sub");
  SavePicture(MakeGradient(8, 8), folder + "sub/folder.bmp");  // subfolders take no part
  WriteBytes(pack, "older");
  const BuildResult result = Build();
  EXPECT_EQ(result.outcome, BuildOutcome::NoPictures);
  EXPECT_EQ(messages.shown, QStringList{"Not found image files in folder.\n" + folder});
  EXPECT_EQ(ReadBytes(pack), "older");
  EXPECT_FALSE(QFile::exists(logFile));

  SetMLType(kMLJapanese);
  Build();
  EXPECT_EQ(messages.shown.last(), QStringLiteral("フォルダの中に画像ファイルがありません。\n") + folder);
}

TEST_F(RunTest, FailuresNameTheFileAndKeepTheOlderPack) {
  SavePicture(MakeGradient(64, 48), folder + "a.png");
  // The pack's folder does not exist.
  const QString missing = dir.path() + "/no/such/folder/bgpack.dat";
  BuildResult result = BuildBgPack({folder, missing, dir.path() + "/no/such/folder/x.log", {}}, {}, messages);
  EXPECT_EQ(result.outcome, BuildOutcome::Failed);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].startsWith("Can not create the background pack.\n" + missing + "\n"))
      << messages.shown[0].toStdString();
  EXPECT_FALSE(QFile::exists(missing));

  // Every picture fails to load: no empty pack replaces the older one.
  messages.shown.clear();
  // The pack is written only now, after the failure above, so that the second run has an older one
  // to keep.
  WriteBytes(pack, "older");
  WriteBytes(folder + "a.png", "broken");
  result = Build();
  EXPECT_EQ(result.outcome, BuildOutcome::Failed);
  EXPECT_EQ(ReadBytes(pack), "older");
  EXPECT_TRUE(LeftoverFiles().isEmpty());
  // One message for a.png and one for the run as a whole.
  ASSERT_EQ(messages.shown.size(), 2);
  EXPECT_TRUE(messages.shown[1].startsWith("None of the pictures could be loaded")) << messages.shown[1].toStdString();
}

TEST_F(RunTest, ACompressionFailureStopsTheRunWithItsMessageAndKeepsTheOlderPack) {
  SavePicture(MakeGradient(64, 48), folder + "a.png");
  SavePicture(MakeGradient(64, 48), folder + "b.png");
  WriteBytes(pack, "older");
  EXPECT_TRUE(WhereCompressionFails([&] {
    // The conditions are joined into the one bool the callback returns. Build stands first because
    // && evaluates from left to right, and the rest examine what it left. A single message for two
    // pictures shows that the run stopped at the first.
    return Build().outcome == BuildOutcome::Failed && messages.shown.size() == 1 &&
           messages.shown[0].contains("ZLIB compress error!!") && ReadBytes(pack) == "older" &&
           LeftoverFiles().isEmpty();
  }));
}

TEST_F(RunTest, ABlockThatWouldStartPastTheOffsetLimitStopsTheRun) {
  // The limit stands in for the 32-bit offset field: the first block starts
  // exactly on it (still addressable), the second would start past it.
  WriteBytes(pack, "older");
  for (const char* name : {"1.png", "2.png", "3.png"}) SavePicture(MakeNoise(64, 48, 7), folder + name);
  BuildJob job{folder, pack, logFile, {}};
  // The limit is set to where the first block of a three-picture pack starts, so a small pack is
  // enough to reach it.
  job.lastBlockStart = FirstBlockOffsetFor(3);
  const BuildResult result = BuildBgPack(job, {}, messages);
  EXPECT_EQ(result.outcome, BuildOutcome::Failed);
  EXPECT_EQ(ReadBytes(pack), "older");
  EXPECT_TRUE(LeftoverFiles().isEmpty());
  EXPECT_FALSE(QFile::exists(logFile));
  ASSERT_EQ(messages.shown.size(), 1);
  const QString& shown = messages.shown[0];
  EXPECT_TRUE(shown.startsWith("Can not write the background pack.\n" + pack + "\n")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("4 GB")) << shown.toStdString();
  // The message names the picture whose block did not fit. 2.png, not 1.png, shows that a start
  // equal to the limit is accepted.
  EXPECT_TRUE(shown.endsWith("\n" + folder + "2.png")) << shown.toStdString();
}

TEST_F(RunTest, PreviewShowsEachPicturesBottomCropAndImage) {
  const Picture picture = MakeNoise(256, 192, 9);
  SavePicture(picture, folder + "p.png");
  Picture crop, bottom;
  BuildHooks hooks;
  hooks.preview = [&](const Picture& c, const Picture& b) {
    // The pictures arrive by reference and are copied, so they can be compared once the run is
    // over.
    crop = c;
    bottom = b;
  };
  ASSERT_EQ(Build({}, hooks).outcome, BuildOutcome::Written);
  // By default both screens share one crop, and a 256x192 picture needs no scaling, so the crop is
  // the whole source, still unfiltered.
  EXPECT_EQ(crop.bgr, picture.bgr);
  EXPECT_EQ(bottom.width, 256);
  EXPECT_NE(bottom.bgr, picture.bgr);  // glass 5 and pastel 96 by default
}

}  // namespace

TEST(BuildCompletionText, NamesThePackItsPicturesAndThoseLeftOutInEitherLanguage) {
  BuildResult result;
  result.packFile = QStringLiteral("/home/u/packs/bgpack.dat");
  result.written = 7;
  struct Case {
    int failed;
    int language;
    QString text;
  };
  const Case cases[] = {
      {0, kMLEnglish,
       "BG package file created:\n/home/u/packs/bgpack.dat\nPictures in the pack: 7\n"
       "Please copy it to the tessaro2 folder in your SD card."},
      {2, kMLEnglish,
       "BG package file created:\n/home/u/packs/bgpack.dat\nPictures in the pack: 7\n"
       "Pictures left out (not loaded): 2\nPlease copy it to the tessaro2 folder in your SD card."},
      {1, kMLJapanese,
       QStringLiteral("背景パッケージファイルを作成しました:\n/home/u/packs/bgpack.dat\nパッケージ内の画像: 7枚\n"
                      "読み込めずに除外した画像: 1枚\nSDカードのtessaro2フォルダにコピーしてください。")},
  };
  // The line for pictures left out appears only when failed is not 0. The check is an EXPECT, so a
  // mismatch does not leave the loop early and the language is still reset below.
  for (const Case& c : cases) {
    SetMLType(c.language);
    result.failed = c.failed;
    EXPECT_EQ(BuildCompletionText(result), c.text) << c.failed;
  }
  ResetMLState();
}
