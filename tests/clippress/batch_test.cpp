// SPDX-License-Identifier: MIT
// Batch mode: the clippress program run as a user would, with exit codes,
// options, the output place and Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "dpg.h"
#include "sourcefixtures.h"

namespace {

struct Outcome {
  int exitCode = -1;
  QString err;
};

class BatchTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = dir.filePath("clippress.ini");
  }
  QString MakeVideo(const QString& name, int frames = 12) {
    const QString path = dir.filePath(name);
    sourcefixtures::MakeSourceVideo(path, {160, 120, {24, 1}, frames, true, true});
    return path;
  }
  Outcome Run(const QStringList& args) {
    const HeadlessRun r =
        RunHeadless(QStringLiteral(CLIPPRESS_BINARY), QStringList{"--batch", "--settings", settings} + args, 120000);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.err)};
  }
  TDpgHeader Header(const QString& path) {
    TDpgHeader h;
    int64_t size = 0;
    EXPECT_NE(ReadDpgHeader(path, h, size), 0u) << path.toStdString();
    return h;
  }

  QTemporaryDir dir;
  QString settings;
};

TEST_F(BatchTest, WritesEachVideoBesideItsSourceWithTheOptionsGiven) {
  const QString a = MakeVideo("a.mkv"), b = MakeVideo("b.mkv");
  const Outcome o = Run({"--fps", "12", "--dpg", "3", "--mono", a, b});
  EXPECT_EQ(o.exitCode, 0) << o.err.toStdString();
  for (const char* name : {"a.dpg", "b.dpg"}) {
    const TDpgHeader h = Header(dir.filePath(name));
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
  EXPECT_EQ(Run({"--output", dir.filePath("two.dpg"), a, a}).exitCode, 2);
}

TEST_F(BatchTest, UsageErrorsExitWith2AndWriteNothing) {
  const QString a = MakeVideo("a.mkv");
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
  while (folder.entryList({"*.tmp"}, QDir::Files).size() < 2 && !deadline.hasExpired() &&
         process.state() == QProcess::Running)
    process.waitForFinished(20);
  ASSERT_EQ(folder.entryList({"*.tmp"}, QDir::Files).size(), 2);
  ::kill(pid_t(process.processId()), SIGINT);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(folder.entryList({"*.tmp"}, QDir::Files).isEmpty());
  QFile kept(dir.filePath("long.dpg"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("older file"));
}

}  // namespace
