// SPDX-License-Identifier: MIT
// clipview --settings FILE: the player reads its two switches from FILE and
// writes them back there, not into the settings file beside the program; run
// as a user runs it, on the offscreen platform with SDL's dummy sound driver.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "clipfixtures.h"

namespace {

using namespace clipfixtures;

struct PlayerRun {
  int status = -1;
  QByteArray err;
};

PlayerRun RunPlayer(const QStringList& args) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(CLIPVIEW_PROGRAM), args);
  EXPECT_TRUE(process.waitForFinished(60000)) << "the player did not end";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  return {process.exitCode(), process.readAllStandardError()};
}

// The file's bytes, or a marker when it does not exist.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

TEST(ClipViewSettingsFile, TheNamedFileIsReadAndWritten) {
  QTemporaryDir dir;
  const QString clip = dir.filePath("clip.dpg");
  WriteFile(clip, MakeClip(32, 32, 2));
  const QString besideProgram = QFileInfo(QStringLiteral(CLIPVIEW_PROGRAM)).dir().filePath("clipview.ini");
  const QByteArray besideBefore = Contents(besideProgram);

  struct Case {
    const char* name;
    QByteArray before;  // empty: no file yet
    QByteArray after;
  };
  // A switch read as 0 is written back as 0: the player took it from the file.
  for (const Case& c : {Case{"new.ini", {}, "[global]\r\nShowInfomationWindow=1\r\nShowStatusBar=1\r\n"},
                        Case{"mine.ini", "; my player\r\n[Global]\r\nshowstatusbar=0\r\n",
                             "; my player\r\n[Global]\r\nShowStatusBar=0\r\nShowInfomationWindow=1\r\n"}}) {
    SCOPED_TRACE(c.name);
    const QString settings = dir.filePath(QString::fromLatin1(c.name));
    if (!c.before.isEmpty()) WriteFile(settings, c.before);
    const PlayerRun run = RunPlayer({QStringLiteral("--settings"), settings, clip});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(Contents(settings).toStdString(), c.after.toStdString());
  }
  EXPECT_EQ(Contents(besideProgram).toStdString(), besideBefore.toStdString());
}

TEST(ClipViewSettingsFile, TheTextsAreFixedSoThereIsNoLanguageChoice) {
  const PlayerRun run = RunPlayer({QStringLiteral("--lang"), QStringLiteral("ja")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.contains("unknown option --lang")) << run.err.toStdString();
}

}  // namespace
