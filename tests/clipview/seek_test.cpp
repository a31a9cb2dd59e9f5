// SPDX-License-Identifier: MIT
// Seeking without a window: the GOP list and the scan of the video stream,
// the MP2 frame scan, and every frame and sound sample reached by seeking
// against the same ones decoded from the start, on clips made in code.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <set>

#include "audiodecoder.h"
#include "clipfixtures.h"
#include "decodefromstart.h"
#include "common/messages.h"
#include "common/pictures.h"
#include "dpgbytes.h"
#include "dssupport.h"
#include "playback.h"
#include "playmath.h"
#include "seekindex.h"
#include "stillframe.h"

namespace {

using namespace clipfixtures;

class SeekTest : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("clip.dpg")) {
    const QString path = dir.filePath(name);
    WriteFile(path, bytes);
    return path;
  }
  static TDpgHeader Header(const QString& path, int64_t* size = nullptr) {
    TDpgHeader header;
    int64_t fileSize = 0;
    EXPECT_NE(ReadDpgHeader(path, header, fileSize), 0u);
    if (size) *size = fileSize;
    return header;
  }
  QTemporaryDir dir;
  RecordingMessenger messenger;
};

// Frame 0, the last frame, and each GOP's first and last.
std::set<int> FramesToTry(const EncodedVideo& video, int total) {
  std::set<int> frames{0, total - 1};
  for (size_t i = 0; i < video.gops.size(); ++i) {
    frames.insert(video.gops[i].frame);
    frames.insert(i + 1 < video.gops.size() ? video.gops[i + 1].frame - 1 : total - 1);
  }
  return frames;
}

// ---- The formats, against bytes worked out by hand ---------------------------

TEST(Mp2Frames, LengthsFollowTheHeader) {
  struct Case {
    const char* name;
    uint8_t bytes[4];
    int length;
  };
  const Case cases[] = {
      {"MPEG-1 160 kbit/s 48000 Hz", {0xFF, 0xFD, 0x94, 0x00}, 480},
      {"MPEG-1 128 kbit/s 32000 Hz", {0xFF, 0xFD, 0x88, 0x00}, 576},
      {"MPEG-1 128 kbit/s 44100 Hz padded", {0xFF, 0xFD, 0x82, 0x00}, 418},
      {"MPEG-2 64 kbit/s 24000 Hz", {0xFF, 0xF5, 0x84, 0x00}, 384},
      {"no CRC bit", {0xFF, 0xFC, 0x88, 0x00}, 576},
      {"Layer III", {0xFF, 0xFB, 0x88, 0x00}, 0},
      {"Layer I", {0xFF, 0xFF, 0x88, 0x00}, 0},
      {"free bit rate", {0xFF, 0xFD, 0x08, 0x00}, 0},
      {"bad bit rate", {0xFF, 0xFD, 0xF8, 0x00}, 0},
      {"reserved rate", {0xFF, 0xFD, 0x8C, 0x00}, 0},
      {"reserved version", {0xFF, 0xED, 0x88, 0x00}, 0},
      {"no sync", {0xFF, 0x7D, 0x88, 0x00}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Mp2FrameLength(c.bytes), c.length) << c.name;
}

TEST(Mp2Frames, TheScanPassesOverJunkBetweenFrames) {
  // Frames of 576 bytes (MPEG-1 Layer II, 128 kbit/s, 32000 Hz), with junk
  // after the second frame that holds a header not followed by a frame.
  auto frame = [](char fill) {
    QByteArray f(576, fill);
    f[0] = char(0xFF), f[1] = char(0xFD), f[2] = char(0x88), f[3] = 0;
    return f;
  };
  const QByteArray junk = QByteArray("junk\xFF\xFD\x88\x00 more junk", 18) + QByteArray(32, '\0');
  const QByteArray stream = QByteArray(7, 'x') + frame('a') + frame('b') + junk + frame('c') + frame('d');
  const std::vector<int64_t> expected = {7, 7 + 576, 7 + 1152 + 50, 7 + 1728 + 50};
  for (size_t piece : {size_t(1), size_t(5), size_t(stream.size())}) {
    SCOPED_TRACE(piece);
    Mp2FrameScanner scanner(1);
    std::vector<int64_t> found;
    for (qsizetype at = 0; at < stream.size(); at += qsizetype(piece)) {
      const qsizetype n = std::min<qsizetype>(qsizetype(piece), stream.size() - at);
      scanner.Feed(reinterpret_cast<const uint8_t*>(stream.constData() + at), size_t(n));
      for (int64_t f : scanner.Take()) found.push_back(f);
    }
    scanner.Finish();
    for (int64_t f : scanner.Take()) found.push_back(f);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(scanner.frames(), 4);
  }
}

TEST(GopHeaders, RestartableWhenClosedOrWithoutLeadingBPictures) {
  // GOP header: start code, 25 bits of time code, closed_gop, broken_link,
  // five marker bits; then a picture header: start code, temporal reference
  // (10 bits), picture type (3 bits).
  auto gop = [](bool closed, int temporalReference) {
    QByteArray b("\x00\x00\x01\xB8\x00\x08\x00\x00", 8);
    if (closed) b[7] = char(0x40);
    b += QByteArray("\x00\x00\x01\x00", 4);
    b += char(temporalReference >> 2);
    b += char((temporalReference & 3) << 6 | 1 << 3);
    b += QByteArray(4, '\xFF');
    return b;
  };
  auto restartable = [](const QByteArray& b) {
    return GopIsRestartable(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()));
  };
  EXPECT_TRUE(restartable(gop(true, 2)));
  EXPECT_TRUE(restartable(gop(false, 0)));
  EXPECT_FALSE(restartable(gop(false, 2)));
  EXPECT_FALSE(restartable(gop(false, 0x100)));  // the high bits of the reference count too
  QByteArray noGop = gop(true, 0);
  noGop[3] = char(0xB3);
  EXPECT_FALSE(restartable(noGop));
  EXPECT_FALSE(restartable(gop(false, 0).left(8)));  // no picture within the bytes
}

// The scan finds the GOPs the encoder made, whatever the pieces it is fed in.
TEST(GopScan, FindsTheEncodersGops) {
  struct Case {
    const char* name;
    GopShape shape;
    bool allRestartable;
  };
  const Case cases[] = {
      {"open GOPs with B-pictures", {12, 2, false}, false},
      {"closed GOPs with B-pictures", {6, 2, true}, true},
      {"I and P pictures only", {5, 0, false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedVideo video = EncodeMpeg1Gops(32, 32, 30, 24, c.shape);
    ASSERT_GE(video.gops.size(), 3u);
    for (size_t piece : {size_t(1), size_t(3), size_t(video.bytes.size())}) {
      VideoStartCodeScanner scanner;
      std::vector<GopStart> found;
      for (qsizetype at = 0; at < video.bytes.size(); at += qsizetype(piece)) {
        const qsizetype n = std::min<qsizetype>(qsizetype(piece), video.bytes.size() - at);
        scanner.Feed(reinterpret_cast<const uint8_t*>(video.bytes.constData() + at), size_t(n));
        for (const GopStart& g : scanner.Take()) found.push_back(g);
      }
      ASSERT_EQ(found.size(), video.gops.size());
      for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].frame(), video.gops[i].frame) << i;
        EXPECT_EQ(int32_t(found[i].offset), video.gops[i].offset) << i;
        // The first GOP has nothing before it to lean on.
        EXPECT_EQ(found[i].restartable(), c.allRestartable || i == 0) << i;
      }
    }
  }
}

TEST_F(SeekTest, GopListsThatCannotBeTakenSayWhy) {
  ClipSpec spec;
  spec.frames = 30;
  spec.gops = {6, 0, true};
  const Clip clip = MakeSeekClip(spec);
  const std::vector<EncodedVideo::Gop> good = clip.video.gops;
  ASSERT_EQ(good.size(), 5u);
  const std::vector<Picture> fromStart = DecodeFromStart(Write(clip.bytes, QStringLiteral("listed.dpg")));
  ASSERT_EQ(fromStart.size(), 30u);
  auto with = [&](std::vector<EncodedVideo::Gop> gops) { return GopListBytes(gops); };
  std::vector<EncodedVideo::Gop> unsorted = good;
  std::swap(unsorted[1], unsorted[2]);
  std::vector<EncodedVideo::Gop> pastTheEnd = good;
  pastTheEnd.back().offset = int32_t(clip.video.bytes.size()) + 100;
  std::vector<EncodedVideo::Gop> shifted = good;
  shifted[3].offset += 1;
  std::vector<EncodedVideo::Gop> lateFrame = good;
  lateFrame.back().frame = 30;
  struct Case {
    const char* name;
    QByteArray list;
    const char* why;  // nullptr: the list agrees with the stream
    int entries;
  };
  const Case cases[] = {
      {"good", with(good), nullptr, 5},
      {"none", {}, "no GOP list", 0},
      {"truncated", with(good).left(8 * 5 - 3), "no whole number of entries", 4},
      {"unsorted", with(unsorted), "out of order", 5},
      {"past the end of the video", with(pastTheEnd), "outside the video stream", 5},
      {"a frame past the last", with(lateFrame), "names frame 30 of 30", 5},
      {"an offset beside a GOP header", with(shifted), "entry 3 (frame 18) does not point at a GOP header", 5},
      {"more entries than frames", QByteArray(8 * 31, '\0'), "31 entries for 30 frames", 31},
      {"garbage", QByteArray(8 * 5, '\x7F'), "names frame", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DpgSpec dpg;
    dpg.totalFrame = 30;
    dpg.gopList = c.list;
    const QString path = Write(MakeDpg(dpg, clip.audio, clip.video.bytes));
    int64_t size = 0;
    const TDpgHeader header = Header(path, &size);
    QString why;
    const std::vector<DpgGopListEntry> entries = ReadDpgGopList(path, header, size, &why);
    const GopListVerdict verdict = CheckGopList(path, header, size);
    EXPECT_EQ(verdict.entries, c.entries);
    if (!c.why) {
      EXPECT_TRUE(verdict.agrees) << verdict.why.toStdString();
      ASSERT_EQ(entries.size(), good.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].frame, good[i].frame);
        EXPECT_EQ(entries[i].offset, good[i].offset);
      }
    } else {
      EXPECT_FALSE(verdict.agrees);
      EXPECT_TRUE(verdict.why.contains(QString::fromLatin1(c.why))) << verdict.why.toStdString();
    }
    // Whatever the list, the index has every GOP of the stream, and a frame
    // reached by seeking is the frame.
    SeekIndexer indexer(path, header, size);
    indexer.WaitUntilComplete();
    const std::vector<GopStart> index = indexer.video().entries();
    ASSERT_EQ(index.size(), good.size());
    for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(int32_t(index[i].offset), good[i].offset);
    QString error;
    const std::optional<Picture> still = StillFrame(path, 20, &error);
    ASSERT_TRUE(still) << error.toStdString();
    EXPECT_TRUE(still->bgr == fromStart[20].bgr);
  }
  // A list that lies outside the file.
  DpgSpec dpg;
  dpg.totalFrame = 30;
  QByteArray bytes = MakeDpg(dpg, clip.audio, clip.video.bytes);
  dpgbytes::PutWord(bytes, 40, 8 * 5);
  const QString path = Write(bytes, QStringLiteral("outside.dpg"));
  int64_t size = 0;
  const TDpgHeader header = Header(path, &size);
  EXPECT_TRUE(CheckGopList(path, header, size).why.contains("outside the file"));
}

// ---- Frames reached by seeking -----------------------------------------------

// Every frame of the table reached through the seeking path equals the same
// frame decoded from the start: GOP list or scan, open or closed GOPs, MP2 or
// Ogg, 0.5 to 30 frames a second.
TEST_F(SeekTest, StillFramesEqualTheFramesDecodedFromTheStart) {
  struct Case {
    const char* name;
    ClipSpec spec;
    bool seeksIntoTheMiddle;  // some GOP past the first is restartable
  };
  auto spec = [](int frames, int32_t rateRaw, int kind, int version, bool list, GopShape gops) {
    ClipSpec s;
    s.frames = frames;
    s.framePerSecRaw = rateRaw;
    s.soundKind = kind;
    s.version = version;
    s.gopList = list;
    s.gops = gops;
    return s;
  };
  const Case cases[] = {
      {"GOP list, closed GOPs, MP2, 24 fps", spec(40, 24 * 256, 0, 4, true, {6, 2, true}), true},
      {"DPG1 without a list, I and P only, MP2, 0.5 fps", spec(12, 128, 0, 1, false, {4, 0, false}), true},
      {"GOP list, open GOPs, Ogg, 30 fps", spec(40, 30 * 256, 3, 4, true, {12, 2, false}), false},
      {"DPG2 with an empty list, closed GOPs, Ogg, 23.4375 fps", spec(30, 6000, 3, 2, false, {5, 1, true}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip clip = MakeSeekClip(c.spec);
    const QString path = Write(clip.bytes);
    const std::vector<Picture> fromStart = DecodeFromStart(path);
    ASSERT_EQ(int(fromStart.size()), c.spec.frames);
    int64_t size = 0;
    const TDpgHeader header = Header(path, &size);
    SeekIndexer indexer(path, header, size);
    bool seeksIntoTheMiddle = false;
    for (int frame : FramesToTry(clip.video, c.spec.frames)) {
      SCOPED_TRACE(frame);
      QString error;
      const std::optional<Picture> still = StillFrame(path, frame, &error);
      ASSERT_TRUE(still) << error.toStdString();
      EXPECT_TRUE(still->bgr == fromStart[size_t(frame)].bgr);
      seeksIntoTheMiddle = seeksIntoTheMiddle || indexer.video().RestartAtOrBefore(frame).frame() > 0;
    }
    EXPECT_EQ(seeksIntoTheMiddle, c.seeksIntoTheMiddle);
    QString error;
    EXPECT_FALSE(StillFrame(path, c.spec.frames, &error));
    EXPECT_TRUE(error.contains(QString::asprintf("frames 0 to %d", c.spec.frames - 1))) << error.toStdString();
    EXPECT_FALSE(StillFrame(path, -1, &error));
  }
}

// ---- Sound reached by seeking --------------------------------------------------

std::vector<int16_t> ReadAll(AudioDecoder& decoder, int perRead) {
  std::vector<int16_t> all, block(size_t(perRead) * 2);
  while (decoder.AudioRead(block.data())) all.insert(all.end(), block.begin(), block.end());
  return all;
}

TEST_F(SeekTest, SoundFromASeekEqualsTheSoundReadFromTheStart) {
  const int rate = 32000;
  // MP2 frames of 576 bytes; junk between some of them.
  const QByteArray mp2 = EncodeMp2(rate, 2, 3000, 440);
  ASSERT_EQ(mp2.size() % 576, 0);
  QByteArray junky;
  for (qsizetype at = 0; at < mp2.size(); at += 576) {
    junky += mp2.mid(at, 576);
    if (at / 576 % 7 == 3) junky += QByteArray("-- junk between frames --") + QByteArray(40, '\0');
  }
  struct Case {
    const char* name;
    QByteArray sound;
    // What the sound is read from the start in; a seek counts MP2 frames by
    // their headers, so junk between them takes no time.
    QByteArray reference;
    int kind;
    int maxDifference;
  };
  const QByteArray ogg = EncodeOggVorbis(rate, 2, 3000, 440);
  const Case cases[] = {
      // The decoder's rounding carries from frame to frame: one step apart at most.
      {"mp2", mp2, mp2, 0, 1},
      {"mp2 with junk", junky, mp2, 0, 1},
      {"ogg", ogg, ogg, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioKind kind = c.kind == 3 ? AudioKind::Ogg : AudioKind::Mp2;
    const int perRead = 1000;
    const QString referencePath = Write(c.reference, QStringLiteral("reference.raw"));
    AudioDecoder reference;
    QString error;
    ASSERT_TRUE(reference.AudioOpen({referencePath, 0, c.reference.size()}, kind, perRead, &error));
    const std::vector<int16_t> all = ReadAll(reference, perRead);
    ASSERT_GT(all.size(), size_t(rate) * 2 * 2);

    DpgSpec dpg;
    dpg.totalFrame = 72;
    dpg.soundChannels = c.kind;
    const QString path = Write(MakeDpg(dpg, c.sound, EncodeMpeg1Video(32, 32, 2, 24)));
    int64_t size = 0;
    const TDpgHeader header = Header(path, &size);
    SeekIndexer indexer(path, header, size);
    indexer.WaitUntilComplete();
    AudioDecoder decoder;
    const StreamRange range{path, header.AudioDataStart, header.AudioDataSize};
    ASSERT_TRUE(decoder.AudioOpen(range, kind, perRead, &error)) << error.toStdString();
    for (int64_t sample : {int64_t(0), int64_t(1), int64_t(1152 * 5 + 100), int64_t(rate), int64_t(rate * 2 + 17),
                           int64_t(all.size() / 2 - perRead)}) {
      SCOPED_TRACE(sample);
      ASSERT_TRUE(decoder.SeekToSample(sample, &indexer.mp2()));
      std::vector<int16_t> block(size_t(perRead) * 2);
      ASSERT_TRUE(decoder.AudioRead(block.data()));
      int worst = 0;
      for (size_t i = 0; i < block.size(); ++i)
        worst = std::max(worst, std::abs(block[i] - all[size_t(sample) * 2 + i]));
      EXPECT_LE(worst, c.maxDifference);
    }
    // Past the end: nothing more to read.
    ASSERT_TRUE(decoder.SeekToSample(int64_t(all.size()), &indexer.mp2()));
    std::vector<int16_t> block(size_t(perRead) * 2);
    EXPECT_FALSE(decoder.AudioRead(block.data()));
  }
}

// ---- Playback -------------------------------------------------------------------

// Seeking while paused shows the GOP's first frame at once, puts the sound
// at its time, and playing on brings the frames after it in order.
TEST_F(SeekTest, PlaybackSeeksToTheGopStartAndPlaysOnInStep) {
  ClipSpec spec;
  spec.frames = 48;
  spec.gops = {8, 2, true};
  const Clip clip = MakeSeekClip(spec);
  const QString path = Write(clip.bytes);
  const std::vector<Picture> fromStart = DecodeFromStart(path);
  int64_t size = 0;
  const TDpgHeader header = Header(path, &size);
  TPlayback playback(messenger);
  ASSERT_TRUE(playback.Open(path, header, size));
  playback.Start();
  ASSERT_TRUE(playback.hasSound());
  int64_t now = MonotonicMs();
  playback.SetPaused(true, now);
  const double frameMs = 1000.0 / 24;
  for (int target : {30, 12, 47, 3, 0}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(playback.Seek(target, now));
    int gop = 0;
    for (const EncodedVideo::Gop& g : clip.video.gops)
      if (g.frame <= target) gop = g.frame;
    EXPECT_EQ(playback.currentFrame(), gop + 1);
    EXPECT_TRUE(playback.frame().bgr == fromStart[size_t(gop)].bgr);
    EXPECT_EQ(playback.FramePositionMs(), RoundHalfEven(gop * frameMs));
    EXPECT_NEAR(double(playback.SoundPositionMs(now)), gop * frameMs, frameMs);
    EXPECT_EQ(playback.Tick(now + 5000), TPlayback::TickResult::NotDue);  // held
  }
  const int gop = clip.video.gops[2].frame;
  ASSERT_TRUE(playback.Seek(gop + 1, now));
  now = MonotonicMs();
  playback.SetPaused(false, now);
  // The next frame follows one frame's time later, in order.
  EXPECT_EQ(playback.Tick(now + int64_t(frameMs) - 1), TPlayback::TickResult::NotDue);
  ASSERT_EQ(playback.Tick(now + int64_t(frameMs) + 1), TPlayback::TickResult::Shown);
  EXPECT_TRUE(playback.frame().bgr == fromStart[size_t(gop + 1)].bgr);
  EXPECT_EQ(playback.FrameAfter(1), gop + 1 + 24);
  EXPECT_EQ(playback.FrameAfter(5), 47);
  EXPECT_EQ(playback.FrameAfter(-60), 0);
  playback.Teardown();
  EXPECT_TRUE(messenger.shown.isEmpty()) << messenger.shown.join('\n').toStdString();
}

}  // namespace
