// SPDX-License-Identifier: MIT
// The conversion, read back as the console would: the header with clipview's
// reader, the streams cut out at its offsets and decoded with libavcodec, the
// GOP list against the start codes of the video stream, the thumbnail.
#include <gtest/gtest.h>

#include <QDir>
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
using sourcefixtures::SourceSpec;

namespace {

// Makes short source videos, converts them and judges the result from the bytes on disk. After a
// successful run the header's offsets cut the file into thumbnail, audio, video and GOP list,
// which are decoded or searched for start codes and compared with each other. After a failed or
// cancelled run the checks turn to the folder: an older DPG must be unchanged and no further file
// may be left. Each conversion test works in a temporary folder of its own, so the folder listings
// can be compared whole.
QStringList FolderEntries(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot); }

struct ConversionCase {
  const char* name;
  SourceSpec source;
  int fps;           // --fps, 0: the default
  // 24 fps is 24 * 256 = 6144; 24000/1001 fps times 256 is 6137.86, stored rounded as 6138.
  int32_t fpsField;  // the header's rate times 256
  int32_t frames;    // frames of the DPG
  bool sound;        // the source has sound (else the track is silent)
  // The default lets a table row leave this out; only the fixed quantiser row sets it.
  int quality = 0;   // --quality, 0: the bit rate
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

// Only the TEST_P below uses this class. The plain tests that share its name derive from
// testing::Test, and the parameterised ones run under the name Sources/Conversion.
class Conversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, ReadsBackAsTheConsoleWould) {
  const ConversionCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, c.source);
  PressSettings settings;
  settings.FramesPerSecond = c.fps;
  settings.Quality = c.quality;
  const Converted conv = Convert(source, output, settings);
  ASSERT_EQ(conv.result.outcome, PressOutcome::Written) << conv.messages.join('\n').toStdString();
  // A successful run shows no message at all.
  EXPECT_TRUE(conv.messages.isEmpty());

  TDpgHeader h;
  int64_t size = 0;
  ASSERT_EQ(ReadDpgHeader(output, h, size), kDpg4Magic);
  const QByteArray file = ReadAll(output);
  EXPECT_EQ(h.TotalFrame, c.frames);
  // Read straight from the file's bytes, so the stored fixed-point number itself is compared.
  EXPECT_EQ(dpgcheck::Word(file, 8), uint32_t(c.fpsField));
  EXPECT_EQ(h.SoundRate, 32000);
  // The header holds 0 here although the decoded track below has two channels; this is expected
  // for mono, stereo and silent sources alike.
  EXPECT_EQ(h.SoundChannels, 0);
  EXPECT_EQ(h.PixelFormat, 3);
  EXPECT_TRUE(h.HasThumbnail);
  // Thumbnail, audio, video and GOP list lie back to back, to the file's end.
  EXPECT_EQ(h.AudioDataStart, 48 + 4 + 256 * 192 * 2);
  // The audio starts at 48 + 4 + 98304 = 98356. From there each section must start where the one
  // before it ends, so a gap or an overlap fails one of these lines.
  EXPECT_EQ(h.MovieDataStart, h.AudioDataStart + h.AudioDataSize);
  EXPECT_EQ(h.GOPListDataStart, h.MovieDataStart + h.MovieDataSize);
  EXPECT_EQ(int64_t(h.GOPListDataStart) + h.GOPListDataSize, size);

  const QByteArray video = file.mid(h.MovieDataStart, h.MovieDataSize);
  const dpgcheck::DecodedVideo v = dpgcheck::DecodeMpeg1(video);
  EXPECT_FALSE(v.failed);
  EXPECT_EQ(v.frames, h.TotalFrame);
  EXPECT_EQ(v.width, 256);
  EXPECT_EQ(v.height, 192);
  for (int type : dpgcheck::PictureTypes(video)) EXPECT_TRUE(type == 1 || type == 2) << "picture type " << type;

  const dpgcheck::DecodedAudio a = dpgcheck::DecodeMp2(file.mid(h.AudioDataStart, h.AudioDataSize));
  EXPECT_FALSE(a.failed);
  EXPECT_EQ(a.sampleRate, 32000);
  EXPECT_EQ(a.channels, 2);
  // As long as the video: the MP2 frames of 1152 samples that start before
  // its end.
  const int64_t videoSamples = int64_t(h.TotalFrame) * 32000 * 256 / c.fpsField;
  // For 36 frames at 24 fps the video lasts 48000 samples; rounded up to whole MP2 frames that is
  // 42 * 1152 = 48384. The silent source must have a track of full length too.
  EXPECT_EQ(a.samples, (videoSamples + 1151) / 1152 * 1152);
  // A source without sound must give pure digital silence, so its peak is exactly 0. With sound
  // the limit only has to show that the tone came through.
  if (c.sound)
    EXPECT_GT(a.peak, 3000);
  else
    EXPECT_EQ(a.peak, 0);
}

// The frame count is the source's duration times the DPG's rate: 45 frames at 30 fps last 1.5 s
// and give 36 at 24 fps, as do 90 frames at 60 fps. By default the faster sources here come down
// to 24 fps, while 20 fps and 24000/1001 fps are kept. The row that asks for 12 fps turns one
// second into 12 frames.
const ConversionCase kConversions[] = {
    {"wide_30fps_with_sound", {320, 180, {30, 1}, 45, true, true, 44100, 2}, 0, 24 * 256, 36, true},
    {"four_by_three_20fps_silent", {160, 120, {20, 1}, 30, true, false}, 0, 20 * 256, 30, false},
    {"wide_60fps", {256, 144, {60, 1}, 90, true, true, 48000, 1}, 0, 24 * 256, 36, true},
    {"ntsc_film_rate_kept", {160, 120, {24000, 1001}, 24, true, true, 32000, 2}, 0, 6138, 24, true},
    {"rate_chosen", {160, 120, {30, 1}, 30, true, true, 44100, 2}, 12, 12 * 256, 12, true},
    {"fixed_quantiser", {160, 120, {24, 1}, 24, true, true, 44100, 2}, 0, 24 * 256, 24, true, 6},
};
INSTANTIATE_TEST_SUITE_P(Sources, Conversion, testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, EveryGopEntryPointsAtAClosedGopHeaderAtItsFrame) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {160, 120, {24, 1}, 50, true, true});
  PressSettings settings;
  // 50 frames do not divide by 12, so the fifth GOP is a short one with the last two frames.
  settings.GopLength = 12;
  ASSERT_EQ(Convert(source, output, settings).result.outcome, PressOutcome::Written);
  TDpgHeader h;
  int64_t size = 0;
  ASSERT_EQ(ReadDpgHeader(output, h, size), kDpg4Magic);
  const QByteArray file = ReadAll(output);
  const QByteArray video = file.mid(h.MovieDataStart, h.MovieDataSize);
  const std::vector<int64_t> gopHeaders = dpgcheck::StartCodes(video, 0xB8);
  const std::vector<int64_t> pictures = dpgcheck::StartCodes(video, 0x00);
  ASSERT_EQ(h.TotalFrame, 50);
  ASSERT_EQ(h.GOPListDataSize, 8 * 5);  // frames 0, 12, 24, 36, 48
  ASSERT_EQ(gopHeaders.size(), 5u);
  for (int g = 0; g < 5; ++g) {
    // An entry is two 32-bit words: the number of the GOP's first frame, then the GOP header's
    // byte offset, counted from the start of the video stream and not of the file.
    const uint32_t frame = dpgcheck::Word(file, h.GOPListDataStart + 8 * g);
    const uint32_t offset = dpgcheck::Word(file, h.GOPListDataStart + 8 * g + 4);
    EXPECT_EQ(frame, uint32_t(12 * g));
    EXPECT_EQ(int64_t(offset), gopHeaders[g]);
    // The frame number is the count of pictures before the GOP header.
    EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), [&](int64_t p) { return p < offset; }), int(frame));
    // After the four bytes of the start code come 25 bits of time code, which fill bytes 4 to 6
    // and the top bit of byte 7. The closed_gop flag is the next bit, 0x40. A closed GOP needs no
    // picture from the one before, so playback can start at the entry.
    EXPECT_TRUE(uint8_t(video[offset + 7]) & 0x40) << "closed_gop bit of GOP " << g;
    // Frame numbers can index the pictures in stream order because the stream has no B pictures.
    EXPECT_EQ(dpgcheck::PictureTypes(video)[frame], 1) << "GOP " << g << " starts with an I picture";
  }
}

TEST(Conversion, ThumbnailIsAFullScreenOfVisiblePixel15) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {192, 144, {24, 1}, 24, true, false});
  ASSERT_EQ(Convert(source, output, PressSettings()).result.outcome, PressOutcome::Written);
  const QByteArray file = ReadAll(output);
  ASSERT_EQ(file.mid(48, 4), QByteArray("THM0"));
  const QByteArray pixels = file.mid(52, 256 * 192 * 2);
  ASSERT_EQ(pixels.size(), 98304);
  // Pixels are stored low byte first, so the odd bytes hold the high halves and 0x80 there is bit
  // 15, the bit that makes a pixel visible.
  for (qsizetype i = 1; i < pixels.size(); i += 2) ASSERT_TRUE(uint8_t(pixels[i]) & 0x80) << "pixel " << i / 2;
  // The pattern's luma is 90 and above: no channel of the middle pixel is black.
  const uint16_t middle =
      uint16_t(uint8_t(pixels[(96 * 256 + 128) * 2]) | uint8_t(pixels[(96 * 256 + 128) * 2 + 1]) << 8);
  // Black would add up to 0, while a grey of luma 90 gives about 10 in each five-bit channel, some
  // 30 in all. The sum does not depend on the order of the channels.
  EXPECT_GT((middle & 31) + ((middle >> 5) & 31) + ((middle >> 10) & 31), 15);
}

struct FitCase {
  const char* name;
  int width, height;
  FitMode mode;
  int barRows;  // black rows at the top (and bottom) of the picture
  int barColumns;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Fitting : public testing::TestWithParam<FitCase> {};

// The first decoded picture is probed along its middle column and middle row, which cross the bars
// at top and bottom and those at the sides.
TEST_P(Fitting, BarsAreBlackAndThePictureFillsTheRest) {
  const FitCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {c.width, c.height, {24, 1}, 6, true, false});
  PressSettings settings;
  settings.Fit = int(c.mode);
  ASSERT_EQ(Convert(source, output, settings).result.outcome, PressOutcome::Written);
  TDpgHeader h;
  int64_t size = 0;
  ASSERT_NE(ReadDpgHeader(output, h, size), 0u);
  const dpgcheck::DecodedVideo v = dpgcheck::DecodeMpeg1(ReadAll(output).mid(h.MovieDataStart, h.MovieDataSize));
  ASSERT_EQ(v.firstLuma.size(), size_t(256 * 192));
  auto luma = [&](int x, int y) { return int(v.firstLuma[size_t(y * 256 + x)]); };
  // Away from the edges, where the codec blurs black into the picture.
  for (int y = 0; y + 2 < c.barRows; ++y) {
    // Black is luma 16 in video range, so 20 leaves a little room for coding errors. The loop
    // leaves out the two rows next to the picture: with 24 bar rows it checks rows 0 to 21 and,
    // mirrored, 191 to 170. Without bars it does not run.
    EXPECT_LE(luma(128, y), 20) << "top bar row " << y;
    EXPECT_LE(luma(128, 191 - y), 20) << "bottom bar row " << y;
  }
  for (int x = 0; x + 2 < c.barColumns; ++x) {
    EXPECT_LE(luma(x, 96), 20) << "left bar column " << x;
    EXPECT_LE(luma(255 - x, 96), 20) << "right bar column " << x;
  }
  // Three pixels inside each edge the picture must be there already. The pattern is at least 90,
  // and 70 allows for coding loss. A bar that is too thick, or a picture off centre, fails on one
  // of the four sides.
  EXPECT_GE(luma(128, c.barRows + 3), 70);
  EXPECT_GE(luma(c.barColumns + 3, 96), 70);
  EXPECT_GE(luma(255 - c.barColumns - 3, 96), 70);
  // 188 is 191 - 3, the mirror of the first probe: with 24 bar rows the picture ends at row 167
  // and row 164 is read.
  EXPECT_GE(luma(128, 188 - c.barRows), 70);
}

// Letterbox scales by the smaller ratio and halves what is left. 320x180 times 0.8 is 256x144,
// leaving (192 - 144) / 2 = 24 rows; 180x240 times 0.8 is 144x192, leaving (256 - 144) / 2 = 56
// columns; 90x160 times 1.2 is 108x192, leaving 74. Crop fills the screen, so it expects no bars.
const FitCase kFits[] = {
    {"wide_letterboxed", 320, 180, FitMode::Letterbox, 24, 0},  // 256x144 in the middle
    {"tall_pillarboxed", 180, 240, FitMode::Letterbox, 0, 56},  // 144x192 in the middle
    // 108x192 from x 74: the scaled picture's rows end off any 16-byte boundary
    {"phone_pillarboxed", 90, 160, FitMode::Letterbox, 0, 74},
    {"wide_cropped", 320, 180, FitMode::Crop, 0, 0},
    {"four_by_three_fills", 160, 120, FitMode::Letterbox, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Modes, Fitting, testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, OlderDpgVersionsHaveTheirHeaderAndNoThumbnail) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv");
  sourcefixtures::MakeSourceVideo(source, {160, 120, {24, 1}, 12, true, true});
  const uint32_t magics[] = {kDpg0Magic, kDpg1Magic, kDpg2Magic, kDpg3Magic};
  // Without a thumbnail the audio follows the header directly, so its offset equals the header's
  // size.
  const int32_t headerSizes[] = {36, 40, 48, 48};
  for (int version = 0; version < 4; ++version) {
    const QString output = dir.filePath(QStringLiteral("v%1.dpg").arg(version));
    PressSettings settings;
    settings.DpgVersion = version;
    ASSERT_EQ(Convert(source, output, settings).result.outcome, PressOutcome::Written);
    TDpgHeader h;
    int64_t size = 0;
    EXPECT_EQ(ReadDpgHeader(output, h, size), magics[version]);
    EXPECT_FALSE(h.HasThumbnail);
    EXPECT_EQ(h.AudioDataStart, headerSizes[version]);
    EXPECT_EQ(h.PixelFormat, 3);
    // The 12 frames fit in one GOP, which makes one entry of 8 bytes. Versions 0 and 1 have no
    // list.
    EXPECT_EQ(h.GOPListDataSize, version >= 2 ? 8 : 0);
    EXPECT_EQ(int64_t(h.MovieDataStart) + h.MovieDataSize + h.GOPListDataSize, size);
    EXPECT_EQ(dpgcheck::DecodeMpeg1(ReadAll(output).mid(h.MovieDataStart, h.MovieDataSize)).frames, 12);
  }
}

// ------------------------------------------------------------ bad input

struct BadCase {
  const char* name;
  // Writes the broken source at the given path. It is a function because some cases make a proper
  // video first and then damage it.
  std::function<void(const QString& path)> make;
  const char* says;  // a part of the message
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, FailsWithAMessageAndKeepsTheOlderFile) {
  const BadCase& c = GetParam();
  QTemporaryDir dir;
  const QString source = dir.filePath("bad.mkv"), output = dir.filePath("bad.dpg");
  c.make(source);
  {
    // The inner block closes the file, so its bytes are on disk before the conversion starts.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older file");
  }
  const Converted conv = Convert(source, output, PressSettings());
  EXPECT_EQ(conv.result.outcome, PressOutcome::Failed);
  // One failure gives one message, and it has to name the source file.
  ASSERT_EQ(conv.messages.size(), 1);
  EXPECT_TRUE(conv.messages[0].contains("bad.mkv")) << conv.messages[0].toStdString();
  EXPECT_TRUE(conv.messages[0].contains(QLatin1String(c.says))) << conv.messages[0].toStdString();
  EXPECT_EQ(ReadAll(output), QByteArray("older file"));
  // The listing is sorted by name, so bad.dpg stands before bad.mkv. A further entry would be a
  // leftover of the failed run.
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"bad.dpg", "bad.mkv"}));
}

const BadCase kBadInputs[] = {
    {"text_file", [](const QString& p) { WriteBytes(p, "this is not a video\n"); }, "cannot be read as a video"},
    {"empty_file", [](const QString& p) { WriteBytes(p, {}); }, "cannot be read as a video"},
    {"sound_only",
     [](const QString& p) {
       sourcefixtures::MakeSourceVideo(p, {160, 120, {24, 1}, 24, false, true});
     },
     "has no video stream"},
    {"video_stream_without_frames",
     [](const QString& p) {
       // The container declares a video stream but holds no frame for it, so the failure comes
       // from finding no picture and not from a missing stream.
       sourcefixtures::MakeSourceVideo(p, {160, 120, {24, 1}, 0, true, true, 44100, 2, 1.0});
     },
     "no picture"},
    {"cut_in_half",
     [](const QString& p) {
       sourcefixtures::MakeSourceVideo(p, {320, 240, {24, 1}, 72, true, true});
       QFile f(p);
       // ReadWrite keeps the content; WriteOnly alone would empty the file before it is cut. The
       // start of the container survives, so the file still opens as a video and the loss shows
       // only later in the reading.
       f.open(QIODevice::ReadWrite);
       f.resize(f.size() / 2);
     },
     "cut short"},
    {"cut_at_60_percent",
     [](const QString& p) {
       sourcefixtures::MakeSourceVideo(p, {320, 240, {24, 1}, 120, true, true});
       QFile f(p);
       f.open(QIODevice::ReadWrite);
       f.resize(f.size() * 6 / 10);
     },
     "cut short"},
};
INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, CancelLeavesNothingAndKeepsTheOlderFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {160, 120, {24, 1}, 48, true, true});
  WriteBytes(output, "older file");
  PressHooks hooks;
  int64_t seen = 0;
  hooks.progress = [&](const PressProgress& p) { seen = p.frames; };
  // The two hooks work together through seen: the progress reports raise it, and the request turns
  // true once five of the 48 frames are reported, so the stop falls in the middle of the work.
  hooks.cancelRequested = [&] { return seen >= 5; };
  const Converted conv = Convert(source, output, PressSettings(), hooks);
  EXPECT_EQ(conv.result.outcome, PressOutcome::Cancelled);
  // Cancelling is the user's own wish and is told by the outcome alone, without a message.
  EXPECT_TRUE(conv.messages.isEmpty());
  EXPECT_EQ(ReadAll(output), QByteArray("older file"));
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"clip.dpg", "source.mkv"}));
}

TEST(Conversion, RefusesSettingsOutOfRangeBeforeWriting) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {160, 120, {24, 1}, 6, true, false});
  PressSettings settings;
  // One above the limit is the smallest value that is too large.
  settings.VideoKbps = kMaxVideoKbps + 1;
  const Converted conv = Convert(source, output, settings);
  EXPECT_EQ(conv.result.outcome, PressOutcome::Failed);
  // value(0) gives an empty string when there is no message, so the check fails in the normal way
  // where an index would go out of range.
  EXPECT_TRUE(conv.messages.value(0).contains("VideoKbps"));
  EXPECT_FALSE(QFile::exists(output));
}

TEST(DpgPath, SitsBesideTheSourceOrInTheFolder) {
  // Only the last suffix is replaced, so the dot inside the name stays. An empty folder means the
  // source's own.
  EXPECT_EQ(DpgPathFor("/videos/holiday.trip.mp4", ""), "/videos/holiday.trip.dpg");
  EXPECT_EQ(DpgPathFor("/videos/holiday.mp4", "/card/video"), "/card/video/holiday.dpg");
}

}  // namespace
