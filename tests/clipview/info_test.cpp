// SPDX-License-Identifier: MIT
// clipview --info and --frame: the text on standard output, the picture
// written, the exit status and the messages for missing, unreadable and
// foreign files.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "../support/headlessrun.h"
#include "clipfixtures.h"
#include "common/messages.h"
#include "common/pictures.h"
#include "dpg.h"
#include "dpgbytes.h"
#include "dssupport.h"

namespace {

// Runs the clipview program as a separate process and compares its exit status, standard output
// and standard error with what is expected. Each test writes its files to a temporary folder,
// either as bare headers from dpgbytes or as decodable clips from clipfixtures, and starts the
// program through RunInfo. The --frame test also decodes its clip in this process and compares
// those pictures with the PNG files written. In these cases status 0 is success, 1 a file or frame
// that cannot be used, and 2 a faulty command line.
struct Result {
  int status = -1;
  QByteArray out, err;
};

// Adds no option of its own, so it serves --help and --frame as well as --info.
Result RunInfo(const QStringList& args) {
  const HeadlessRun r = RunHeadless(QStringLiteral(CLIPVIEW_PROGRAM), args, 30000);
  return {r.exitCode, r.out, r.err};
}

TEST(ClipViewInfo, PrintsTheHeaderWithoutADisplay) {
  QTemporaryDir dir;
  const QString path = dir.filePath("movie.dpg");
  // The 34 filler bytes stand for the three streams of 10, 20 and 4 bytes, which with 52 bytes of
  // header and tag make the 86 reported. A GOP list entry takes 8 bytes, so a list of 4 holds
  // none.
  dpgbytes::WriteFile(
      path, dpgbytes::Words("DPG4", {480, 6144, 32768, 0, 52, 10, 62, 20, 82, 4, 0}) + "THM0" + QByteArray(34, 'x'));
  const Result r = RunInfo({QStringLiteral("--info"), path});
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(),
            "DPGFilename=movie.dpg\r\nFileSize=86byte\r\n\r\nHeaderID:DPG4\r\nTotalFrame=480\r\n"
            "FramePerSec=24.0000\r\nTotalTime=20.0000sec(0.3333min)\r\nSoundRate=32768Hz\r\n"
            "SoundChannels=Build-in mpeg1-audio-layer-2 (mp2)\r\nAudioData=52->10byte\r\nMovieData=62->20byte\r\n"
            "GOPListData=82->4byte\r\nPixelFormat=0 RGB15\r\nIncluded thumbnail image.\r\n"
            "GOPListEntries=0\r\nGOPListCheck=the GOP list is no whole number of entries, so seeking scans the "
            "video stream\r\n");
  EXPECT_TRUE(r.err.isEmpty());
}

TEST(ClipViewInfo, RefusesWhatIsNoDpgFile) {
  QTemporaryDir dir;
  const QString foreign = dir.filePath("photo.dpg");
  dpgbytes::WriteFile(foreign, QByteArray("\xFF\xD8\xFF\xE0 not a video at all", 24));
  const QString shortFile = dir.filePath("short.dpg");
  // The explicit length keeps the zero bytes. The magic is a known one, so the message must be a
  // read error and not "no DPG file".
  dpgbytes::WriteFile(shortFile, QByteArray("DPG2\x10\0\0\0", 8));
  struct Case {
    QStringList args;
    int status;
    const char* message;
  };
  // The --set cases use a foreign file on purpose. An unknown key ends with status 2, so settings
  // are judged before the file; a known key gets as far as the file and ends with status 1.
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

TEST(ClipViewInfo, HelpListsTheKeysAndFrame) {
  const Result r = RunInfo({QStringLiteral("--help")});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--frame N", "--output OUT.png", "Keys in the window:", "Space", "Left, Right",
                           "Page Up, Page Down", "Home", "F, a double-click", "Up, Down", "Ctrl+O"})
    EXPECT_TRUE(r.out.contains(text)) << text;
}

// The GOP list's lines of a file with a list that agrees with its stream and
// of one without a list.
TEST(ClipViewInfo, TellsWhetherTheGopListAgreesWithTheStream) {
  QTemporaryDir dir;
  clipfixtures::ClipSpec spec;
  spec.frames = 30;
  // Closed GOPs of 10 pictures without B-pictures cut 30 frames into the three entries expected
  // below.
  spec.gops = {10, 0, true};
  const QString listed = dir.filePath("listed.dpg");
  clipfixtures::WriteFile(listed, clipfixtures::MakeSeekClip(spec).bytes);
  // Version 1 has no header words for a GOP list, so the same video now comes without one.
  spec.version = 1;
  spec.gopList = false;
  const QString plain = dir.filePath("plain.dpg");
  clipfixtures::WriteFile(plain, clipfixtures::MakeSeekClip(spec).bytes);
  const Result withList = RunInfo({QStringLiteral("--info"), listed});
  EXPECT_EQ(withList.status, 0);
  // Only the end is compared, because the lines before it contain sizes that depend on the
  // encoders.
  EXPECT_TRUE(withList.out.endsWith("GOPListEntries=3\r\nGOPListCheck=agrees with the video stream\r\n"))
      << withList.out.toStdString();
  const Result without = RunInfo({QStringLiteral("--info"), plain});
  EXPECT_TRUE(without.out.endsWith(
      "GOPListData=0->0byte\r\nPixelFormat=3 RGB24\r\nNot include thumbnail image.\r\nGOPListEntries=0\r\n"
      "GOPListCheck=no GOP list, so seeking scans the video stream\r\n"))
      << without.out.toStdString();
}

// The picture --frame writes, read back as a PNG file, is the frame decoded
// from the start; a frame outside the file is refused.
TEST(ClipViewFrame, WritesTheFrameAsDecodedFromTheStart) {
  QTemporaryDir dir;
  clipfixtures::ClipSpec spec;
  spec.frames = 36;
  spec.gops = {12, 2, true};
  spec.framePerSecRaw = 256 / 2;  // half a frame a second
  const QString path = dir.filePath("clip.dpg");
  clipfixtures::WriteFile(path, clipfixtures::MakeSeekClip(spec).bytes);
  TDpgHeader header;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(path, header, size), 0u);
  RecordingMessenger messenger;
  TDSSupport video(messenger);
  QString error;
  // Opened at 24 frames a second although the header says half a frame, so the comparison goes by
  // frame number and not by time.
  ASSERT_TRUE(video.OpenVideo({path, header.MovieDataStart, header.MovieDataSize}, 0, 0, 24, &error));
  std::vector<Picture> frames;
  for (Picture frame(64, 48); video.GetFrame(frame, false);) frames.push_back(frame);
  // Guards the indexing below, which goes up to 35.
  ASSERT_EQ(frames.size(), 36u);
  // With GOPs of 12 pictures these are the first frame, one inside the second GOP, the first of
  // the third GOP and the last of the file.
  for (int n : {0, 13, 24, 35}) {
    SCOPED_TRACE(n);
    const QString out = dir.filePath(QString::asprintf("frame%d.png", n));
    const Result r = RunInfo({QStringLiteral("--frame"), QString::number(n), path, QStringLiteral("--output"), out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage png(out);
    ASSERT_EQ(png.size(), QSize(64, 48));
    // Gathered in one flag, so a wrong picture gives one failure and not up to 3072.
    bool same = true;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // The decoded picture stores blue, green, red, while qRgb takes red first.
        const uint8_t* px = frames[size_t(n)].pixel(x, y);
        same = same && png.pixel(x, y) == qRgb(px[2], px[1], px[0]);
      }
    EXPECT_TRUE(same);
  }
  struct Case {
    QStringList args;
    int status;
    const char* message;
  };
  const QString out = dir.filePath("none.png");
  // 36 is the first number past the end. "-1" is a number and fails on its range with status 1,
  // while "x" is none and fails as a faulty command line with status 2.
  for (const Case& c :
       {Case{{"--frame", "36", path, "--output", out}, 1, "frame 36 is outside the file (frames 0 to 35)"},
        Case{{"--frame", "-1", path, "--output", out}, 1, "outside the file"},
        Case{{"--frame", "x", path, "--output", out}, 2, "frame number"}, Case{{"--frame", "1", path}, 2, "--output"},
        Case{{"--frame", "1", dir.filePath("gone.dpg"), "--output", out}, 1, "gone.dpg"}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Result r = RunInfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    // A refused call must not leave a picture behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(out));
  }
}

}  // namespace
