// SPDX-License-Identifier: MIT
// clipview --info: the text on standard output, the exit status and the
// messages for missing, unreadable and foreign files.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "dpgbytes.h"

namespace {

struct Result {
  int status = -1;
  QByteArray out, err;
};

Result RunInfo(const QStringList& args) {
  const HeadlessRun r = RunHeadless(QStringLiteral(CLIPVIEW_PROGRAM), args, 30000);
  return {r.exitCode, r.out, r.err};
}

TEST(ClipViewInfo, PrintsTheHeaderWithoutADisplay) {
  QTemporaryDir dir;
  const QString path = dir.filePath("movie.dpg");
  dpgbytes::WriteFile(
      path, dpgbytes::Words("DPG4", {480, 6144, 32768, 0, 52, 10, 62, 20, 82, 4, 0}) + "THM0" + QByteArray(34, 'x'));
  const Result r = RunInfo({QStringLiteral("--info"), path});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(),
            "DPGFilename=movie.dpg\r\nFileSize=86byte\r\n\r\nHeaderID:DPG4\r\nTotalFrame=480\r\n"
            "FramePerSec=24.0000\r\nTotalTime=20.0000sec(0.3333min)\r\nSoundRate=32768Hz\r\n"
            "SoundChannels=Build-in mpeg1-audio-layer-2 (mp2)\r\nAudioData=52->10byte\r\nMovieData=62->20byte\r\n"
            "GOPListData=82->4byte\r\nPixelFormat=0 RGB15\r\nIncluded thumbnail image.\r\n");
  EXPECT_TRUE(r.err.isEmpty());
}

TEST(ClipViewInfo, RefusesWhatIsNoDpgFile) {
  QTemporaryDir dir;
  const QString foreign = dir.filePath("photo.dpg");
  dpgbytes::WriteFile(foreign, QByteArray("\xFF\xD8\xFF\xE0 not a video at all", 24));
  const QString shortFile = dir.filePath("short.dpg");
  dpgbytes::WriteFile(shortFile, QByteArray("DPG2\x10\0\0\0", 8));
  struct Case {
    QStringList args;
    int status;
    const char* message;
  };
  for (const Case& c :
       {Case{{"--info", foreign}, 1, "Error. no DPG file."},
        Case{{"--info", dir.filePath("gone.dpg")}, 1, "file not found."}, Case{{"--info", shortFile}, 1, "read error"},
        Case{{"--info", dir.path()}, 1, "not a readable file"}, Case{{"--info", foreign, "extra"}, 2, "one file"},
        Case{{"--info", foreign, "--set", "Bogus.Key=1"}, 2, "--set: unknown setting Bogus.Key"},
        Case{{"--info", foreign, "--set", "global.ShowStatusBarr=0"}, 2, "unknown setting global.ShowStatusBarr"},
        Case{{"--info", foreign, "--set", "global.ShowStatusBar=0"}, 1, "Error. no DPG file."}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = RunInfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
  }
}

}  // namespace
