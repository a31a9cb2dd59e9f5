// SPDX-License-Identifier: MIT
// The card's check on a card built by the tools themselves: nothing to report
// on the whole card, each damage reported with its file and mending program,
// a folder of a card checked for what it holds, links and FIFOs left alone;
// the batch program's exit status, JSON and export.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card.h"
#include "cardview/cardfixture.h"
#include "common/inputfile.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "ipkreader.h"
#include "pictures.h"
#include "report.h"
#include "thumbcachereader.h"

namespace {

// Each test gets a newly built CardFixture, changes files on that card and looks at the outcome in
// one of two ways. Scan runs ScanCard in this process and returns the CardReport, while
// RunCardview starts the built program as a child and returns its exit status and output. Codes
// turns the problems into strings, so that one comparison covers code, file and mending program.
// Scan sets the language to English first and expects no messenger error even for a damaged card,
// because damage belongs in the report's problems; TearDown then resets the language.
CardReport Scan(const CardFixture& f, const QString& folder) {
  RecordingMessenger messenger;
  SetMLType(kMLEnglish);
  CardReport report = ScanCard({folder, f.checksums}, {}, messenger);
  EXPECT_TRUE(messenger.errors.isEmpty());
  return report;
}

QStringList Codes(const CardReport& r) {
  QStringList codes;
  for (const CardProblem& p : r.problems) codes << p.code + u' ' + p.file + u' ' + p.mend.program;
  return codes;
}

struct RunOutput {
  int exitCode = -1;
  QByteArray out;
};
// A child that crashed gives -1, which no test expects, so a crash can't pass for the program's
// own 1 or 2. Standard output alone is returned, and text on standard error stays out of the JSON
// that a test parses.
RunOutput RunCardview(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(CARDVIEW_BINARY), arguments);
  process.waitForFinished(60000);
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

class CardTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test works on a half-built
  // card.
  void SetUp() override { ASSERT_TRUE(f.built); }
  void TearDown() override { ResetMLState(); }
  CardFixture f;
};

TEST_F(CardTest, ACardPreparedWithAllTheToolsReportsNothing) {
  const CardReport report = Scan(f, f.card);
  EXPECT_TRUE(report.isCardRoot);
  EXPECT_TRUE(report.problems.isEmpty()) << Codes(report).join(u'\n').toStdString()
                                         << (report.problems.isEmpty() ? "" : report.problems[0].detail.toStdString());
  EXPECT_TRUE(report.shell.present);
  EXPECT_EQ(report.shell.version, QStringLiteral("Ver2.10 for child Orlo"));
  // InstallShell turns the backup option off, so none is expected here.
  EXPECT_FALSE(report.shell.backupPresent);
  // Sorted, so the order in which the scan finds the files doesn't matter. The list must match
  // exactly, which also shows that the PNG files in pictures/holiday aren't counted as card files.
  QStringList kinds;
  for (const CardFile& file : report.files) kinds << CardFileKindName(file.kind) + u' ' + file.path;
  kinds.sort();
  EXPECT_EQ(kinds, QStringList({QStringLiteral("bgpack tessaro2/bgpack.dat"),
                                QStringLiteral("language tessaro2/language/messages.437"),
                                QStringLiteral("package pictures/holiday.ipk"), QStringLiteral("program tessaro2.nds"),
                                QStringLiteral("program tessaro2/launch/calc.nds"),
                                QStringLiteral("thumbcache pictures/holiday/_tsthumb.dat"),
                                QStringLiteral("video video/clip.dpg")}));
  // The batch program reads the checksum list from a file, while Scan passes the list already
  // parsed. Both must come to the same verdict.
  EXPECT_EQ(RunCardview({QStringLiteral("--report"), QStringLiteral("--manifest"), f.manifest, f.card}).exitCode, 0);
}

TEST_F(CardTest, EachDamageIsReportedWithItsFileAndTheProgramThatMendsIt) {
  // One row of the table: damage is applied to a card built for that row alone, and expected has
  // the form that Codes makes.
  struct Case {
    const char* what;
    std::function<void(const CardFixture&)> damage;
    QString expected;  // code, file and mending program
  };
  const Case cases[] = {
      {"a removed picture", [](const CardFixture& f) { QFile::remove(f.pictures + QStringLiteral("/photo1.png")); },
       QStringLiteral("thumbcache-stale-entry pictures/holiday/_tsthumb.dat thumbsmith")},
      {"a picture added later",
       [](const CardFixture& f) {
         // The copy has the same bytes as photo1.png, which is in the cache. It still counts as
         // missing, so the scan must tell pictures apart by name and not by content.
         QFile::copy(f.pictures + QStringLiteral("/photo1.png"), f.pictures + QStringLiteral("/photo9.png"));
       },
       QStringLiteral("thumbcache-missing-picture pictures/holiday/_tsthumb.dat thumbsmith")},
      {"an unpatched program",
       [](const CardFixture& f) { WriteFileBytes(f.card + QStringLiteral("/games/game.nds"), ProgramWithEmptyStub()); },
       QStringLiteral("program-unpatched-stub games/game.nds driverstamp")},
      {"a damaged shell file",
       [](const CardFixture& f) {
         // The checksum list was made from a tessaro2.ini that says skin=default, so this text no
         // longer matches it.
         WriteFileBytes(f.card + QStringLiteral("/tessaro2/tessaro2.ini"), "[global]\r\nskin=broken\r\n");
       },
       QStringLiteral("shell-files-damaged tessaro2 cardsetup")},
      {"a missing shell file",
       [](const CardFixture& f) { QFile::remove(f.card + QStringLiteral("/tessaro2/version.dat")); },
       QStringLiteral("shell-files-damaged tessaro2 cardsetup")},
      {"a truncated package",
       [](const CardFixture& f) {
         // ReadWrite keeps the content. WriteOnly alone would empty the file on opening, and
         // size() - 100 would then be negative.
         QFile file(f.package);
         file.open(QIODevice::ReadWrite);
         file.resize(file.size() - 100);
       },
       QStringLiteral("package-damaged pictures/holiday.ipk pictpress")},
      {"a bad language file",
       [](const CardFixture& f) {
         const QString path = f.card + QStringLiteral("/tessaro2/language/messages.437");
         // GoodLanguageFile writes each key as "key=text" and a carriage return, so this takes out
         // exactly one key with its line end. If that form changes, the replacement finds nothing
         // and the file stays good.
         WriteFileBytes(path, ReadFileBytes(path).replace("Author=text\r", ""));
       },
       QStringLiteral("language-file-errors tessaro2/language/messages.437 langaudit-partner")},
      {"a truncated background pack",
       [](const CardFixture& f) {
         QFile file(f.card + QStringLiteral("/tessaro2/bgpack.dat"));
         file.open(QIODevice::ReadWrite);
         file.resize(file.size() / 2);
       },
       QStringLiteral("bgpack-damaged tessaro2/bgpack.dat wallforge")},
      {"a video whose header counts more frames",
       [](const CardFixture& f) {
         const QString path = f.card + QStringLiteral("/video/clip.dpg");
         QByteArray bytes = ReadFileBytes(path);
         // HandClip lays the clip out with totalFrame 2. The 9 makes the header claim more frames,
         // while the rest of the file stays as it was.
         bytes[4] = 9;
         WriteFileBytes(path, bytes);
       },
       QStringLiteral("video-header-disagrees video/clip.dpg clippress")},
      {"a file named like a video that is none",
       [](const CardFixture& f) { WriteFileBytes(f.card + QStringLiteral("/video/notes.dpg"), "text"); },
       QStringLiteral("video-damaged video/notes.dpg clippress")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new card for each case keeps the damages from adding up, so a reported problem comes from
    // this case's damage alone.
    CardFixture damaged;
    ASSERT_TRUE(damaged.built);
    c.damage(damaged);
    const CardReport report = Scan(damaged, damaged.card);
    // Only membership is checked: a damage may bring further problems with it, and the case still
    // passes.
    EXPECT_TRUE(Codes(report).contains(c.expected)) << Codes(report).join(u'\n').toStdString();
    // This covers all reported problems, the expected one and others, because each must tell the
    // user what will happen and what to do.
    for (const CardProblem& p : report.problems) {
      EXPECT_FALSE(p.consequence.isEmpty());
      EXPECT_FALSE(p.mend.action.isEmpty());
    }
  }
}

// Five separate damages on one card, each meant for a different mending program, so that the
// counts in the text and the JSON can be checked exactly.
TEST_F(CardTest, TheBatchReportNamesEveryProblemAndExitsOne) {
  QFile::remove(f.pictures + QStringLiteral("/photo1.png"));
  WriteFileBytes(f.card + QStringLiteral("/game.nds"), ProgramWithEmptyStub());
  WriteFileBytes(f.card + QStringLiteral("/tessaro2/tessaro2.ini"), "changed");
  // One byte less is enough for the package to count as damaged.
  QFile package(f.package);
  package.open(QIODevice::ReadWrite);
  package.resize(package.size() - 1);
  package.close();
  const QString language = f.card + QStringLiteral("/tessaro2/language/messages.437");
  // The file already has Author once, so this line makes it a duplicate. The damage table covers
  // the opposite case, a key left out.
  WriteFileBytes(language, ReadFileBytes(language) + "Author=again\r");

  // The child doesn't share this process's language setting, so --lang en is needed for the
  // English words compared below.
  const RunOutput text = RunCardview({QStringLiteral("--report"), QStringLiteral("--lang"), QStringLiteral("en"),
                                      QStringLiteral("--manifest"), f.manifest, f.card});
  EXPECT_EQ(text.exitCode, 1);
  const QStringList lines = QString::fromUtf8(text.out).split(u'\n', Qt::SkipEmptyParts);
  // One line for each of the five problems and a closing line with the count make 6.
  ASSERT_EQ(lines.size(), 6) << text.out.toStdString();
  EXPECT_TRUE(lines.last().contains(QStringLiteral("5 problems"))) << lines.last().toStdString();

  // No --lang here: the codes and program names compared below are identifiers, not translated
  // text.
  const RunOutput json = RunCardview({QStringLiteral("--json"), QStringLiteral("--manifest"), f.manifest, f.card});
  EXPECT_EQ(json.exitCode, 1);
  const QJsonObject root = QJsonDocument::fromJson(json.out).object();
  QStringList codes;
  for (const QJsonValue& p : root[QStringLiteral("problems")].toArray())
    codes << p[QStringLiteral("code")].toString() + u' ' + p[QStringLiteral("program")].toString();
  codes.sort();
  EXPECT_EQ(codes,
            QStringList(
                {QStringLiteral("language-file-errors langaudit-partner"), QStringLiteral("package-damaged pictpress"),
                 QStringLiteral("program-unpatched-stub driverstamp"), QStringLiteral("shell-files-damaged cardsetup"),
                 QStringLiteral("thumbcache-stale-entry thumbsmith")}));
  // The seven files of the good card and the added game.nds make 8. The removed photo1.png doesn't
  // lower the count, because pictures aren't listed as card files.
  EXPECT_EQ(root[QStringLiteral("files")].toArray().size(), 8);
  // Exit status 2 is for a command line that isn't accepted, here two folders and then --report
  // together with --export. It stays apart from 1, which means that problems were found.
  EXPECT_EQ(RunCardview({QStringLiteral("--report"), f.card, f.card}).exitCode, 2);
  EXPECT_EQ(RunCardview({QStringLiteral("--report"), QStringLiteral("--export"), QStringLiteral("x"), f.card}).exitCode,
            2);
}

TEST_F(CardTest, AFolderOfACardIsCheckedForWhatItHolds) {
  // With the shell gone from the card, a clean result for pictures shows that the scan of a
  // subfolder doesn't ask for the shell.
  QDir(f.card + QStringLiteral("/tessaro2")).removeRecursively();
  const CardReport report = Scan(f, f.card + QStringLiteral("/pictures"));
  EXPECT_FALSE(report.isCardRoot);
  EXPECT_TRUE(report.problems.isEmpty()) << Codes(report).join(u'\n').toStdString();
  // The package and the thumbnail cache; the video lies outside this folder and must not be
  // counted.
  EXPECT_EQ(report.files.size(), 2);
}

TEST_F(CardTest, LinksAndFifosAreNeitherFollowedNorOpened) {
  const QString folder = f.card + QStringLiteral("/pictures");
  // Opening a FIFO for reading blocks until some process opens it for writing. A scan that went by
  // the .ipk name alone would hang here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.ipk")).constData(), 0600), 0);
  // Reading /dev/zero has no end, so a scan that followed this link and read the whole file would
  // not finish.
  ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(folder + QStringLiteral("/zero.dpg")).constData()), 0);
  // The link leads back to the card's root, above the folder that holds it. Following it would
  // list the same files again under ever longer paths.
  ASSERT_EQ(
      ::symlink(QFile::encodeName(f.card).constData(), QFile::encodeName(folder + QStringLiteral("/loop")).constData()),
      0);
  const CardReport report = Scan(f, f.card);
  EXPECT_TRUE(report.problems.isEmpty()) << Codes(report).join(u'\n').toStdString();
  // Still the seven files of the good card: the pipe, the link to the device and whatever lies
  // behind the loop add nothing.
  EXPECT_EQ(report.files.size(), 7);
  EXPECT_FALSE(report.folders.contains(QStringLiteral("pictures/loop")));
}

// One pixel format, however the PNG was stored. ARGB32 isn't premultiplied, so the colour of a
// pixel with alpha 0 can be compared too. A file that can't be read gives a null image, which the
// size checks catch.
QImage Png(const QString& path) { return QImage(path).convertToFormat(QImage::Format_ARGB32); }

// Transparency goes into alpha alone: the value 0 gives (0, 0, 0, 0) when transparent and opaque
// black, (0, 0, 0, 255), when not.
QRgb Widened(uint16_t p, bool transparent) {
  return qRgba(Widen5(Red5(p)), Widen5(Green5(p)), Widen5(Blue5(p)), transparent ? 0 : 255);
}

// The exported pictures at their paths, pixel for pixel the console's colour
// widened as (v << 3) | (v >> 2), transparent thumbnail pixels with alpha 0.
TEST_F(CardTest, TheExportWritesWhatTheConsoleShowsAtItsPaths) {
  // Beside the card's folder, not in it, so the export doesn't change the card being read.
  const QString out = f.dir.filePath(QStringLiteral("export"));
  ASSERT_EQ(RunCardview({QStringLiteral("--export"), out, f.card}).exitCode, 0);
  // The name of a card file becomes a folder in the export, with its pictures numbered from 001
  // inside.
  for (const char* name :
       {"pictures/holiday.ipk/001.png", "pictures/holiday.ipk/003.thumb.png", "pictures/holiday.ipk/cover.png",
        "tessaro2/bgpack.dat/009.png", "pictures/holiday/_tsthumb.dat/003.png", "video/clip.dpg/thumbnail.png"})
    EXPECT_TRUE(QFile::exists(out + u'/' + QString::fromLatin1(name))) << name;
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("/tessaro2/bgpack.dat/010.png")));
  // The folder also holds _imgview_cover.png, which must not appear among the names.
  EXPECT_EQ(ReadFileBytes(out + QStringLiteral("/pictures/holiday/_tsthumb.dat/names.txt")),
            QByteArray("photo0.png\nphoto1.png\nphoto2.png\n"));

  FileSource package;
  ASSERT_TRUE(package.open(f.package, nullptr));
  const IpkPackageInfo info = ReadIpkPackage(package);
  ASSERT_EQ(info.records.size(), 3u);
  // Records count from 0 and exported files from 1, so records[1] is compared with 002.png.
  const auto second = DecodeIpkPicture(package, info.records[1], nullptr);
  ASSERT_TRUE(second);
  const QImage exported = Png(out + QStringLiteral("/pictures/holiday.ipk/002.png"));
  ASSERT_EQ(exported.size(), QSize(second->width, second->height));
  // A grid of every seventh row and fifth column is enough for a large picture. ASSERT stops at
  // the first difference instead of reporting thousands.
  for (int y = 0; y < exported.height(); y += 7)
    for (int x = 0; x < exported.width(); x += 5) ASSERT_EQ(exported.pixel(x, y), Widened(second->at(x, y), false));

  FileSource cache;
  ASSERT_TRUE(cache.open(f.pictures + QStringLiteral("/_tsthumb.dat"), nullptr));
  const auto thumb = DecodeThumbCacheBlock(cache, ReadThumbCache(cache).entries[0].small, false, nullptr);
  ASSERT_TRUE(thumb);
  const QImage icon = Png(out + QStringLiteral("/pictures/holiday/_tsthumb.dat/001.png"));
  ASSERT_EQ(icon.size(), QSize(48, 32));
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);  // column 0 is the transparent background
  // The thumbnail is small enough to compare all 48 * 32 = 1536 pixels. The stored value 0 marks a
  // transparent one.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 48; ++x) ASSERT_EQ(icon.pixel(x, y), Widened(thumb->at(x, y), thumb->at(x, y) == 0));
  // 31 widens to 255, 16 to 132, 1 to 8.
  EXPECT_EQ(Widen5(31), 255);
  // 16 << 3 is 128 and 16 >> 2 is 4, together 132. These checks pin Widen5 itself, because Widened
  // uses it to make the expected colours above.
  EXPECT_EQ(Widen5(16), 132);
  EXPECT_EQ(Widen5(1), 8);
}

// A damaged package exports the pictures of the records before the fault,
// and the run says that the file did not read whole.
TEST_F(CardTest, ADamagedPackageExportsWhatCouldBeReadAndExitsOne) {
  QFile package(f.package);
  ASSERT_TRUE(package.open(QIODevice::ReadWrite));
  package.resize(package.size() - 100);
  package.close();
  const QString out = f.dir.filePath(QStringLiteral("export"));
  // Status 1 although pictures were written: a caller can't take a non-zero status to mean that
  // the export folder is empty.
  EXPECT_EQ(RunCardview({QStringLiteral("--export"), out, f.card}).exitCode, 1);
  EXPECT_TRUE(QFile::exists(out + QStringLiteral("/pictures/holiday.ipk/002.png")));
  // The cut reaches the third picture, and no partial file may be left under its name.
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("/pictures/holiday.ipk/003.png")));
  // The fault in the package must not keep the card's other files from being exported.
  EXPECT_TRUE(QFile::exists(out + QStringLiteral("/pictures/holiday/_tsthumb.dat/003.png")));
}

}  // namespace
