// SPDX-License-Identifier: MIT
#pragma once
// The small rules of playback: sound buffer sizes, the frame clock, the
// status bar text, the frame's drawn size and the aspect-keeping resize, and
// the widening of the decoded colour samples.
#include <QString>
#include <cstdint>

#include "common/picture.h"

// Milliseconds of sound in one block; the ring holds four blocks.
constexpr int kLatencyMs = 200;
// The ring's first half is silent, so sound and the first frame start this
// many milliseconds after the ring starts.
constexpr int kSilentLeadMs = 400;
// Bytes of one sample frame of 16-bit stereo.
constexpr int kStereoFrameBytes = 4;

// The sound output takes rates that fit 16 bits; below this one the blocks
// would be empty.
constexpr int kLowestSoundRate = 8;
constexpr int kHighestSoundRate = 65535;
bool SoundRateIsPlayable(int32_t soundRate);

// Bytes of kLatencyMs of 16-bit stereo at rate, rounded down to an even count.
int32_t BlockLength(int32_t rate);
// The streaming ring: four blocks, two per half.
int32_t RingLength(int32_t rate);
// Sample frames per audio read: one read fills one half of the ring.
int32_t SamplesPerRead(int32_t rate);

// Rounding to the nearest integer, halves to the even neighbour.
int64_t RoundHalfEven(double value);

// The tick (milliseconds) at which frame number `frame` is due.
int64_t FrameDueTick(int64_t frame, double framePerSec, int64_t startTick);

// " 48/480frames 2/20sec."
QString PlaybackStatusText(int current, int total, double framePerSec);

// Height of the frame drawn across the client width, keeping the video's
// aspect ratio.
int FrameDrawHeight(int clientWidth, int videoWidth, int videoHeight);

// The window height that goes with a width the user drags to during
// playback: the window's parts around the picture (frame, and the status bar
// when shown) plus the picture's height at the new client width.
struct WindowMetrics {
  int windowWidth = 0, windowHeight = 0;  // outer size
  int clientWidth = 0, clientHeight = 0;  // inner size, status bar included
  int statusBarHeight = 0;
  bool showStatusBar = true;
};
int ResizedWindowHeight(const WindowMetrics& m, int newWindowWidth, int videoWidth, int videoHeight);

// Scales every colour sample up from the significant bits that the pixel
// format gives it (5, 6, 7 or 8) to 8 bits, capped at 255.
void ExpandPixelBits(Picture& picture, int32_t pixelFormat);

// The position bar's time: "m:ss / m:ss", the frame shown (whole seconds
// passed) and the length (rounded), minutes counting on past 59.
QString PositionText(int shownFrame, int totalFrames, double framePerSec);
