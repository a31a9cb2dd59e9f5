// SPDX-License-Identifier: MIT
// The folder run and batch mode, checked by reading the written file back as
// the console does: the one-entry layouts, unloadable pictures, subfolder
// entries, exact pixels where nothing is scaled, stopping and failing
// without harm to an older cache.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "../support/compressionfails.h"
#include "batch.h"
#include "common/apppaths.h"
#include "common/mltext.h"
#include "run.h"
#include "../support/rawname.h"
#include "thumbsmith/cachereader.h"
#include "thumbsmith/fixtures.h"

namespace {
// Fixture for runs on real files: a test puts pictures into folder, calls Run and then reads the
// written cache back through the cache reader, instead of looking inside the writer. The temporary
// directory and the recorded messages belong to one test, while the language state is global and
// is therefore reset both before and after. BatchTest builds on the same members but goes through
// the command line entry point.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare message texts literally, so the language is fixed to English after
    // clearing what an earlier test may have left.
    ResetMLState();
    SetMLType(kMLEnglish);
    // The trailing slash matters: file names are appended to folder by plain concatenation. Being
    // one level below dir leaves room beside it for files that must stay outside the run.
    folder = dir.path() + QStringLiteral("/pics/");
    QDir().mkpath(folder);
  }
  void TearDown() override { ResetMLState(); }

  // Messages pile up in messenger over several calls within one test; nothing here clears them.
  ThumbResult Run(bool largeThumb = true, ThumbHooks hooks = {}) {
    return MakeThumbFile({folder, ThumbSettings{largeThumb}}, hooks, messenger);
  }
  QString cachePath() const { return folder + QStringLiteral("_tsthumb.dat"); }
  // Hidden files are included so that a leftover temporary file with a dot name would show up too.
  // Directories are left out by QDir::Files.
  QStringList folderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir dir;
  QString folder;
  RecordingMessenger messenger;
};

// Puts a source pixel through Px, so that it can be compared with the 16-bit values read from the
// cache.
uint16_t PixelOf(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return Px(c.red(), c.green(), c.blue());
}
}  // namespace

TEST_F(RunTest, OneEntryWithLargeThumbnails) {
  Save(Solid(64, 48, QColor(200, 100, 50)), folder + QStringLiteral("a.png"));  // 5 characters
  const ThumbResult r = Run(true);
  ASSERT_EQ(r.outcome, ThumbOutcome::Written);
  EXPECT_TRUE(messenger.shown.isEmpty());

  const QByteArray file = ReadBytes(cachePath());
  const ReadCache cache = ReadCacheBytes(file);
  // An assertion, not an expectation, because the checks below index into the entries and mean
  // nothing if the reader rejected the file.
  ASSERT_EQ(cache.problem, "");
  EXPECT_EQ(cache.count, 1u);
  EXPECT_EQ(cache.dataStart, 44u);  // 12 header + 16 entry + 14 name + 2 padding
  const ReadEntry& e = cache.entries.at(0);
  EXPECT_EQ(e.nameOffset, 16u);  // the record at 28, counted from byte 12
  // One unit more than the 5 characters of the name. At 2 bytes each, the 6 units take 12 of the
  // record's 14 bytes.
  EXPECT_EQ(e.nameUnits, 6);
  EXPECT_EQ(e.name, QStringLiteral("a.png"));
  // The record ends at 28 + 14 = 42, so bytes 40 to 43 are its last two bytes and the two padding
  // bytes before the data at 44.
  EXPECT_EQ(file.mid(40, 4), QByteArray(4, 0)) << "name padding";
  EXPECT_EQ(e.smallOffset, 44u);
  // Each block has 4 bytes in front of its packed data, so the large block starts that much after
  // the small block's packed size.
  EXPECT_EQ(e.largeOffset, 44u + 4 + e.small.packedSize);
  EXPECT_EQ(e.reserved, 0u);
  EXPECT_EQ(uint32_t(file.size()), e.largeOffset + 4 + e.large.packedSize) << "nothing after the last block";
  // 64x48 needs no scaling in the large box: drawn at x 1, its last column cut.
  const uint16_t colour = Px(200, 100, 50);
  for (int y = 0; y < 48; ++y) {
    EXPECT_EQ(e.large.pixels[size_t(y) * 64], 0x0000);
    // Pixels lie row by row, 64 to a row. ASSERT stops at the first wrong pixel instead of
    // reporting up to 63 x 48 = 3024 of them.
    for (int x = 1; x < 64; ++x) ASSERT_EQ(e.large.pixels[size_t(y) * 64 + size_t(x)], colour) << x << "," << y;
  }
  // 42x32 at (3, 0) in the small box.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(e.small.pixels[size_t(x)], x >= 3 && x < 45 ? colour : 0x0000) << x;
}

TEST_F(RunTest, OneEntryWithoutLargeThumbnails) {
  Save(Solid(64, 48, QColor(200, 100, 50)), folder + QStringLiteral("a.png"));
  ASSERT_EQ(Run(false).outcome, ThumbOutcome::Written);
  const QByteArray file = ReadBytes(cachePath());
  const ReadCache cache = ReadCacheBytes(file);
  ASSERT_EQ(cache.problem, "");
  const ReadEntry& e = cache.entries.at(0);
  EXPECT_EQ(cache.dataStart, 44u);
  EXPECT_EQ(e.smallOffset, 44u);
  // An offset of 0 marks the missing large thumbnail; the file holds no empty block for it, unlike
  // the case of a picture that cannot be loaded.
  EXPECT_EQ(e.largeOffset, 0u);
  EXPECT_EQ(uint32_t(file.size()), 44u + 4 + e.small.packedSize) << "only the small block follows the names";
}

TEST_F(RunTest, PixelsOfAPictureThatNeedsNoScalingAreExact) {
  // Exactly the size of the small box, so no scaling blurs the comparison and each pixel can be
  // checked against its source.
  const QImage image = Pattern(48, 32);
  Save(image, folder + QStringLiteral("p.bmp"));
  ASSERT_EQ(Run(false).outcome, ThumbOutcome::Written);
  const ReadCache cache = ReadCacheFile(cachePath());
  ASSERT_EQ(cache.problem, "");
  const std::vector<uint16_t>& px = cache.entries.at(0).small.pixels;
  for (int y = 0; y < 32; ++y) {
    EXPECT_EQ(px[size_t(y) * 48], 0x0000);
    // The picture is drawn one column to the right: box column 1 holds source column 0, and box
    // column 47 holds source column 46. Source column 47 falls outside the box.
    for (int x = 1; x < 48; ++x) ASSERT_EQ(px[size_t(y) * 48 + size_t(x)], PixelOf(image, x - 1, y)) << x << "," << y;
  }
}

TEST_F(RunTest, UnloadablePicturesKeepTheirEntryWithEmptyBlocksAndAreReported) {
  // The presence of folder.bmp is enough to list the subfolder; that its content is no picture
  // shows only on loading.
  WriteBytes(folder + QStringLiteral("album/folder.bmp"), "a folder picture that is no picture");
  WriteBytes(folder + QStringLiteral("broken.jpg"), "not a jpeg at all");
  WriteBytes(folder + QStringLiteral("empty.png"), "");
  Save(Solid(10, 10, Qt::blue), folder + QStringLiteral("fine.png"));
  WriteBytes(folder + QStringLiteral("notes.txt"), "not listed");
  const ThumbResult r = Run(true);
  ASSERT_EQ(r.outcome, ThumbOutcome::Written);
  // The three unloadable pictures are part of this count, next to fine.png. notes.txt is not.
  EXPECT_EQ(r.entries, 4);
  EXPECT_EQ(r.unloadable, 3);

  // In entry order, since the same index is used below for the messages and for the cache entries.
  const QStringList unloadable{QStringLiteral("album"), QStringLiteral("broken.jpg"), QStringLiteral("empty.png")};
  ASSERT_EQ(messenger.shown.size(), 3);
  // Just the start is compared, as the reason after the second line break may vary. For the
  // subfolder the message names album itself, not the folder.bmp in it.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(messenger.shown[i].startsWith(QStringLiteral("Image file load error.\n") + folder + unloadable[i] +
                                              QStringLiteral("\n")))
        << messenger.shown[i].toStdString();

  const QByteArray file = ReadBytes(cachePath());
  const ReadCache cache = ReadCacheBytes(file);
  ASSERT_EQ(cache.problem, "");
  ASSERT_EQ(cache.count, 4u);
  for (int i = 0; i < 3; ++i) {
    const ReadEntry& e = cache.entries[size_t(i)];
    EXPECT_EQ(e.name, unloadable[i]);
    EXPECT_EQ(e.small.packedSize, 0u);
    EXPECT_EQ(e.large.packedSize, 0u);
    EXPECT_EQ(e.largeOffset, e.smallOffset + 4) << "a block of 4 zero bytes each";
    // Covers the small and the large block at once, 4 bytes each, back to back.
    EXPECT_EQ(file.mid(e.smallOffset, 8), QByteArray(8, 0));
  }
  EXPECT_EQ(cache.entries[3].name, QStringLiteral("fine.png"));
  EXPECT_EQ(cache.entries[3].small.pixels.size(), 48u * 32);
}

// A picture whose file name is not valid UTF-8 cannot be opened by name: it
// gets no entry but is reported (undecodable bytes shown as U+FFFD), and the
// folder is not done in full.
TEST_F(RunTest, PictureNamesThatAreNotUtf8AreReportedNotDropped) {
  Save(Solid(10, 10, Qt::blue), folder + QStringLiteral("fine.png"));
  // The byte 0xFF never occurs in UTF-8. The content is copied from a good PNG, so nothing but the
  // name can be the reason for the report.
  const RawNamedFile raw(folder, "b\xFF.png", ReadBytes(folder + QStringLiteral("fine.png")));
  ASSERT_TRUE(raw.ok());
  const ThumbResult r = Run(true);
  ASSERT_EQ(r.outcome, ThumbOutcome::Written);
  // A picture with such a name is counted in unnamed and not in entries, and the outcome is still
  // Written.
  EXPECT_EQ(r.entries, 1);
  EXPECT_EQ(r.unnamed, 1);
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("Image file load error.\n") + folder +
                                         QStringLiteral(u"b\uFFFD.png\nThe file name is not valid UTF-8, so the "
                                                        u"picture cannot be opened; rename the file.")});
}

TEST_F(RunTest, SubfoldersWithAFolderPictureAreEntriesUnderTheirOwnName) {
  Save(Solid(48, 32, QColor(255, 0, 0)), folder + QStringLiteral("b.png"));
  Save(Solid(48, 32, QColor(0, 0, 255)), folder + QStringLiteral("Album/folder.bmp"));
  Save(Solid(48, 32, QColor(0, 0, 255)), folder + QStringLiteral("plain/picture.png"));  // no folder.bmp
  ASSERT_EQ(Run(false).outcome, ThumbOutcome::Written);
  const ReadCache cache = ReadCacheFile(cachePath());
  ASSERT_EQ(cache.problem, "");
  ASSERT_EQ(cache.count, 2u);
  EXPECT_EQ(cache.entries[0].name, QStringLiteral("Album"));
  EXPECT_EQ(cache.entries[1].name, QStringLiteral("b.png"));
  // Index 1 is row 0, column 1: the first column a picture can reach, as column 0 stays
  // background.
  EXPECT_EQ(cache.entries[0].small.pixels[1], Px(0, 0, 255)) << "made from the subfolder's folder.bmp";
  EXPECT_EQ(cache.entries[1].small.pixels[1], Px(255, 0, 0));
}

TEST_F(RunTest, TheFolderItselfAndItsParentAreListedWhenTheyHoldAFolderPicture) {
  // This one file causes two entries, "." for the folder and its own name. The parent directory
  // has no folder.bmp, so a count of 2 also shows that it is not listed.
  Save(Solid(48, 32, QColor(0, 255, 0)), folder + QStringLiteral("folder.bmp"));  // also a picture of the folder
  ASSERT_EQ(Run(false).outcome, ThumbOutcome::Written);
  const ReadCache cache = ReadCacheFile(cachePath());
  ASSERT_EQ(cache.problem, "");
  ASSERT_EQ(cache.count, 2u);
  EXPECT_EQ(cache.entries[0].name, QStringLiteral("."));
  EXPECT_EQ(cache.entries[1].name, QStringLiteral("folder.bmp"));
  // Pure lime is the background colour while a thumbnail is made, so a picture's own 255 green is
  // lowered to 254 to keep it from turning into background.
  EXPECT_EQ(cache.entries[0].small.pixels[1], Px(0, 254, 0)) << "lime of the picture stays visible";
}

TEST_F(RunTest, AFolderWithoutPicturesGetsItsMessageAndNoFile) {
  WriteBytes(folder + QStringLiteral("readme.txt"), "x");
  // The folder is not empty, but a text file does not count as a picture.
  EXPECT_EQ(Run().outcome, ThumbOutcome::NoPictures);
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("Not found image files in folder.\n") + folder});
  EXPECT_FALSE(QFile::exists(cachePath()));
}

TEST_F(RunTest, ManyEntriesAreWrittenInListOrderWithProgressForEach) {
  // Two-digit numbers keep the name order equal to the numeric order; without the zero, p10 would
  // sort before p2. The red value reaches 39 x 6 = 234 and so stays within a byte.
  for (int i = 0; i < 40; ++i)
    Save(Solid(20 + i, 30, QColor(i * 6, 100, 200)), folder + QStringLiteral("p%1.png").arg(i, 2, 10, QChar(u'0')));
  QList<ThumbProgress> seen;
  ThumbHooks hooks;
  hooks.progress = [&](const ThumbProgress& p) { seen << p; };
  ASSERT_EQ(Run(true, hooks).outcome, ThumbOutcome::Written);
  // Must hold before the loop, which indexes seen up to 39.
  ASSERT_EQ(seen.size(), 40);
  const ReadCache cache = ReadCacheFile(cachePath());
  ASSERT_EQ(cache.problem, "");
  ASSERT_EQ(cache.count, 40u);
  uint32_t previous = cache.dataStart;
  for (int i = 0; i < 40; ++i) {
    const QString name = QStringLiteral("p%1.png").arg(i, 2, 10, QChar(u'0'));
    EXPECT_EQ(seen[i].index, i);
    EXPECT_EQ(seen[i].count, 40);
    EXPECT_EQ(seen[i].name, name);
    const ReadEntry& e = cache.entries[size_t(i)];
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.smallOffset, previous) << "blocks follow one another in entry order";
    // The end of this entry's large block, which is where the next entry's small block has to
    // begin.
    previous = e.largeOffset + 4 + e.large.packedSize;
    // The middle of the box is inside every fitted picture.
    EXPECT_EQ(e.small.pixels[16 * 48 + 24], Px(i * 6, 100, 200)) << name.toStdString();
  }
}

TEST_F(RunTest, ACancelledRunLeavesTheOlderCacheAndNoTemporaryFile) {
  for (int i = 0; i < 5; ++i) Save(Solid(30, 30, Qt::red), folder + QStringLiteral("p%1.png").arg(i));
  WriteBytes(cachePath(), "older cache");
  ThumbHooks hooks;
  int checks = 0;
  // True on the second call alone. A run that ignored the answer would go on asking, and the count
  // checked below would pass 2.
  hooks.cancelRequested = [&] { return ++checks == 2; };
  EXPECT_EQ(Run(true, hooks).outcome, ThumbOutcome::Cancelled);
  EXPECT_EQ(checks, 2) << "stops after the current entry";
  EXPECT_EQ(ReadBytes(cachePath()), QByteArray("older cache"));
  QStringList expected;
  for (int i = 0; i < 5; ++i) expected << QStringLiteral("p%1.png").arg(i);
  expected << QStringLiteral("_tsthumb.dat");
  QStringList files = folderEntries();
  // Both lists are sorted the same way, so the directory listing's own order plays no part.
  files.sort();
  expected.sort();
  EXPECT_EQ(files, expected);
}

TEST_F(RunTest, AFileThatCannotBeWrittenIsReportedAndTheOlderOneStays) {
  Save(Solid(30, 30, Qt::red), folder + QStringLiteral("p.png"));
  // A folder in the cache's place cannot be replaced, even by root.
  QDir().mkpath(cachePath());
  // Keeps the directory from being empty, so that it cannot simply be removed to make room for the
  // file.
  WriteBytes(cachePath() + QStringLiteral("/keep"), "x");
  EXPECT_EQ(Run().outcome, ThumbOutcome::Failed);
  ASSERT_EQ(messenger.shown.size(), 1);
  EXPECT_TRUE(messenger.shown[0].startsWith(QStringLiteral("Can not write the thumbnail file.\n") + cachePath() +
                                            QStringLiteral("\n")))
      << messenger.shown[0].toStdString();
  // The reason's wording depends on the system, so the test asks just for some text after the
  // second line break.
  EXPECT_GT(messenger.shown[0].size(),
            QStringLiteral("Can not write the thumbnail file.\n").size() + cachePath().size() + 1)
      << "with the system's reason";
  EXPECT_TRUE(QFileInfo(cachePath()).isDir());
  // The directory in the cache's place is no file and does not appear in this listing.
  EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("p.png")}) << "no temporary file left";
}

TEST_F(RunTest, ACacheNameThatIsALinkIsReplacedNotFollowed) {
  Save(Solid(30, 30, Qt::red), folder + QStringLiteral("p.png"));
  const QString elsewhere = dir.path() + QStringLiteral("/precious.txt");
  WriteBytes(elsewhere, "not a cache");
  // Writing through the link would overwrite precious.txt, so its unchanged content and a cache
  // path that is no longer a link together show a replacement.
  ASSERT_TRUE(QFile::link(elsewhere, cachePath()));
  ASSERT_EQ(Run().outcome, ThumbOutcome::Written);
  EXPECT_EQ(ReadBytes(elsewhere), QByteArray("not a cache"));
  EXPECT_FALSE(QFileInfo(cachePath()).isSymLink());
  EXPECT_EQ(ReadCacheFile(cachePath()).problem, "");
}

TEST_F(RunTest, ALaterRunDoesNotListItsOwnFiles) {
  Save(Solid(30, 30, Qt::red), folder + QStringLiteral("p.png"));
  ASSERT_EQ(Run().outcome, ThumbOutcome::Written);
  // By now the folder holds _tsthumb.dat from the first run, which must neither become an entry
  // nor prevent a new cache.
  const ThumbResult again = Run();
  ASSERT_EQ(again.outcome, ThumbOutcome::Written);
  EXPECT_EQ(again.entries, 1);
}

// Batch mode: exit status and the settings override.
class BatchTest : public RunTest {
 protected:
  // Builds the CommandLine by hand from a list of arguments: "--set" takes the argument after it
  // as an override, the rest are folders. A "--set" must not come last, since the next element is
  // read without a check.
  int Batch(QStringList args) {
    CommandLine cl;
    cl.batch = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
      if (args[i] == QLatin1String("--set")) {
        const QString s = args[++i];
        const qsizetype dot = s.indexOf(u'.'), eq = s.indexOf(u'=');
        // For "ConvertSettings.LargeThumb=0" the dot is at 15 and the equals sign at 26, which
        // gives "ConvertSettings", the 10 characters from 16 on, "LargeThumb", and the value "0".
        cl.sets << SettingOverride{s.left(dot), s.mid(dot + 1, eq - dot - 1), s.mid(eq + 1)};
      } else {
        cl.positional << args[i];
      }
    }
    // Points the settings at the temporary directory for this run. The path is set again
    // afterwards, which is why the status is held in a variable first.
    SetSettingsPath(dir.path() + QStringLiteral("/thumbsmith.ini"));
    const int status = ThumbsmithBatch(cl, messenger, interrupted);
    SetSettingsPath(QString());
    return status;
  }
  std::atomic<bool> interrupted{false};
};

TEST_F(BatchTest, ExitStatusTellsWhetherEveryFolderWasDoneInFull) {
  const QString good = dir.path() + QStringLiteral("/good"), bad = dir.path() + QStringLiteral("/bad"),
                none = dir.path() + QStringLiteral("/none");
  Save(Solid(30, 30, Qt::red), good + QStringLiteral("/a.png"));
  Save(Solid(30, 30, Qt::red), bad + QStringLiteral("/a.png"));
  WriteBytes(bad + QStringLiteral("/b.jpg"), "broken");
  QDir().mkpath(none);
  const QString unnamed = dir.path() + QStringLiteral("/unnamed");
  Save(Solid(30, 30, Qt::red), unnamed + QStringLiteral("/a.png"));
  const RawNamedFile raw(unnamed, "b\xFF.png", ReadBytes(unnamed + QStringLiteral("/a.png")));
  struct Case {
    // Holds the whole argument list, "--set" pairs included. Status 0 means all folders were done
    // in full, 1 that at least one was not, and 2 that the arguments were unusable: no folder, an
    // unknown key or a value that is not accepted.
    QStringList folders;
    int status;
  } cases[] = {{{good}, 0},
               {{good, bad}, 1},
               {{none, good}, 1},
               {{unnamed}, 1},
               {{}, 2},
               {{good, QStringLiteral("--set"), QStringLiteral("ConvertSettings.NoSuchKey=1")}, 2},
               {{good, QStringLiteral("--set"), QStringLiteral("ConvertSettings.LargeThumb=yes")}, 2}};
  for (const Case& c : cases) {
    messenger.shown.clear();
    EXPECT_EQ(Batch(c.folders), c.status) << c.folders.join(u' ').toStdString();
  }
  EXPECT_TRUE(QFile::exists(good + QStringLiteral("/_tsthumb.dat")));
  EXPECT_TRUE(QFile::exists(bad + QStringLiteral("/_tsthumb.dat"))) << "finished despite the bad picture";
}

TEST_F(BatchTest, AnUnwritableFolderIsReportedAndTheOthersAreStillDone) {
  const QString blocked = dir.path() + QStringLiteral("/blocked"), other = dir.path() + QStringLiteral("/other");
  Save(Solid(30, 30, Qt::red), blocked + QStringLiteral("/a.png"));
  // A directory with the cache's name makes writing fail for this folder.
  QDir().mkpath(blocked + QStringLiteral("/_tsthumb.dat"));
  Save(Solid(30, 30, Qt::red), other + QStringLiteral("/a.png"));
  // The blocked folder comes first, so the cache in the other one proves that the batch goes on
  // after a failure.
  EXPECT_EQ(Batch({blocked, other}), 1);
  EXPECT_TRUE(messenger.shown.join(u'\n').contains(blocked + QStringLiteral("/_tsthumb.dat")));
  EXPECT_TRUE(QFileInfo(other + QStringLiteral("/_tsthumb.dat")).isFile());
}

TEST_F(BatchTest, LargeThumbnailsCanBeSwitchedOffForOneRun) {
  Save(Solid(30, 30, Qt::red), folder + QStringLiteral("a.png"));
  ASSERT_EQ(Batch({folder, QStringLiteral("--set"), QStringLiteral("ConvertSettings.LargeThumb=0")}), 0);
  ReadCache cache = ReadCacheFile(cachePath());
  ASSERT_EQ(cache.problem, "");
  EXPECT_EQ(cache.entries.at(0).largeOffset, 0u);
  // The same folder again without the override: had the first run stored its setting, the large
  // thumbnail would be missing here too.
  ASSERT_EQ(Batch({folder}), 0);
  cache = ReadCacheFile(cachePath());
  EXPECT_NE(cache.entries.at(0).largeOffset, 0u) << "on by default";
  EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/thumbsmith.ini"))) << "batch mode stores nothing";
}

TEST_F(RunTest, ACompressionFailureIsReportedAndTheOlderCacheStays) {
  // Three pictures and the older cache make the 4 files expected below; a temporary file left
  // behind would be a fifth.
  for (int i = 0; i < 3; ++i) Save(Solid(30, 30, Qt::red), folder + QStringLiteral("p%1.png").arg(i));
  WriteBytes(cachePath(), "older cache");
  // The run has to come first in the condition, as the other parts look at what it left. Comparing
  // the whole message list also shows that the failure is reported once, not once for each
  // picture.
  EXPECT_TRUE(WhereCompressionFails([&] {
    return Run(true).outcome == ThumbOutcome::Failed &&
           messenger.shown == QStringList{QStringLiteral("ZLIB compress error!!")} &&
           ReadBytes(cachePath()) == "older cache" && folderEntries().size() == 4;
  }));
}
