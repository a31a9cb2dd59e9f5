// SPDX-License-Identifier: MIT
// The videos people really have: Matroska's millisecond time stamps, phone
// videos turned by a display matrix, recordings whose sound starts before or
// after the picture, sound that changes its layout or rate mid-way,
// slideshows, sound that outlasts the picture. Every DPG is read back with
// clipview's header reader and libavcodec; the frames carry their own number.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <sys/resource.h>

#include "common/mltext.h"
#include "dpg.h"
#include "dpgcheck.h"
#include "pressrun.h"
#include "run.h"
#include "sourcefixtures.h"

using namespace presstest;
using sourcefixtures::AudioPart;
using sourcefixtures::Pattern;
using sourcefixtures::SourceSpec;

namespace {

constexpr int kAudioRate = 32000;

// A written DPG, read back as the console would.
struct ReadBack {
  TDpgHeader header;
  QByteArray file;
  dpgcheck::DecodedVideo video;
  dpgcheck::DecodedAudio audio;
  double fps = 0;
  // The number each frame shows (Numbered sources).
  std::vector<int> numbers() const {
    std::vector<int> shown;
    for (const auto& luma : video.lumas) shown.push_back(sourcefixtures::NumberShown(luma, 256, 192));
    return shown;
  }
};

ReadBack Read(const QString& output) {
  ReadBack r;
  int64_t size = 0;
  EXPECT_NE(ReadDpgHeader(output, r.header, size), 0u);
  QFile f(output);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  r.file = f.readAll();
  if (r.file.size() < std::max<qsizetype>(48, r.header.AudioDataStart)) return r;  // not written: said above
  r.video = dpgcheck::DecodeMpeg1(r.file.mid(r.header.MovieDataStart, r.header.MovieDataSize));
  r.audio = dpgcheck::DecodeMp2(r.file.mid(r.header.AudioDataStart, r.header.AudioDataSize));
  r.fps = dpgcheck::Word(r.file, 8) / 256.0;
  return r;
}

// Converts a made source; fails the test unless the DPG is written.
ReadBack Made(const SourceSpec& spec, const PressSettings& settings = {}, const char* extension = "mkv") {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("source.") + QLatin1String(extension));
  const QString output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, spec);
  const Converted run = Convert(source, output, settings);
  EXPECT_EQ(run.result.outcome, PressOutcome::Written) << run.messages.join('\n').toStdString();
  EXPECT_TRUE(run.messages.isEmpty()) << run.messages.join('\n').toStdString();
  return Read(output);
}

SourceSpec Numbered(AVRational rate, int frames, const char* container = "matroska") {
  SourceSpec s;
  s.width = 256;
  s.height = 192;
  s.frameRate = rate;
  s.frames = frames;
  s.audio = false;
  s.container = container;
  s.pattern = Pattern::Numbered;
  return s;
}

const char* ExtensionOf(const char* container) {
  const std::string c = container;
  return c == "matroska" ? "mkv" : c == "mpegts" ? "ts" : container;
}

// ------------------------------------------------------------ frames

struct MappingCase {
  const char* name;
  const char* container;
  AVRational rate;
};
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }
class FrameMapping : public testing::TestWithParam<MappingCase> {};

// Matroska and WebM round time stamps to the millisecond, so a frame starts a
// little after its output slot; every source frame must still be shown once.
TEST_P(FrameMapping, EverySourceFrameIsShownOnceAtItsOwnRate) {
  const MappingCase& c = GetParam();
  const ReadBack r = Made(Numbered(c.rate, 120, c.container), {}, ExtensionOf(c.container));
  ASSERT_EQ(r.header.TotalFrame, 120);
  const std::vector<int> shown = r.numbers();
  ASSERT_EQ(shown.size(), 120u);
  for (int n = 0; n < 120; ++n) EXPECT_EQ(shown[size_t(n)], n) << "output frame " << n;
}

const MappingCase kMappings[] = {
    {"mp4_24", "mp4", {24, 1}},
    {"mkv_24", "matroska", {24, 1}},
    {"webm_24", "webm", {24, 1}},
    {"mp4_23976", "mp4", {24000, 1001}},
    {"mkv_23976", "matroska", {24000, 1001}},
    {"webm_23976", "webm", {24000, 1001}},
};
INSTANTIATE_TEST_SUITE_P(Containers, FrameMapping, testing::ValuesIn(kMappings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FrameMapping, AFasterSourceShowsTheFrameThatStartsAtEachOutputTime) {
  // 30 to 24 frames a second: output frame 4k starts exactly when source
  // frame 5k does.
  const ReadBack r = Made(Numbered({30, 1}, 60));
  ASSERT_EQ(r.header.TotalFrame, 48);
  const std::vector<int> shown = r.numbers();
  for (int k = 0; k < 12; ++k) EXPECT_EQ(shown[size_t(4 * k)], 5 * k) << "output frame " << 4 * k;
  for (size_t n = 1; n < shown.size(); ++n) {
    EXPECT_GE(shown[n] - shown[n - 1], 1) << "output frame " << n;
    EXPECT_LE(shown[n] - shown[n - 1], 2) << "output frame " << n;
  }
}

struct SlideshowCase {
  const char* name;
  const char* container;
  AVRational rate;
  int fps;     // --fps, 0: the default
  int repeat;  // output frames per picture
};
void PrintTo(const SlideshowCase& c, std::ostream* os) { *os << c.name; }
class Slideshow : public testing::TestWithParam<SlideshowCase> {};

TEST_P(Slideshow, EveryPictureIsRepeatedForItsTime) {
  const SlideshowCase& c = GetParam();
  PressSettings settings;
  settings.FramesPerSecond = c.fps;
  const ReadBack r = Made(Numbered(c.rate, 8, c.container), settings, ExtensionOf(c.container));
  ASSERT_EQ(r.header.TotalFrame, 8 * c.repeat);
  const std::vector<int> shown = r.numbers();
  ASSERT_EQ(shown.size(), size_t(8 * c.repeat));
  for (int n = 0; n < 8 * c.repeat; ++n) EXPECT_EQ(shown[size_t(n)], n / c.repeat) << "output frame " << n;
}

const SlideshowCase kSlideshows[] = {
    {"mkv_every_3_s", "matroska", {1, 3}, 0, 3},
    {"mp4_every_3_s", "mp4", {1, 3}, 0, 3},
    {"mkv_every_10_s", "matroska", {1, 10}, 0, 10},
    {"every_3_s_at_2_fps", "matroska", {1, 3}, 2, 6},
    {"half_a_second_at_the_default", "matroska", {2, 1}, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Rates, Slideshow, testing::ValuesIn(kSlideshows),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ turns

struct TurnCase {
  const char* name;
  double rotation;
  bool mirrored;
  bool pillarboxed;    // a quarter turn stands the 4:3 picture upright
  bool right, bottom;  // where the source's top-left block is shown
};
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }
class Turns : public testing::TestWithParam<TurnCase> {};

TEST_P(Turns, ThePictureIsShownTurnedAsPlayersShowIt) {
  const TurnCase& c = GetParam();
  SourceSpec s;
  s.width = 320;
  s.height = 240;
  s.frames = 3;
  s.audio = false;
  s.container = "mp4";
  s.pattern = Pattern::Corner;
  s.rotation = c.rotation;
  s.mirrored = c.mirrored;
  const ReadBack r = Made(s, {}, "mp4");
  const std::vector<uint8_t>& y = r.video.firstLuma;
  ASSERT_EQ(y.size(), size_t(256 * 192));
  auto luma = [&](int x, int row) { return int(y[size_t(row * 256 + x)]); };
  // Upright, the 240x320 picture is 144x192 at x 56.
  const int left = c.pillarboxed ? 56 : 0, width = c.pillarboxed ? 144 : 256;
  if (c.pillarboxed) {
    EXPECT_LE(luma(20, 96), 25);
    EXPECT_LE(luma(235, 96), 25);
  }
  // The four corners of the picture: the block in one, mid grey elsewhere.
  for (const bool right : {false, true})
    for (const bool bottom : {false, true}) {
      const int x = left + (right ? width - width / 8 : width / 8), row = bottom ? 192 - 192 / 8 : 192 / 8;
      if (right == c.right && bottom == c.bottom)
        EXPECT_GT(luma(x, row), 200) << "the block's corner " << right << bottom;
      else
        EXPECT_NEAR(luma(x, row), 120, 20) << "corner " << right << bottom;
    }
}

// Turned clockwise as a phone held upright records it.
const TurnCase kTurns[] = {
    {"upright", 0, false, false, false, false},   {"quarter_turn", 90, false, true, true, false},
    {"half_turn", 180, false, false, true, true}, {"three_quarter_turn", 270, false, true, false, true},
    {"mirrored", 0, true, false, true, false},
};
INSTANTIATE_TEST_SUITE_P(DisplayMatrix, Turns, testing::ValuesIn(kTurns),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ sound

// The time of the first loud sample, in seconds, or -1.
double FirstSound(const dpgcheck::DecodedAudio& a) {
  for (size_t i = 0; i < a.first.size(); ++i)
    if (std::abs(a.first[i]) > 3000) return double(i) / kAudioRate;
  return -1;
}

// The time of the first output frame that shows source frame k, or -1.
double FirstShowing(const ReadBack& r, int k) {
  const std::vector<int> shown = r.numbers();
  for (size_t n = 0; n < shown.size(); ++n)
    if (shown[n] == k) return double(n) / r.fps;
  return -1;
}

struct SyncCase {
  const char* name;
  const char* container;
  double videoStart, audioStart;
};
void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }
class Sync : public testing::TestWithParam<SyncCase> {};

// The source beeps when its frame 60 starts; in the DPG the beep must start
// with the frame that shows it, within one frame.
TEST_P(Sync, SoundStaysWithThePictureWhateverEitherStartsAt) {
  const SyncCase& c = GetParam();
  SourceSpec s = Numbered({24, 1}, 96, c.container);
  s.audio = true;
  s.videoStart = c.videoStart;
  s.audioStart = c.audioStart;
  s.audioSeconds = 4.0 + c.videoStart - c.audioStart;  // to the picture's end
  s.beepAt = c.videoStart + 60 / 24.0;
  const ReadBack r = Made(s, {}, ExtensionOf(c.container));
  const double picture = FirstShowing(r, 60), sound = FirstSound(r.audio);
  ASSERT_GE(picture, 0);
  ASSERT_GE(sound, 0);
  EXPECT_NEAR(sound, picture, 1 / 24.0);
  if (c.audioStart > c.videoStart) {
    // Sound that starts after the picture is preceded by silence.
    const auto lead = size_t((c.audioStart - c.videoStart) * kAudioRate * 0.9);
    for (size_t i = 0; i < lead; ++i) ASSERT_EQ(r.audio.first[i], 0) << "sample " << i;
  }
}

const SyncCase kSyncs[] = {
    {"ts_sound_half_a_second_first", "mpegts", 0.5, 0},
    {"mkv_sound_a_second_first", "matroska", 1.0, 0},
    {"mp4_picture_0_3_s_late", "mp4", 0.3, 0},
    {"mkv_picture_a_second_late", "matroska", 1.0, 0},
    {"mkv_sound_0_7_s_late", "matroska", 0, 0.7},
    {"mp4_sound_a_second_late", "mp4", 0, 1.0},
    {"same_start", "matroska", 0, 0},
};
INSTANTIATE_TEST_SUITE_P(StartOffsets, Sync, testing::ValuesIn(kSyncs),
                         [](const auto& info) { return std::string(info.param.name); });

// The tone's frequency over [from, to) seconds, by its zero crossings.
double ToneFrequency(const dpgcheck::DecodedAudio& a, double from, double to) {
  int crossings = 0;
  const auto first = size_t(from * kAudioRate), last = std::min(a.first.size(), size_t(to * kAudioRate));
  for (size_t i = first + 1; i < last; ++i)
    if ((a.first[i - 1] < 0) != (a.first[i] < 0)) ++crossings;
  return crossings / 2.0 / (to - from);
}

struct FormatChangeCase {
  const char* name;
  std::vector<AudioPart> parts;
};
void PrintTo(const FormatChangeCase& c, std::ostream* os) { *os << c.name; }
class FormatChange : public testing::TestWithParam<FormatChangeCase> {};

TEST_P(FormatChange, SoundKeepsItsSpeedAndPitchAcrossTheChange) {
  SourceSpec s = Numbered({24, 1}, 72, "mpegts");
  s.pattern = Pattern::Ramp;
  s.audio = true;
  s.audioParts = GetParam().parts;
  const ReadBack r = Made(s, {}, "ts");
  ASSERT_EQ(r.header.TotalFrame, 72);
  EXPECT_FALSE(r.audio.failed);
  EXPECT_GE(r.audio.samples, 3 * kAudioRate);
  EXPECT_LT(r.audio.samples, 3 * kAudioRate + 1152);
  EXPECT_NEAR(ToneFrequency(r.audio, 0.3, 1.3), 440, 10);
  EXPECT_NEAR(ToneFrequency(r.audio, 1.8, 2.8), 440, 10);
}

const FormatChangeCase kFormatChanges[] = {
    {"five_one_to_stereo", {{6, 48000, 1.5}, {2, 48000, 1.5}}},
    {"stereo_to_mono", {{2, 48000, 1.5}, {1, 48000, 1.5}}},
    {"rate_48000_to_32000", {{2, 48000, 1.5}, {2, 32000, 1.5}}},
};
INSTANTIATE_TEST_SUITE_P(Changes, FormatChange, testing::ValuesIn(kFormatChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoundLength, SoundThatOutlastsThePictureHoldsTheLastPicture) {
  // A music video's still end: one second of picture, three of sound.
  SourceSpec s = Numbered({24, 1}, 24);
  s.audio = true;
  s.audioSeconds = 3.0;
  const ReadBack r = Made(s);
  ASSERT_EQ(r.header.TotalFrame, 72);
  const std::vector<int> shown = r.numbers();
  for (size_t n = 24; n < shown.size(); ++n) ASSERT_EQ(shown[n], 23) << "output frame " << n;
  EXPECT_GE(r.audio.samples, 3 * kAudioRate);
  EXPECT_LT(r.audio.samples, 3 * kAudioRate + 1152);
  EXPECT_NEAR(ToneFrequency(r.audio, 2.0, 2.9), 440, 10);
}

TEST(SoundLength, ASoundJustPastThePictureIsCutWithIt) {
  // Sound a tenth of a second longer, as encoders pad it: the picture's
  // length stands and the sound ends within an MP2 frame of it.
  SourceSpec s = Numbered({24, 1}, 48);
  s.audio = true;
  s.audioSeconds = 2.1;
  const ReadBack r = Made(s);
  ASSERT_EQ(r.header.TotalFrame, 48);
  EXPECT_GE(r.audio.samples, 2 * kAudioRate);
  EXPECT_LT(r.audio.samples, 2 * kAudioRate + 1152);
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(SoundLength, SoundLongAfterThePictureIsPrecededByStreamedSilence) {
  SourceSpec s = Numbered({24, 1}, 24);
  s.audio = true;
  s.audioStart = 1200;
  s.audioSeconds = 1;
  PressSettings settings;
  settings.FramesPerSecond = 1;
  settings.VideoKbps = 32;
  QTemporaryDir dir;
  sourcefixtures::MakeSourceVideo(dir.filePath("source.mkv"), s);
  const long before = PeakKilobytes();
  const Converted run = Convert(dir.filePath("source.mkv"), dir.filePath("clip.dpg"), settings);
  const long grown = PeakKilobytes() - before;
  ASSERT_EQ(run.result.outcome, PressOutcome::Written) << run.messages.join('\n').toStdString();
  const ReadBack r = Read(dir.filePath("clip.dpg"));
  EXPECT_EQ(r.header.TotalFrame, 1201);
  EXPECT_GE(r.audio.samples, 1201LL * kAudioRate);
  EXPECT_NEAR(FirstSound(r.audio), 1200, 0.1);
#if !defined(__SANITIZE_ADDRESS__)
  // Twenty minutes of silence held at once would take 154 MB.
  EXPECT_LT(grown, 64 * 1024);
#else
  (void)grown;
#endif
}

}  // namespace
