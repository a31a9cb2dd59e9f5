// SPDX-License-Identifier: MIT
// What clippress does at its limits and with the user's files: a stop asked
// for after the reading, a disk that fills while the picture is written, a
// file too large for a DPG, the fixed quantiser, the
// MPEG-1 frame rate codes, the rate the card is read at, FIFOs and names that
// FFmpeg would take for protocols, and the thumbnail's choice and colours.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "common/mltext.h"
#include "dpg.h"
#include "dpgcheck.h"
#include "pressrun.h"
#include "run.h"
#include "sourcefixtures.h"

using namespace presstest;
using sourcefixtures::Pattern;
using sourcefixtures::SourceSpec;

namespace {

QStringList TemporaryFilesIn(const QString& dir) {
  QStringList found;
  QDirIterator it(dir, {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
  while (it.hasNext()) found << it.next();
  return found;
}

// The video stream of a written DPG.
QByteArray VideoOf(const QString& output) {
  TDpgHeader h;
  int64_t size = 0;
  EXPECT_NE(ReadDpgHeader(output, h, size), 0u);
  return ReadAll(output).mid(h.MovieDataStart, h.MovieDataSize);
}

// A source made in a folder of its own, converted there.
struct Made {
  explicit Made(const SourceSpec& spec, const PressSettings& settings = {}) {
    sourcefixtures::MakeSourceVideo(source(), spec);
    converted = Convert(source(), output(), settings);
  }
  QString source() const { return dir.filePath("source.mkv"); }
  QString output() const { return dir.filePath("clip.dpg"); }
  QTemporaryDir dir;
  Converted converted;
};

SourceSpec Silent(int width, int height, AVRational rate, int frames, Pattern pattern = Pattern::Ramp) {
  SourceSpec s;
  s.width = width;
  s.height = height;
  s.frameRate = rate;
  s.frames = frames;
  s.audio = false;
  s.pattern = pattern;
  return s;
}

// ------------------------------------------------------------ stopping, size

TEST(Stop, AStopAfterTheReadingEndsIsAnsweredAndKeepsTheOlderFile) {
  // Two pictures two hours apart: the reading is over at once, the frames
  // that hold the pictures take long to encode.
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, Silent(160, 120, {1, 7200}, 2));
  WriteBytes(output, "older file");
  PressSettings settings;
  settings.FramesPerSecond = 1;
  int64_t seen = 0, estimated = 0;
  PressHooks hooks;
  hooks.progress = [&](const PressProgress& p) {
    seen = p.frames;
    estimated = p.estimated;
  };
  hooks.cancelRequested = [&] { return seen >= 50; };
  const Converted c = Convert(source, output, settings, hooks);
  EXPECT_EQ(c.result.outcome, PressOutcome::Cancelled) << c.text().toStdString();
  EXPECT_EQ(estimated, 14400);
  EXPECT_LT(seen, 7200);
  EXPECT_EQ(ReadAll(output), QByteArray("older file"));
  EXPECT_EQ(TemporaryFilesIn(dir.path()), QStringList());
}

// Files of this process may grow to limit bytes while it lives: a write past
// it fails (EFBIG) as on a full disk, instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST(Stop, ADiskThatFillsWhileThePictureIsWrittenEndsTheRunWithTheReason) {
  // Noise takes the whole rate: the video stream passes the limit a few
  // seconds in, while the decoder is still ahead of the picture worker (a
  // silent source: nothing else is written before the end).
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, Silent(320, 180, {24, 1}, 24 * 20, Pattern::Noise));
  WriteBytes(output, "older file");
  Converted c;
  {
    const FileSizeLimit limit(150 * 1024);
    c = Convert(source, output);
  }
  EXPECT_EQ(c.result.outcome, PressOutcome::Failed);
  EXPECT_EQ(c.text(), "The output cannot be written (File too large).");
  EXPECT_EQ(ReadAll(output), QByteArray("older file"));
  EXPECT_EQ(TemporaryFilesIn(dir.path()), QStringList());
}

TEST(Size, AVideoThatCanOnlyGrowPast2GBIsRefusedAtOnce) {
  // Two pictures 40 hours apart: 80 hours at the asked rates.
  Made m(Silent(160, 120, {1, 144000}, 2));
  EXPECT_EQ(m.converted.result.outcome, PressOutcome::Failed);
  EXPECT_TRUE(m.converted.text().contains("clip.dpg would be larger than a DPG file can be (2 GB)"))
      << m.converted.text().toStdString();
  EXPECT_EQ(QDir(m.dir.path()).entryList(QDir::Files), QStringList({"source.mkv"}));
}

// ------------------------------------------------------------ the stream

// The quantiser_scale of every slice: the five bits behind a slice start code
// (00 00 01 01 to 00 00 01 AF).
std::vector<int> SliceQuantisers(const QByteArray& video) {
  std::vector<int> q;
  for (qsizetype i = 0; i + 4 < video.size(); ++i)
    if (video[i] == 0 && video[i + 1] == 0 && video[i + 2] == 1 && uint8_t(video[i + 3]) >= 0x01 &&
        uint8_t(video[i + 3]) <= 0xAF)
      q.push_back(uint8_t(video[i + 4]) >> 3);
  return q;
}

TEST(Quality, AFixedQuantiserIsUsedForEverySliceAnd31IsTheSmallest) {
  const SourceSpec source = Silent(320, 180, {24, 1}, 24, Pattern::Noise);
  qint64 sizes[2] = {};
  const int qualities[2] = {2, 31};
  for (int i = 0; i < 2; ++i) {
    PressSettings settings;
    settings.Quality = qualities[i];
    Made m(source, settings);
    ASSERT_EQ(m.converted.result.outcome, PressOutcome::Written) << m.converted.text().toStdString();
    const QByteArray video = VideoOf(m.output());
    const std::vector<int> quantisers = SliceQuantisers(video);
    ASSERT_FALSE(quantisers.empty());
    for (int q : quantisers) ASSERT_EQ(q, qualities[i]);
    sizes[i] = video.size();
  }
  EXPECT_LT(sizes[1] * 3, sizes[0]);
}

struct RateCodeCase {
  const char* name;
  AVRational source;
  int fps;   // --fps, 0: the default
  int code;  // the sequence headers' frame_rate_code
};
void PrintTo(const RateCodeCase& c, std::ostream* os) { *os << c.name; }
class RateCode : public testing::TestWithParam<RateCodeCase> {};

// The console paces by the DPG header; the stream's own rate is exact where
// MPEG-1 has a code for it and the nearest standard one elsewhere, never one
// of the unofficial codes 9 to 15.
TEST_P(RateCode, EverySequenceHeaderHasAStandardCode) {
  const RateCodeCase& c = GetParam();
  PressSettings settings;
  settings.FramesPerSecond = c.fps;
  Made m(Silent(160, 120, c.source, 30), settings);
  ASSERT_EQ(m.converted.result.outcome, PressOutcome::Written) << m.converted.text().toStdString();
  const QByteArray video = VideoOf(m.output());
  const std::vector<int64_t> headers = dpgcheck::StartCodes(video, 0xB3);
  ASSERT_FALSE(headers.empty());
  for (int64_t at : headers) EXPECT_EQ(uint8_t(video[qsizetype(at + 7)]) & 0x0F, c.code);
}

const RateCodeCase kRateCodes[] = {
    {"source_24", {24, 1}, 0, 2}, {"source_23976", {24000, 1001}, 0, 1},
    {"fps_20", {30, 1}, 20, 1},   {"fps_15", {30, 1}, 15, 1},
    {"fps_12", {30, 1}, 12, 1},   {"fps_5", {30, 1}, 5, 1},
    {"slideshow", {1, 3}, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Rates, RateCode, testing::ValuesIn(kRateCodes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardRate, EveryTenSecondsOfVideoStayWithinATenthOfTheAskedRate) {
  // Noise, which would take far more than the asked rate.
  Made m(Silent(320, 180, {24, 1}, 24 * 20, Pattern::Noise));
  ASSERT_EQ(m.converted.result.outcome, PressOutcome::Written) << m.converted.text().toStdString();
  const QByteArray video = VideoOf(m.output());
  // Each picture's bytes: from its picture header to the next one (the GOP
  // and sequence headers before a picture count with the one before).
  std::vector<int64_t> at = dpgcheck::StartCodes(video, 0x00);
  ASSERT_EQ(at.size(), 480u);
  at.push_back(video.size());
  const int window = 24 * 10;
  for (size_t first = 0; first + window < at.size(); first += 24) {
    const double kbps = double(at[first + window] - at[first]) * 8 / 10 / 1000;
    EXPECT_LE(kbps, 256 * 1.1) << "the ten seconds from " << first / 24 << " s";
    EXPECT_GE(kbps, 256 * 0.9) << "the ten seconds from " << first / 24 << " s";
  }
}

// ------------------------------------------------------------ the user's files

TEST(Files, AFifoNamedLikeAVideoIsRefusedAtOnce) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("clip.mp4");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const Converted c = Convert(fifo, dir.filePath("clip.dpg"));
  EXPECT_EQ(c.result.outcome, PressOutcome::Failed);
  EXPECT_TRUE(c.text().contains("clip.mp4 is not a video file but a folder, a FIFO or a device"))
      << c.text().toStdString();
}

TEST(Files, NamesThatLookLikeProtocolsAreOpenedAsFiles) {
  QTemporaryDir dir;
  sourcefixtures::MakeSourceVideo(dir.filePath("concat:x.mkv"), Silent(160, 120, {24, 1}, 6));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const Converted c = Convert("concat:x.mkv", dir.filePath("x.dpg"));
  QDir::setCurrent(previous);
  EXPECT_EQ(c.result.outcome, PressOutcome::Written) << c.text().toStdString();
}

TEST(Files, AnAudioFilesCoverPictureIsNoVideo) {
  QTemporaryDir dir;
  SourceSpec s;
  s.video = false;
  s.cover = true;
  s.container = "mp4";
  sourcefixtures::MakeSourceVideo(dir.filePath("song.m4a"), s);
  const Converted c = Convert(dir.filePath("song.m4a"), dir.filePath("song.dpg"));
  EXPECT_EQ(c.result.outcome, PressOutcome::Failed);
  EXPECT_TRUE(c.text().contains("song.m4a has no video stream")) << c.text().toStdString();
}

// ------------------------------------------------------------ the picture

TEST(Fit, CropKeepsTheMiddleOfAWideSource) {
  PressSettings settings;
  settings.Fit = int(FitMode::Crop);
  Made m(Silent(480, 90, {24, 1}, 3, Pattern::Thirds), settings);
  ASSERT_EQ(m.converted.result.outcome, PressOutcome::Written) << m.converted.text().toStdString();
  const dpgcheck::DecodedVideo v = dpgcheck::DecodeMpeg1(VideoOf(m.output()));
  ASSERT_EQ(v.firstLuma.size(), size_t(256 * 192));
  for (int x = 4; x < 252; x += 8) EXPECT_GT(v.firstLuma[size_t(96 * 256 + x)], 170) << "column " << x;
}

TEST(Fit, AOnePixelVideoIsScaledInBothModes) {
  for (const FitMode mode : {FitMode::Letterbox, FitMode::Crop}) {
    PressSettings settings;
    settings.Fit = int(mode);
    SourceSpec s = Silent(1, 1, {24, 1}, 3, Pattern::Flat);
    s.flatLuma = 180;
    Made m(s, settings);
    EXPECT_EQ(m.converted.result.outcome, PressOutcome::Written) << m.converted.text().toStdString();
  }
}

// The thumbnail's pixels as 15-bit channels, and a luma-like plane of its red
// channel widened to 8 bits.
struct Thumbnail {
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> red() const {
    std::vector<uint8_t> plane;
    for (uint16_t p : pixels) plane.push_back(uint8_t((p & 31) << 3));
    return plane;
  }
};

Thumbnail ThumbnailOf(const QString& output) {
  const QByteArray file = ReadAll(output);
  Thumbnail t;
  if (file.size() < 52 + 256 * 192 * 2) return t;
  for (int i = 0; i < 256 * 192; ++i)
    t.pixels.push_back(uint16_t(uint8_t(file[52 + 2 * i]) | uint8_t(file[53 + 2 * i]) << 8));
  return t;
}

TEST(Thumb, ThumbAtPicksTheFrameAtThatShareOfTheVideo) {
  // 48 numbered frames: the share's frame, the last one at 100 %.
  const std::pair<int, int> cases[] = {{0, 0}, {50, 24}, {75, 36}, {100, 47}};
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv");
  sourcefixtures::MakeSourceVideo(source, Silent(256, 192, {24, 1}, 48, Pattern::Numbered));
  for (const auto& [percent, frame] : cases) {
    PressSettings settings;
    settings.ThumbAtPercent = percent;
    ASSERT_EQ(Convert(source, dir.filePath("clip.dpg"), settings).result.outcome, PressOutcome::Written);
    EXPECT_EQ(sourcefixtures::NumberShown(ThumbnailOf(dir.filePath("clip.dpg")).red(), 256, 192), frame)
        << percent << " %";
  }
}

TEST(Thumb, EachChannelIsTruncatedToFiveBits) {
  // Grey 130 in the video's range is about 133 in full range: 16 when each
  // channel is truncated (133 / 8 = 16.6); rounding or carrying the error
  // gives 17s.
  SourceSpec s = Silent(256, 192, {24, 1}, 3, Pattern::Flat);
  s.flatLuma = 130;
  Made m(s);
  ASSERT_EQ(m.converted.result.outcome, PressOutcome::Written);
  const Thumbnail t = ThumbnailOf(m.output());
  ASSERT_EQ(t.pixels.size(), size_t(256 * 192));
  for (int y = 40; y < 150; y += 7)
    for (int x = 40; x < 216; x += 5) {
      const uint16_t p = t.pixels[size_t(y * 256 + x)];
      ASSERT_EQ(p & 0x7FFF, 16 | 16 << 5 | 16 << 10) << "pixel " << x << "," << y;
    }
}

}  // namespace
