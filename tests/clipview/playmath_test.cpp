// SPDX-License-Identifier: MIT
// Sound buffer sizes and device chunks, the frame clock, the status text, the drawn size and
// the resize rule, and the widening of colour samples.
#include "playmath.h"

#include <gtest/gtest.h>

#include "ddsd.h"

namespace {

TEST(PlayMath, BlockLengthAndRingFollowTheSampleRate) {
  struct Case {
    int32_t rate, block, ring, samples;
  };
  // 32768 x 800 / 1000 = 26214.4; 11025 x 0.8 = 8820; 11111 x 0.8 = 8888.8 -> 8888;
  // 8001 x 0.8 = 6400.8 -> 6400; 8003 x 0.8 = 6402.4 -> 6402; 65535 -> 52428.
  for (const Case& c :
       {Case{32768, 26214, 104856, 13107}, Case{22050, 17640, 70560, 8820}, Case{44100, 35280, 141120, 17640},
        Case{11111, 8888, 35552, 4444}, Case{8001, 6400, 25600, 3200}, Case{8003, 6402, 25608, 3201},
        Case{65535, 52428, 209712, 26214}}) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(BlockLength(c.rate), c.block);
    EXPECT_EQ(RingLength(c.rate), c.ring);
    EXPECT_EQ(SamplesPerRead(c.rate), c.samples);
    // One read of 16-bit stereo fills one half of the ring.
    EXPECT_EQ(SamplesPerRead(c.rate) * kStereoFrameBytes, RingLength(c.rate) / 2);
  }
  // 9 x 800 / 1000 = 7.2 -> 7, and the odd byte is dropped.
  EXPECT_EQ(BlockLength(9), 6);
  EXPECT_EQ(BlockLength(kLowestSoundRate), 6);
  EXPECT_FALSE(SoundRateIsPlayable(0));
  EXPECT_FALSE(SoundRateIsPlayable(kLowestSoundRate - 1));
  EXPECT_TRUE(SoundRateIsPlayable(kLowestSoundRate));
  EXPECT_TRUE(SoundRateIsPlayable(65535));
  EXPECT_FALSE(SoundRateIsPlayable(65536));
}

// The device's chunk: the largest power of two within 25 ms, at least one
// frame. Every ring the player makes holds at least six chunks, so no chunk
// runs past the half that awaits its refill.
TEST(PlayMath, DeviceChunksFollowTheRateAndFitTheRingManyTimes) {
  struct Case {
    int rate, frames;
  };
  // 100 x 0.025 = 2.5 -> 2; 12800 x 0.025 = 320 -> 256; 44100 x 0.025 = 1102.5 -> 1024.
  for (const Case& c :
       {Case{8, 1}, Case{39, 1}, Case{40, 1}, Case{80, 2}, Case{100, 2}, Case{2560, 64}, Case{12800, 256},
        Case{25600, 512}, Case{32000, 512}, Case{44100, 1024}, Case{51200, 1024}, Case{65535, 1024}}) {
    EXPECT_EQ(DeviceChunkFrames(c.rate), c.frames) << c.rate;
  }
  for (int rate = kLowestSoundRate; rate <= kHighestSoundRate; ++rate)
    ASSERT_GE(RingLength(rate), 6 * DeviceChunkFrames(rate) * kStereoFrameBytes) << rate;
}

TEST(PlayMath, FramesFallDueOnTheRoundedMillisecond) {
  // At 24 fps frame n is due n x 1000 / 24 ms after the start tick.
  const int64_t start = 1000400;
  struct Case {
    int64_t frame;
    double fps;
    int64_t due;
  };
  for (const Case& c : {Case{0, 24, 1000400}, Case{1, 24, 1000442},   // 41.67
                        Case{2, 24, 1000483},                         // 83.33
                        Case{3, 24, 1000525},                         // 125
                        Case{48, 24, 1002400}, Case{1, 16, 1000462},  // 62.5 -> 62 (even)
                        Case{3, 16, 1000588},                         // 187.5 -> 188 (even)
                        Case{1, 23.4375, 1000443}}) {                 // 42.67
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(FrameDueTick(c.frame, c.fps, start), c.due);
  }
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(-0.5), 0);
}

TEST(PlayMath, StatusTextCountsFramesAndSeconds) {
  EXPECT_EQ(PlaybackStatusText(48, 480, 24), " 48/480frames 2/20sec.");
  EXPECT_EQ(PlaybackStatusText(0, 10, 24), " 0/10frames 0/0sec.");    // 10 / 24 = 0.42
  EXPECT_EQ(PlaybackStatusText(12, 36, 24), " 12/36frames 0/2sec.");  // 0.5 -> 0, 1.5 -> 2
  EXPECT_EQ(PlaybackStatusText(36, 36, 24), " 36/36frames 2/2sec.");
}

TEST(PlayMath, FrameKeepsItsAspectAcrossTheClientWidth) {
  EXPECT_EQ(FrameDrawHeight(256, 256, 192), 192);
  EXPECT_EQ(FrameDrawHeight(258, 256, 192), 194);  // 193.5 -> 194
  EXPECT_EQ(FrameDrawHeight(262, 256, 192), 196);  // 196.5 -> 196
  EXPECT_EQ(FrameDrawHeight(356, 256, 192), 267);
}

TEST(PlayMath, DraggingWiderKeepsThePictureInProportion) {
  // A 256 x 192 video with a 20-pixel status bar in a window with an
  // 8-pixel frame on each side and a 30-pixel caption.
  WindowMetrics m;
  m.clientWidth = 256;
  m.clientHeight = 192 + 20;
  m.windowWidth = 256 + 16;
  m.windowHeight = m.clientHeight + 38;
  m.statusBarHeight = 20;
  m.showStatusBar = true;
  // 100 pixels wider: the picture is 356 x 267, the status bar under it.
  EXPECT_EQ(ResizedWindowHeight(m, m.windowWidth + 100, 256, 192), 38 + 20 + 267);
  m.showStatusBar = false;
  m.clientHeight = 192;
  m.windowHeight = 192 + 38;
  EXPECT_EQ(ResizedWindowHeight(m, m.windowWidth + 100, 256, 192), 38 + 267);
  // A window without a frame: outer and inner sizes are the same.
  WindowMetrics bare{256, 212, 256, 212, 20, true};
  EXPECT_EQ(ResizedWindowHeight(bare, 128, 256, 192), 20 + 96);
}

TEST(PlayMath, ExpandPixelBitsScalesEachSampleByTheFormat) {
  struct Case {
    int32_t format;
    uint8_t in, out;
  };
  for (const Case& c : {Case{0, 31, 248}, Case{0, 40, 255}, Case{0, 1, 8}, Case{1, 63, 252}, Case{1, 64, 255},
                        Case{2, 127, 254}, Case{2, 128, 255}, Case{3, 200, 200}, Case{9, 200, 200}, Case{-1, 17, 17}}) {
    SCOPED_TRACE(c.format);
    Picture p(3, 2);
    for (auto& b : p.bgr) b = c.in;
    ExpandPixelBits(p, c.format);
    for (uint8_t b : p.bgr) EXPECT_EQ(b, c.out);
  }
}

TEST(PlayMath, PositionTextCountsWholeSecondsShownAndTheRoundedLength) {
  struct Case {
    int shown, total;
    double fps;
    const char* text;
  };
  for (const Case& c :
       {Case{0, 480, 24, "0:00 / 0:20"}, Case{47, 480, 24, "0:01 / 0:20"}, Case{48, 480, 24, "0:02 / 0:20"},
        Case{1439, 1440, 24, "0:59 / 1:00"}, Case{1440, 172800, 24, "1:00 / 120:00"}, Case{3, 12, 0.5, "0:06 / 0:24"},
        Case{12, 36, 23.4375, "0:00 / 0:02"}, Case{5, 10, 0, "0:00 / 0:00"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PositionText(c.shown, c.total, c.fps).toStdString(), c.text);
  }
}

}  // namespace
