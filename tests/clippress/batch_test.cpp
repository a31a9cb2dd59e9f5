// SPDX-License-Identifier: MIT
// Batch mode: the clippress program run as a user would, with exit codes,
// options, the output place (never over a video of the run, never twice to
// one name) and Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "dpg.h"
#include "sourcefixtures.h"

namespace {

// Runs the built clippress program as a child process and judges it by its exit code, its error
// output and the files it leaves. Each test makes short clips in a temporary folder and passes
// options to Run, which puts the batch switch and a private settings path in front. Exit code 0
// means every video was written, 1 that a file failed or the run was interrupted, and 2 that the
// command line was refused before any output. The interrupt test starts the process itself,
// because it has to act while the program is still running.
struct Outcome {
  int exitCode = -1;
  // Error output decoded as UTF-8, which the Japanese messages need; reports of success arrive
  // here as well.
  QString err;
};

class BatchTest : public testing::Test {
 protected:
  // Only the path of the settings file is chosen here. The file does not exist until a test writes
  // it, so the other runs work with the defaults.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = dir.filePath("clippress.ini");
  }
  // The name may contain a subfolder, as in a/clip.mkv, which is created first. At 24 frames per
  // second the default 12 frames last half a second.
  QString MakeVideo(const QString& name, int frames = 12) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    sourcefixtures::MakeSourceVideo(path, {160, 120, {24, 1}, frames, true, true});
    return path;
  }
  // Waits up to two minutes for the program to end. A run that does not finish is recorded as a
  // failure, and the test carries on with whatever outcome there is.
  Outcome Run(const QStringList& args) {
    const HeadlessRun r =
        RunHeadless(QStringLiteral(CLIPPRESS_BINARY), QStringList{"--batch", "--settings", settings} + args, 120000);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.err)};
  }
  // A magic of zero means the file is missing or no DPG; that fails the test but still returns a
  // header, so the checks that follow report too.
  TDpgHeader Header(const QString& path) {
    TDpgHeader h;
    int64_t size = 0;
    EXPECT_NE(ReadDpgHeader(path, h, size), 0u) << path.toStdString();
    return h;
  }

  QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Looks at the top folder only and sorts by name, so two lists taken at different times can be
  // compared directly.
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files); }

  QTemporaryDir dir;
  QString settings;
};

TEST_F(BatchTest, WritesEachVideoBesideItsSourceWithTheOptionsGiven) {
  const QString a = MakeVideo("a.mkv"), b = MakeVideo("b.mkv");
  const Outcome o = Run({"--fps", "12", "--dpg", "3", "--mono", a, b});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  for (const char* name : {"a.dpg", "b.dpg"}) {
    const TDpgHeader h = Header(dir.filePath(name));
    // 12 frames at 24 per second last half a second, which is 6 frames at the requested 12.
    EXPECT_EQ(h.TotalFrame, 6);
    EXPECT_EQ(h.FramePerSec, 12.0);
    EXPECT_FALSE(h.HasThumbnail);  // DPG3
  }
  EXPECT_TRUE(o.err.contains(dir.filePath("a.dpg") + ": written, 6 frames")) << o.err.toStdString();
  EXPECT_FALSE(QFile::exists(settings));  // batch mode never writes the settings
}

TEST_F(BatchTest, OutputNamesAFolderOrTheFileForOneVideo) {
  const QString a = MakeVideo("a.mkv");
  ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
  EXPECT_EQ(Run({"--output", dir.filePath("out"), a}).exitCode, 0);
  EXPECT_TRUE(QFile::exists(dir.filePath("out/a.dpg")));
  EXPECT_EQ(Run({"--output", dir.filePath("named.dpg"), a}).exitCode, 0);
  EXPECT_EQ(Header(dir.filePath("named.dpg")).TotalFrame, 12);
  // A single file name cannot take two outputs, so this is a usage error even though both
  // arguments name the same video.
  EXPECT_EQ(Run({"--output", dir.filePath("two.dpg"), a, a}).exitCode, 2);
}

TEST_F(BatchTest, TheOutputFolderSettingIsHonouredAndOutputOverridesIt) {
  const QString a = MakeVideo("a.mkv");
  ASSERT_TRUE(QDir(dir.path()).mkdir("kept"));
  ASSERT_TRUE(QDir(dir.path()).mkdir("given"));
  QFile ini(settings);
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[PressSettings]\nOutputFolder=" + dir.filePath("kept").toUtf8() + "\n");
  // Closing flushes the text to disk; the child process would otherwise find an empty settings
  // file.
  ini.close();
  EXPECT_EQ(Run({a}).exitCode, 0);
  EXPECT_EQ(Header(dir.filePath("kept/a.dpg")).TotalFrame, 12);
  // The folder from the settings replaces the default place beside the source; it does not add a
  // second copy there.
  EXPECT_FALSE(QFile::exists(dir.filePath("a.dpg")));
  EXPECT_EQ(Run({"--output", dir.filePath("given"), a}).exitCode, 0);
  EXPECT_TRUE(QFile::exists(dir.filePath("given/a.dpg")));
}

TEST_F(BatchTest, TheLargestDocumentedVideoRateIsAccepted) {
  const QString a = MakeVideo("a.mkv");
  const Outcome o = Run({"--video-kbps", "512", a});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(Header(dir.filePath("a.dpg")).TotalFrame, 12);
  // One above the limit is refused as a usage error and not quietly lowered to 512.
  EXPECT_EQ(Run({"--video-kbps", "513", a}).exitCode, 2);
}

TEST_F(BatchTest, NeverWritesOverAVideoOfTheRun) {
  // A video renamed to .dpg, as people do.
  const QString renamed = MakeVideo("clip.dpg");
  const QByteArray video = ReadAll(renamed);
  Outcome o = Run({renamed});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(ReadAll(renamed), video);
  EXPECT_EQ(Header(dir.filePath("clip (2).dpg")).TotalFrame, 12);
  EXPECT_TRUE(o.err.contains(renamed +
                             ": clip.dpg is one of the videos being converted, so its DPG is written as clip (2).dpg."))
      << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(dir.filePath("clip (2).dpg") + ": written")) << o.err.toStdString();

  // Named as its own output: refused before anything is written.
  const QStringList before = Files();
  o = Run({"--output", renamed, renamed});
  EXPECT_EQ(o.exitCode, 2);
  EXPECT_TRUE(o.err.contains(renamed + " is one of the videos being converted; a DPG never replaces its video."))
      << o.err.toStdString();
  EXPECT_EQ(ReadAll(renamed), video);
  EXPECT_EQ(Files(), before);
}

TEST_F(BatchTest, TwoVideosOfOneNameIntoOneFolderGiveTwoFiles) {
  // The different lengths show which source each output came from: the video given first keeps the
  // plain name, and the second gets the number.
  const QString a = MakeVideo("a/clip.mkv", 12), b = MakeVideo("b/clip.mkv", 24);
  ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
  const Outcome o = Run({"--output", dir.filePath("out"), a, b});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  EXPECT_EQ(Header(dir.filePath("out/clip.dpg")).TotalFrame, 12);
  EXPECT_EQ(Header(dir.filePath("out/clip (2).dpg")).TotalFrame, 24);
  EXPECT_TRUE(
      o.err.contains(b + ": clip.dpg is written for another video of this run, so its DPG is written as clip (2).dpg."))
      << o.err.toStdString();
  EXPECT_TRUE(o.err.contains(dir.filePath("out/clip (2).dpg") + ": written, 24 frames")) << o.err.toStdString();
}

TEST_F(BatchTest, UsageErrorsExitWith2AndWriteNothing) {
  const QString a = MakeVideo("a.mkv");
  // The first entry has no arguments at all. Each of the others pairs one bad option with a
  // readable video, so only that option can be the reason for the refusal.
  const QStringList bad[] = {{},
                             {"--fps", "30", a},
                             {"--fit", "stretch", a},
                             {"--dpg", "five", a},
                             {"--video-kbps", "4000", a},
                             {"--set", "PressSettings.NoSuchKey=1", a}};
  for (const QStringList& args : bad) {
    const Outcome o = Run(args);
    EXPECT_EQ(o.exitCode, 2) << args.join(' ').toStdString() << "\n" << o.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("a.dpg")));
}

TEST_F(BatchTest, ABadFileIsReportedInTheChosenLanguageAndTheOthersAreWritten) {
  const QString good = MakeVideo("good.mkv");
  const QString bad = dir.filePath("bad.mp4");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no video here");
  f.close();
  // The bad file comes first, so the output for the good one proves that the run goes on after a
  // failure.
  const Outcome o = Run({"--lang", "ja", bad, good});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_TRUE(o.err.contains(QStringLiteral("bad.mp4 は動画として読み込めません"))) << o.err.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("good.dpg")));
  EXPECT_FALSE(QFile::exists(dir.filePath("bad.dpg")));
}

TEST_F(BatchTest, InterruptRemovesTheTemporaryFilesAndKeepsTheOlderOne) {
  // Long enough that the signal arrives while it converts.
  const QString clip = dir.filePath("long.mkv");
  sourcefixtures::MakeSourceVideo(clip, {320, 240, {24, 1}, 24 * 10, true, true});
  // An earlier result already sits at the output path, with content that is easy to recognise if
  // it survives.
  QFile old(dir.filePath("long.dpg"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older file");
  old.close();
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QStringLiteral(CLIPPRESS_BINARY), {"--batch", "--settings", settings, clip});
  ASSERT_TRUE(process.waitForStarted());
  // The temporary files appear once the conversion runs.
  const QDir folder(dir.path());
  QDeadlineTimer deadline(60000);
  // Waiting 20 ms for the process doubles as the pause between looks at the folder, and it returns
  // at once if the program ends. The loop stops at two temporary files, after a minute or when the
  // process is gone.
  while (folder.entryList({"*.tmp"}, QDir::Files).size() < 2 && !deadline.hasExpired() &&
         process.state() == QProcess::Running)
    process.waitForFinished(20);
  // Checked before the signal is sent, so an interrupt that came too early or too late cannot pass
  // as a successful clean-up.
  ASSERT_EQ(folder.entryList({"*.tmp"}, QDir::Files).size(), 2);
  ::kill(pid_t(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(folder.entryList({"*.tmp"}, QDir::Files).isEmpty());
  QFile kept(dir.filePath("long.dpg"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The old content is still whole, so the conversion must not touch the output path until its
  // result is complete.
  EXPECT_EQ(kept.readAll(), QByteArray("older file"));
}

}  // namespace
