// SPDX-License-Identifier: MIT
// Batch mode: the pictpress program run as a user would, exit codes, settings
// from the file and from --set, messages in the chosen language.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <vector>

#include "batch.h"
#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "fixtures.h"
#include "../support/headlessrun.h"

namespace {
struct Outcome {
  int exitCode = -1;
  QString err;
};

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    out = dir.path() + "/out";
    settings = dir.path() + "/pictpress.ini";
    ASSERT_TRUE(QDir().mkpath(out));
  }
  QString MakeFolder(const QString& name, int pictures) {
    const QString folder = dir.path() + u'/' + name;
    EXPECT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < pictures; ++i) SavePicture(MakeGradient(80, 60), folder + QStringLiteral("/p%1.png").arg(i));
    return folder;
  }
  Outcome Run(QStringList args) {
    const HeadlessRun r = RunHeadless(QStringLiteral(PICTPRESS_BINARY),
                                      QStringList{"--batch", "--settings", settings, "--output", out} + args, 120000);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.err)};
  }

  QTemporaryDir dir;
  QString out, settings;
};

// A folder argument whose name is not UTF-8 is refused as such, by name,
// not reported as a folder that does not exist. The shell makes the bytes.
TEST_F(BatchTest, AnArgumentThatIsNotUtf8IsRefusedByName) {
  const HeadlessRun r = RunHeadless(
      QStringLiteral("/bin/sh"),
      {"-c", "exec \"$0\" --batch --output \"$1\" \"$1/bad$(printf '\\377')\"", QStringLiteral(PICTPRESS_BINARY), out},
      120000);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(QStringLiteral(u"not valid UTF-8 (shown with U+FFFD): ") + out +
                                                QStringLiteral(u"/bad\uFFFD")))
      << r.err.toStdString();
}

TEST_F(BatchTest, ConvertsEachFolderAndSummarises) {
  const QString a = MakeFolder("alpha", 2), b = MakeFolder("beta", 1);
  const Outcome r = Run({"--lang", "en", a, b});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(out + "/alpha.ipk: 2 of 2 pictures converted, 0 skipped.")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(out + "/beta.ipk: 1 of 1 pictures converted, 0 skipped.")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("IPK file created."));
  EXPECT_EQ(ReadIpk(out + "/alpha.ipk").count, 2u);
  EXPECT_FALSE(QFile::exists(settings)) << "batch mode never writes the settings file";
}

TEST_F(BatchTest, ExitCodes) {
  const QString good = MakeFolder("good", 1), empty = MakeFolder("empty", 0), bad = MakeFolder("bad", 1);
  WriteBytes(bad + "/broken.jpg", "no jpeg");
  WriteBytes(dir.path() + "/plain-file", "a file where a folder should be");
  struct Case {
    QStringList args;
    int exitCode;
    QString says;
  } cases[] = {
      {{good}, 0, "1 of 1 pictures converted"},
      {{empty}, 1, "can not found image files."},
      {{bad}, 1, "broken.jpg"},
      {{good, empty}, 1, "no pictures, no file written."},
      {{}, 2, "needs at least one FOLDER"},
      {{"--set", "ImageOption.Formats=0", good}, 2, "unknown setting ImageOption.Formats"},
      {{"--set", "MaxSize.Width=wide", good}, 2, "MaxSize.Width needs an integer"},
      {{"--output", dir.path() + "/missing/dir", good}, 0, "1 of 1 pictures converted"},  // made
      {{"--output", dir.path() + "/plain-file/dir", good}, 1, "Can not create the IPK file."},
      {{dir.path() + "/does-not-exist"},
       1,
       "can not found image files.\n" + dir.path() + "/does-not-exist/\nThe folder does not exist."},
      {{dir.path() + "/plain-file"},
       1,
       "can not found image files.\n" + dir.path() + "/plain-file/\nThis is a file, not a folder."},
      {{"--set", "ImageOption.Format=7", good}, 1, "ImageOption.Format=7 names no format"},
      {{"--jobs", "1", good}, 0, "1 of 1 pictures converted"},
      {{"--jobs", "0", good}, 2, "--jobs needs a whole number from 1 to 256"},
      {{"--jobs", "257", good}, 2, "--jobs needs a whole number from 1 to 256"},
      {{"--jobs", "two", good}, 2, "--jobs needs a whole number from 1 to 256"},
  };
  for (const Case& c : cases) {
    const Outcome r = Run(QStringList{"--lang", "en"} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
  }
  EXPECT_TRUE(QFile::exists(out + "/bad.ipk"));  // a failed picture still gives its folder's file
  EXPECT_FALSE(QFile::exists(out + "/empty.ipk"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/missing/dir/good.ipk"));
}

TEST_F(BatchTest, SettingsFileAndOverrides) {
  WriteBytes(
      settings,
      "[ThumbnailOption]\r\nThumb4864_15bit=7\r\n[ImageOption]\r\nFormat=1\r\n[MaxSize]\r\nWidth=40\r\nHeight=30\r\n");
  const QString folder = MakeFolder("pics", 1);
  const Outcome r = Run({"--set", "ImageOption.Format=0", "--set", "maxsize.height=20", folder});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const IpkFile f = ReadIpk(out + "/pics.ipk");
  const IpkRecord& rec = *f.records[0];
  EXPECT_EQ(rec.bodyFormat, 0);
  EXPECT_EQ(rec.width, 26u);  // 80x60 fitted into 40x20
  EXPECT_EQ(rec.height, 20u);
  EXPECT_EQ(rec.thumbs[0].data.rawSize, rec.thumbs[0].width * rec.thumbs[0].height * 2);  // 15-bit form (any non-zero)
}

// A settings file that is missing, a folder, a FIFO (which would block the
// reader for ever), a device that never ends or a file far too large for one
// leaves the defaults in place, and the run says so; a window would create
// the file.
TEST_F(BatchTest, SettingsFileThatIsNoFileIsWarnedAbout) {
  const QString folder = MakeFolder("pics", 1);
  const QString fifo = dir.path() + "/fifo.ini";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString large = dir.path() + "/large.ini";
  WriteBytes(large, QByteArray(kMaxIniFileBytes + 1, ';'));
  const QString unreadable = QStringLiteral("The settings file cannot be read; the default settings are used.");
  const struct {
    QString path, says;
  } cases[] = {{dir.path() + "/missing.ini", "The settings file does not exist; the default settings are used."},
               {dir.path(), "The settings file is a folder, not a file; the default settings are used."},
               {fifo, unreadable},
               {QStringLiteral("/dev/zero"), unreadable},
               {large, "The settings file is too large to be one; the default settings are used."}};
  for (const auto& c : cases) {
    const HeadlessRun r =
        RunHeadless(QStringLiteral(PICTPRESS_BINARY),
                    {"--batch", "--lang", "en", "--settings", c.path, "--output", out, folder}, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(c.says + u'\n' + c.path)) << r.err.toStdString();
  }
  WriteBytes(settings, "[ImageOption]\r\nFormat=1\r\n");
  EXPECT_FALSE(Run({folder}).err.contains("settings file"));
}

TEST_F(BatchTest, JapaneseMessages) {
  const Outcome r = Run({"--lang", "ja", MakeFolder("empty", 0)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("画像ファイルが一つも見つかりませんでした。"))) << r.err.toStdString();
}

// Why a picture could not be read comes in the run's language, the stored
// one when --lang is not given; the library's own words stay as they are.
TEST_F(BatchTest, ThePicturesReasonComesInTheRunsLanguage) {
  const QString folder = MakeFolder("bad", 1);
  WriteBytes(folder + "/broken.bmp", "no bmp at all, only words");
  WriteBytes(folder + "/cut.jpg", QByteArray("\xFF\xD8", 2));
  const Outcome ja = Run({"--lang", "ja", folder});
  EXPECT_EQ(ja.exitCode, 1);
  EXPECT_TRUE(ja.err.contains(QStringLiteral("BMP ファイルではありません。"))) << ja.err.toStdString();
  EXPECT_TRUE(ja.err.contains(QStringLiteral("JPEG エラー: "))) << ja.err.toStdString();
  EXPECT_FALSE(ja.err.contains("Not a BMP file.")) << ja.err.toStdString();

  WriteBytes(settings, "[system]\r\nisJP=1\r\n");
  EXPECT_TRUE(Run({folder}).err.contains(QStringLiteral("BMP ファイルではありません。"))) << "the stored language";
  EXPECT_TRUE(Run({"--lang", "en", folder}).err.contains("Not a BMP file."));
}

TEST_F(BatchTest, InterruptStopsBeforeThePictureAndLeavesNoFile) {
  SetSettingsPath(settings);
  SetMLType(kMLEnglish);
  CommandLine cl;
  cl.batch = true;
  cl.options[kOutputOption] << QStringList{out};
  cl.positional << MakeFolder("pics", 2);
  const std::atomic<bool> interrupted{true};
  RecordingMessenger m;
  EXPECT_EQ(PictpressBatch(cl, m, interrupted), 1);
  EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(m.shown.join('\n').contains(out + "/pics.ipk: cancelled, no file written."))
      << m.shown.join('\n').toStdString();
  SetSettingsPath({});
}

// The program is stopped by signals while it converts a picture that takes
// about a second: whatever the signal, no temporary package stays behind.
// A hang-up stops the run as Ctrl-C does; a second signal ends it at once;
// any other signal that ends it still removes the file first.
TEST_F(BatchTest, SignalsLeaveNoTemporaryFile) {
  const QString folder = MakeFolder("slow", 0);
  SavePicture(MakeGradient(4000, 3000), folder + "/a.bmp");
  // The run stops at the check before the next picture.
  ASSERT_TRUE(QFile::link(folder + "/a.bmp", folder + "/b.bmp"));
  const struct {
    const char* what;
    std::vector<int> sent;
    bool normalExit;
    int exitCode;
  } cases[] = {{"hang-up", {SIGHUP}, true, 1},
               {"second signal", {SIGINT, SIGTERM}, true, 130},
               {"broken pipe", {SIGPIPE}, false, -1}};
  for (const auto& c : cases) {
    QProcess process;
    process.start(QStringLiteral(PICTPRESS_BINARY), {"--batch", "--settings", settings, "--output", out, folder});
    ASSERT_TRUE(process.waitForStarted()) << c.what;
    const QDeadlineTimer deadline(60000);
    auto temporaryFiles = [&] { return QDir(out).entryList({"*.tmp"}, QDir::Files | QDir::Hidden); };
    while (temporaryFiles().isEmpty() && process.state() == QProcess::Running && !deadline.hasExpired())
      process.waitForFinished(5);
    ASSERT_EQ(process.state(), QProcess::Running) << c.what << ": ended before its package was started";
    ASSERT_FALSE(temporaryFiles().isEmpty()) << c.what;
    for (int number : c.sent) ::kill(pid_t(process.processId()), number);
    ASSERT_TRUE(process.waitForFinished(60000)) << c.what;
    EXPECT_EQ(process.exitStatus() == QProcess::NormalExit, c.normalExit) << c.what;
    if (c.normalExit) {
      EXPECT_EQ(process.exitCode(), c.exitCode) << c.what;
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList()) << c.what;
  }
}

// The built program finds the folder of the cover tool where it looks for
// it, so that the tool only has to be put there.
TEST(CoverTool, ItsFolderIsWhereTheBuiltProgramLooks) {
  const HeadlessRun r = RunHeadless(QStringLiteral(PICTPRESS_BINARY), {"--help"}, 60000);
  ASSERT_TRUE(r.finished);
  const QString help = QString::fromUtf8(r.out + r.err);
  const qsizetype line = help.indexOf(QStringLiteral("  cover tool "));
  ASSERT_GE(line, 0) << help.toStdString();
  const QString program = help.mid(line).section(u'\n', 0, 0).section(QStringLiteral("cover tool"), 1).trimmed();
  EXPECT_TRUE(program.endsWith(QStringLiteral("/misc/Sleevewright/Sleevewright.exe"))) << program.toStdString();
  EXPECT_TRUE(QFileInfo(QFileInfo(program).path()).isDir()) << program.toStdString();
}

TEST(BatchSummary, MountRootNameIsKeptAndExplained) {
  SetMLType(kMLEnglish);
  FolderResult r;
  r.ipkFile = "/out/.ipk";
  r.outcome = FolderOutcome::Written;
  r.listed = r.converted = 3;
  EXPECT_EQ(BatchSummaryLine(r),
            "/out/.ipk: 3 of 3 pictures converted, 0 skipped. "
            "(the folder's name is empty, so the file is named \".ipk\")");
  r.ipkFile = "/out/trip.ipk";
  EXPECT_EQ(BatchSummaryLine(r), "/out/trip.ipk: 3 of 3 pictures converted, 0 skipped.");
}
}  // namespace
