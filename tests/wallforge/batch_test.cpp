// SPDX-License-Identifier: MIT
// Batch mode: the wallforge program run as a user would; where the pack and
// its log go, exit codes, settings from the file and from --set, messages in
// the chosen language.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch.h"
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
    settings = dir.path() + "/wallforge.ini";
    folder = dir.path() + "/pictures";
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  void AddPictures(int n) {
    for (int i = 0; i < n; ++i) SavePicture(MakeGradient(200, 150), folder + QStringLiteral("/p%1.jpg").arg(i));
  }
  Outcome Run(const QStringList& args, const QString& program = QStringLiteral(WALLFORGE_BINARY)) {
    const HeadlessRun r = RunHeadless(program, QStringList{"--batch", "--settings", settings} + args, 120000);
    EXPECT_TRUE(r.finished);
    return {r.exitCode, QString::fromUtf8(r.err)};
  }

  QTemporaryDir dir;
  QString settings, folder;
};

TEST(LogPathBesidePack, ReplacesTheExtension) {
  EXPECT_EQ(LogPathBesidePack("out/packs/summer.dat"), "out/packs/summer.log");
  EXPECT_EQ(LogPathBesidePack("/a/b.c/pack"), "/a/b.c/pack.log");
  EXPECT_EQ(LogPathBesidePack("/a/my.pack.dat"), "/a/my.pack.log");
}

TEST_F(BatchTest, WritesThePackAndItsLogBesideTheOutput) {
  AddPictures(2);
  QDir().mkpath(dir.path() + "/out/packs");
  const QString pack = dir.path() + "/out/packs/summer.dat";
  WriteBytes(settings, "[ConvertSettings]\r\nNotDrawHelpTextChk=0\r\n");
  const Outcome r = Run({"--set", "ConvertSettings.AutoChangeTimeSecLst=9", "--output", pack, "--lang", "en", folder});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("BG package file created:\n" + pack +
                             "\nPictures in the pack: 2\n"
                             "Please copy it to the tessaro2 folder in your SD card.\n"))
      << r.err.toStdString();
  const PackFile read = ReadPack(pack);
  EXPECT_EQ(read.count, 2u);
  EXPECT_EQ(read.flags, 0x06u | (10u << 4));
  const QByteArray log = ReadBytes(dir.path() + "/out/packs/summer.log");
  EXPECT_TRUE(log.startsWith("p0.jpg\r\np1.jpg\r\n-------------\r\n1/2 p0.jpg\r\nZLIB compressed ")) << log.data();
  EXPECT_TRUE(log.endsWith("\r\nComplited.\r\n"));
  EXPECT_EQ(ReadBytes(settings), "[ConvertSettings]\r\nNotDrawHelpTextChk=0\r\n") << "batch mode never writes settings";
}

TEST_F(BatchTest, WithoutOutputThePackAndLogGoNextToTheProgram) {
  AddPictures(1);
  const QString programDir = dir.path() + "/app";
  QDir().mkpath(programDir);
  const QString program = programDir + "/wallforge";
  ASSERT_TRUE(QFile::copy(QStringLiteral(WALLFORGE_BINARY), program));
  const Outcome r = Run({folder}, program);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(ReadPack(programDir + "/bgpack.dat").count, 1u);
  EXPECT_TRUE(ReadBytes(programDir + "/wallforge.log").endsWith("Complited.\r\n"));
}

// Without --output the pack goes to its default place; a folder there is not
// a usage error, since the command line names no folder: the message says
// where the default pack would go and how to name another.
TEST_F(BatchTest, DefaultPackNameTakenByAFolderIsReportedAsSuch) {
  AddPictures(1);
  const QString programDir = dir.path() + "/app";
  ASSERT_TRUE(QDir().mkpath(programDir + "/bgpack.dat"));
  const QString program = programDir + "/wallforge";
  ASSERT_TRUE(QFile::copy(QStringLiteral(WALLFORGE_BINARY), program));
  const Outcome r = Run({"--lang", "en", folder}, program);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("The default background pack " + programDir + "/bgpack.dat is a folder, not a file."))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("--output")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("--output names a folder")) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo(programDir + "/bgpack.dat").isDir());
}

TEST_F(BatchTest, ExitCodes) {
  const QString pack = dir.path() + "/bgpack.dat";
  // No pictures: 1, with the message in the chosen language.
  Outcome r = Run({"--output", pack, "--lang", "ja", folder});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QStringLiteral("フォルダの中に画像ファイルがありません。"))) << r.err.toStdString();
  EXPECT_FALSE(QFile::exists(pack));

  // A picture that does not load: the pack holds the others, exit 1.
  AddPictures(1);
  WriteBytes(folder + "/zz.png", "not a png");
  r = Run({"--output", pack, folder});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("Image file load error.\n" + folder + "/zz.png")) << r.err.toStdString();
  EXPECT_EQ(ReadPack(pack).count, 1u);

  // An output folder that does not exist: 1, named in the message.
  r = Run({"--output", dir.path() + "/missing/x.dat", folder});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(dir.path() + "/missing/x.dat")) << r.err.toStdString();

  // A picture folder that does not exist, or a file in its place: 1, said as
  // it is, not as a folder without pictures.
  const std::pair<QString, QString> notFolders[] = {{dir.path() + "/nowhere", "The folder does not exist."},
                                                    {folder + "/p0.jpg", "This is a file, not a folder."}};
  for (const auto& [path, reason] : notFolders) {
    r = Run({"--output", dir.path() + "/other.dat", "--lang", "en", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(reason + "\n" + path)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Not found image files")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/other.dat"));
  }

  // Usage: no folder, two folders, an option without its value, a folder as
  // the pack, a pack that its own log would replace, a key the settings do
  // not have, a value that is no integer.
  for (const QStringList& args :
       {QStringList{}, QStringList{folder, folder}, QStringList{folder, "--output"},
        QStringList{"--output", dir.path(), folder}, QStringList{"--output", dir.path() + "/pack.log", folder},
        QStringList{"--set", "ConvertSettings.NoSuchKey=1", folder},
        QStringList{"--set", "ConvertSettings.GlassLev=high", folder}})
    EXPECT_EQ(Run(args).exitCode, 2) << args.join(' ').toStdString();
}
}  // namespace
