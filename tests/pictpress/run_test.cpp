// SPDX-License-Identifier: MIT
// The folder run: cancel, failures that leave nothing under the final name,
// settings that change between pictures, bad input files.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "../support/compressionfails.h"
#include "common/mltext.h"
#include "fixtures.h"
#include "ipk.h"
#include "run.h"
#include "../support/rawname.h"

namespace {
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMLType(kMLEnglish);
    ASSERT_TRUE(dir.isValid());
    out = dir.path() + QStringLiteral("/out/");
    ASSERT_TRUE(QDir().mkpath(out));
  }
  QString MakeFolder(const QString& name, int pictures) {
    const QString folder = dir.path() + u'/' + name + u'/';
    EXPECT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < pictures; ++i) SavePicture(MakeGradient(40 + i, 30), folder + QStringLiteral("p%1.png").arg(i));
    return folder;
  }
  QStringList OutputEntries() const { return QDir(out).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir;
  QString out;
  RecordingMessenger messenger;
};

TEST_F(RunTest, CancelDeletesThePartialFileAndStopsTheRun) {
  const QStringList folders{MakeFolder("one", 2), MakeFolder("two", 3), MakeFolder("three", 1)};
  int checks = 0;
  ConversionHooks hooks;
  // Cancel before the second picture of the second folder.
  hooks.cancelRequested = [&checks] { return ++checks == 4; };
  std::vector<RunProgress> seen;
  hooks.progress = [&seen](const RunProgress& p) { seen.push_back(p); };
  const RunResult run = RunConversion({folders, out, false}, hooks, messenger);
  EXPECT_TRUE(run.cancelled);
  ASSERT_EQ(run.folders.size(), 2);
  EXPECT_EQ(run.folders[0].outcome, FolderOutcome::Written);
  EXPECT_EQ(run.folders[1].outcome, FolderOutcome::Cancelled);
  EXPECT_EQ(OutputEntries(), QStringList{"one.ipk"});  // no partial or temporary file
  EXPECT_TRUE(messenger.shown.isEmpty());              // no completion message after a cancel
  // Progress: folder start, then each picture with its 1-based position.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen[0].pictureIndex, 0);
  EXPECT_EQ(seen[1].pictureIndex, 1);
  EXPECT_EQ(seen[1].pictureName, "p0.png");
  EXPECT_EQ(seen[3].folderIndex, 1);
  EXPECT_EQ(seen[3].folderCount, 3);
  EXPECT_EQ(seen[3].ipkFile, out + "two.ipk");
}

TEST_F(RunTest, CompletionMessageOnlyWhenAskedAndNotInAutoMode) {
  const QStringList folders{MakeFolder("one", 1)};
  struct Case {
    bool show, autoMode;
    int messages;
  } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
  for (const Case& c : cases) {
    RecordingMessenger m;
    ConversionHooks hooks;
    PictpressSettings s;
    s.ShowCompletionDialog = c.show;
    hooks.settings = [s] { return s; };
    RunConversion({folders, out, c.autoMode}, hooks, m);
    ASSERT_EQ(m.shown.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(m.shown[0], "IPK file created.\n" + out);
    }
  }
}

TEST_F(RunTest, FolderWithoutPicturesMakesNoFile) {
  const QString empty = MakeFolder("empty", 0);
  WriteBytes(empty + "notes.txt", "x");
  const FolderResult r = ConvertFolder({empty, IpkFileName(out, empty)}, {}, messenger);
  EXPECT_EQ(r.outcome, FolderOutcome::NoPictures);
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_EQ(messenger.shown[0], "can not found image files.\n" + empty);
  EXPECT_TRUE(OutputEntries().isEmpty());
}

TEST_F(RunTest, MissingOutputFolderIsReportedWithTheFileName) {
  const QString folder = MakeFolder("pics", 1);
  const QString ipk = dir.path() + "/no/such/folder/pics.ipk";
  const FolderResult r = ConvertFolder({folder, ipk}, {}, messenger);
  EXPECT_EQ(r.outcome, FolderOutcome::Failed);
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].startsWith("Can not create the IPK file.\n" + ipk + "\n"));
  EXPECT_FALSE(QFile::exists(ipk));
}

TEST_F(RunTest, AMissingOutputFolderIsMadeWithItsParents) {
  const QString folder = MakeFolder("pics", 1);
  const QString deep = dir.path() + QStringLiteral("/not/yet/there/");
  const RunResult run = RunConversion({{folder}, deep, false}, {}, messenger);
  ASSERT_EQ(run.folders.size(), 1);
  EXPECT_EQ(run.folders[0].outcome, FolderOutcome::Written);
  EXPECT_EQ(ReadIpk(deep + "pics.ipk").count, 1u);
  EXPECT_EQ(messenger.shown, QStringList{"IPK file created.\n" + deep});
}

TEST_F(RunTest, CompletionOnlyWhenEveryPackageWasWritten) {
  // "pics" is written; "blocked" cannot be (a folder holds its package's
  // name) and "empty" holds no picture: one summary names both instead of
  // the completion.
  const QStringList folders{MakeFolder("pics", 1), MakeFolder("blocked", 1), MakeFolder("empty", 0)};
  ASSERT_TRUE(QDir(out).mkpath("blocked.ipk"));
  const RunResult run = RunConversion({folders, out, false}, {}, messenger);
  ASSERT_EQ(run.folders.size(), 3);
  EXPECT_EQ(run.folders[0].outcome, FolderOutcome::Written);
  ASSERT_EQ(messenger.shown.size(), 3) << messenger.shown.join(" / ").toStdString();
  EXPECT_TRUE(messenger.shown[0].contains(out + "blocked.ipk\n")) << messenger.shown[0].toStdString();
  EXPECT_TRUE(messenger.shown[1].startsWith("can not found image files."));
  EXPECT_EQ(messenger.shown[2], "Some IPK files were not created.\n" + out + "blocked.ipk\n" + out + "empty.ipk");
}

TEST_F(RunTest, UnwritableOutputFolderLeavesTheOldFile) {
  // Made unwritable in a way that holds for every user, root included: a
  // file where the output folder should be.
  const QString folder = MakeFolder("pics", 1);
  WriteBytes(out + "file", "not a folder");
  const QString insideFile = out + "file/pics.ipk";
  const FolderResult notAFolder = ConvertFolder({folder, insideFile}, {}, messenger);
  EXPECT_EQ(notAFolder.outcome, FolderOutcome::Failed);
  EXPECT_EQ(ReadBytes(out + "file"), "not a folder");
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].startsWith("Can not create the IPK file.\n")) << messenger.shown[0].toStdString();

  // A folder under the package's name cannot be replaced: the run fails at
  // the end and leaves no temporary file behind.
  ASSERT_TRUE(QDir(out).mkdir("pics.ipk"));
  const FolderResult blocked = ConvertFolder({folder, out + "pics.ipk"}, {}, messenger);
  EXPECT_EQ(blocked.outcome, FolderOutcome::Failed);
  EXPECT_TRUE(QFileInfo(out + "pics.ipk").isDir());
  ASSERT_EQ(messenger.shown.size(), 2);
  EXPECT_TRUE(messenger.shown[1].startsWith("Can not write the IPK file.\n")) << messenger.shown[1].toStdString();
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"file"});
}

TEST_F(RunTest, EntriesPlantedBesideThePackageAreNeitherFollowedNorReused) {
  // Links and folders under names a temporary file might take are left
  // alone; the package is written whole and the old one replaced.
  const QString folder = MakeFolder("pics", 1);
  WriteBytes(out + "pics.ipk", "old");
  WriteBytes(out + "victim", "precious");
  ASSERT_TRUE(QFile::link(out + "victim", out + "pics.ipk.part"));
  ASSERT_TRUE(QFile::link(out + "victim", out + "pics.ipk.tmp"));
  ASSERT_TRUE(QDir(out).mkdir("pics.ipk.partial"));
  const FolderResult r = ConvertFolder({folder, out + "pics.ipk"}, {}, messenger);
  EXPECT_EQ(r.outcome, FolderOutcome::Written);
  EXPECT_EQ(ReadBytes(out + "victim"), "precious");
  EXPECT_TRUE(ReadBytes(out + "pics.ipk").startsWith("PackedImages01"));
  EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList({"pics.ipk", "pics.ipk.part", "pics.ipk.partial", "pics.ipk.tmp", "victim"}));
}

TEST_F(RunTest, ImageOptionsApplyFromTheNextPicture) {
  const QString folder = MakeFolder("pics", 3);
  int calls = 0;
  ConversionHooks hooks;
  hooks.settings = [&calls] {
    PictpressSettings s;
    // One snapshot per picture: the third picture's sees the changed format.
    s.Format = ++calls >= 3 ? kFormatListZlib : kFormatListCustomJpeg;
    return s;
  };
  ASSERT_EQ(ConvertFolder({folder, IpkFileName(out, folder)}, hooks, messenger).outcome, FolderOutcome::Written);
  const IpkFile f = ReadIpk(IpkFileName(out, folder));
  EXPECT_EQ(f.records[0]->bodyFormat, 2);
  EXPECT_EQ(f.records[1]->bodyFormat, 2);
  EXPECT_EQ(f.records[2]->bodyFormat, 0);
}

// However many threads share the work, the package and the messages are the
// same, in list order: pictures of several tile counts in both body forms,
// with Exif texts, and a file that does not load between them.
TEST_F(RunTest, EveryWorkerCountWritesTheSamePackage) {
  const QString folder = dir.path() + QStringLiteral("/mixed/");
  ASSERT_TRUE(QDir().mkpath(folder));
  SavePicture(MakeGradient(200, 150), folder + "a.png");
  WriteBytes(folder + "b.jpg", "not a picture");
  WriteBytes(folder + "c.jpg", JpegWithExif(MakeGradient(130, 70), "a harbour", "2024:05:06 07:08:09"));
  SavePicture(MakeGradient(64, 64), folder + "d.bmp");
  WriteBytes(folder + "e.png", "no png either");
  SavePicture(MakeGradient(330, 90), folder + "f.png");
  QByteArray first;
  QStringList firstMessages;
  for (const unsigned workers : {1u, 2u, 3u, 0u}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    RecordingMessenger m;
    int calls = 0;
    ConversionHooks hooks;
    hooks.settings = [&calls] {
      PictpressSettings s;
      s.Format = ++calls % 2 ? kFormatListCustomJpeg : kFormatListZlib;
      s.UseExif = true;
      return s;
    };
    const QString ipk = out + QStringLiteral("mixed%1.ipk").arg(workers);
    const FolderResult r = ConvertFolder({folder, ipk, workers}, hooks, m);
    ASSERT_EQ(r.outcome, FolderOutcome::Written);
    EXPECT_EQ(r.converted, 4);
    EXPECT_EQ(r.skipped, 2);
    ASSERT_EQ(m.shown.size(), 2);
    EXPECT_TRUE(m.shown[0].contains("b.jpg"));
    EXPECT_TRUE(m.shown[1].contains("e.png"));
    if (first.isEmpty()) {
      first = ReadBytes(ipk);
      const IpkFile f = ReadIpk(ipk);
      EXPECT_EQ(f.records[2]->description, "a harbour");
      EXPECT_EQ(f.records[5]->tiles.size(), 6u * 2u);
      continue;
    }
    EXPECT_TRUE(ReadBytes(ipk) == first);
  }
}

// An unknown format value is named once for the folder, with the format the
// pictures are written in instead, and the folder is not done in full.
TEST_F(RunTest, UnknownFormatIsReportedOnceWithItsValueAndWritesCustomJpeg) {
  const QString folder = MakeFolder("pics", 2);
  ConversionHooks hooks;
  PictpressSettings s;
  s.Format = 7;
  hooks.settings = [s] { return s; };
  const FolderResult r = ConvertFolder({folder, IpkFileName(out, folder)}, hooks, messenger);
  ASSERT_EQ(r.outcome, FolderOutcome::Written);
  EXPECT_EQ(r.unknownFormat, 7);
  EXPECT_EQ(messenger.shown,
            QStringList{"unknown BodyFormat error\n"
                        "ImageOption.Format=7 names no format; the pictures are written as customjpeg."});
  const IpkFile ipk = ReadIpk(IpkFileName(out, folder));
  for (const auto& record : ipk.records) EXPECT_EQ(record->bodyFormat, 2);
}

// A picture whose file name is not valid UTF-8 cannot be opened by name: it
// is reported by its name (undecodable bytes shown as U+FFFD), never dropped
// without a word.
TEST_F(RunTest, PictureNamesThatAreNotUtf8AreReportedNotDropped) {
  const QString folder = MakeFolder("raw", 1);
  const RawNamedFile raw(folder, "b\xFF\xFE.png", ReadBytes(folder + "p0.png"));
  ASSERT_TRUE(raw.ok());
  const FolderResult r = ConvertFolder({folder, IpkFileName(out, folder)}, {}, messenger);
  ASSERT_EQ(r.outcome, FolderOutcome::Written);
  EXPECT_EQ(r.converted, 1);
  EXPECT_EQ(r.unnamed, 1);
  EXPECT_EQ(messenger.shown,
            QStringList{"Can not load the picture.\n" + folder + QStringLiteral(u"b\uFFFD\uFFFD.png\n") +
                        "The file name is not valid UTF-8, so the picture cannot be opened; "
                        "rename the file."});
}

QByteArray PngWithSize(uint32_t w, uint32_t h) {
  QByteArray ihdr("IHDR", 4);
  for (uint32_t v : {w, h}) ihdr.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
  ihdr.append("\x08\x02\x00\x00\x00", 5);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), uInt(ihdr.size()));
  QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
  png.append(ihdr);
  for (int s = 24; s >= 0; s -= 8) png.append(char((crc >> s) & 0xFF));
  return png;  // no image data follows
}

TEST_F(RunTest, BadInputFilesAreReportedAndSkipped) {
  const QString folder = MakeFolder("bad", 1);  // p0.png loads
  SavePicture(MakeGradient(64, 64), folder + "whole.jpg");
  const QByteArray whole = ReadBytes(folder + "whole.jpg");
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"cut.jpg", whole.left(whole.size() / 2)},
      {"noise.jpg", QByteArray(300, '\x5a')},
      {"empty.bmp", QByteArray()},
      {"text.png", QByteArray("just some words\n")},
      {"huge.png", PngWithSize(100000, 100000)},
      {"cut.png", ReadBytes(folder + "p0.png").left(60)},
      {"head.bmp",
       QByteArray("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\xff\x7f\xff\xff\xff\x7f\x01\0\x18\0", 30)},
  };
  QFile::remove(folder + "whole.jpg");
  for (const Case& c : cases) WriteBytes(folder + c.name, c.bytes);
  const FolderResult r = ConvertFolder({folder, IpkFileName(out, folder)}, {}, messenger);
  EXPECT_EQ(r.outcome, FolderOutcome::Written);
  EXPECT_EQ(r.converted, 1);
  EXPECT_EQ(r.skipped, int(std::size(cases)));
  for (const Case& c : cases) {
    const QString path = folder + c.name;
    EXPECT_EQ(messenger.shown.filter(path).size(), 1) << c.name;
  }
  const IpkFile f = ReadIpk(IpkFileName(out, folder));
  int written = 0;
  for (const auto& rec : f.records) written += rec.has_value();
  EXPECT_EQ(written, 1);
}

TEST_F(RunTest, SameLastComponentReplacesTheEarlierFile) {
  const QString a = MakeFolder("a/pics", 1), b = MakeFolder("b/pics", 2);
  const RunResult run = RunConversion({{a, b}, out, true}, {}, messenger);
  ASSERT_EQ(run.folders.size(), 2);
  EXPECT_EQ(OutputEntries(), QStringList{"pics.ipk"});
  EXPECT_EQ(ReadIpk(out + "pics.ipk").count, 2u);
}
}  // namespace

// With two workers, the third picture waits for the first one's memory when
// the failure ends the folder: the run must still end.
TEST_F(RunTest, ACompressionFailureIsReportedOnceAndTheOlderPackageStays) {
  const QString folder = MakeFolder("one", 4);
  WriteBytes(out + QStringLiteral("one.ipk"), "older package");
  const FolderJob job{folder, out + QStringLiteral("one.ipk"), /*workers=*/2};
  EXPECT_TRUE(WhereCompressionFails([&] {
    const FolderResult result = ConvertFolder(job, {}, messenger);
    return result.outcome == FolderOutcome::Failed && result.converted == 0 &&
           messenger.shown == QStringList{QStringLiteral("ZLIB compression error(%1)").arg(Z_MEM_ERROR)} &&
           ReadBytes(out + QStringLiteral("one.ipk")) == "older package" && OutputEntries() == QStringList{"one.ipk"};
  }));
}
