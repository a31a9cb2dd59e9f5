// SPDX-License-Identifier: MIT
#include "playmath.h"

#include <algorithm>
#include <cmath>

// Gathers the arithmetic of playback: sound block sizes, frame due times, picture and window
// heights, sample scaling and status texts. The functions keep no state between calls. RingLength
// and SamplesPerRead derive from BlockLength, so the ring and the decoder's reads stay in
// proportion.
bool SoundRateIsPlayable(int32_t soundRate) { return soundRate >= kLowestSoundRate && soundRate <= kHighestSoundRate; }

// Clearing the lowest bit keeps the length even: with 4-byte stereo frames and 200 ms, a rate of
// 32769 gives 26215, which becomes 26214.
int32_t BlockLength(int32_t rate) { return (rate * kStereoFrameBytes * kLatencyMs / 1000) & ~int32_t(1); }

int32_t RingLength(int32_t rate) { return 4 * BlockLength(rate); }

int32_t SamplesPerRead(int32_t rate) { return BlockLength(rate) / 2; }

int64_t RoundHalfEven(double value) {
  // nearbyint follows the current rounding mode; the default one rounds
  // halves to even, and nothing in this program changes it.
  return int64_t(std::nearbyint(value));
}

// Counting from frame 0 keeps rounding from adding up: at 24 frames per second, frames 1, 2 and 3
// fall 42, 83 and 125 ms after startTick.
int64_t FrameDueTick(int64_t frame, double framePerSec, int64_t startTick) {
  return RoundHalfEven(double(frame) / framePerSec * 1000 + double(startTick));
}

QString PlaybackStatusText(int current, int total, double framePerSec) {
  return QString::asprintf(" %d/%dframes %d/%dsec.", current, total, int(RoundHalfEven(current / framePerSec)),
                           int(RoundHalfEven(total / framePerSec)));
}

// A 256x192 video in a client area 512 wide is drawn 384 high.
int FrameDrawHeight(int clientWidth, int videoWidth, int videoHeight) {
  return int(RoundHalfEven(clientWidth / (double(videoWidth) / double(videoHeight))));
}

int ResizedWindowHeight(const WindowMetrics& m, int newWindowWidth, int videoWidth, int videoHeight) {
  const int around = m.windowHeight - m.clientHeight + (m.showStatusBar ? m.statusBarHeight : 0);
  const int newClientWidth = newWindowWidth - (m.windowWidth - m.clientWidth);
  return around + FrameDrawHeight(newClientWidth, videoWidth, videoHeight);
}

void ExpandPixelBits(Picture& picture, int32_t pixelFormat) {
  int shift = 0;
  switch (pixelFormat) {
    case 0:
      shift = 3;
      break;
    case 1:
      shift = 2;
      break;
    case 2:
      shift = 1;
      break;
    default:
      shift = 0;
      break;
  }
  if (shift == 0) return;
  // The shift is done in int, so the cap works before narrowing: with shift 3, 31 becomes 248 and
  // 40 becomes 255 instead of wrapping.
  for (uint8_t& sample : picture.bgr) sample = uint8_t(std::min(255, sample << shift));
}

namespace {
QString MinutesSeconds(int64_t seconds) {
  return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
}
}  // namespace

QString PositionText(int shownFrame, int totalFrames, double framePerSec) {
  // Written this way, the test catches NaN as well as zero and negative rates.
  if (!(framePerSec > 0)) return MinutesSeconds(0) + QStringLiteral(" / ") + MinutesSeconds(0);
  // Passed time is cut down while the total is rounded: 47 frames at 24 per second read as 0:01
  // passed but 0:02 in total.
  const int64_t passed = int64_t(std::floor(std::max(0, shownFrame) / framePerSec));
  return MinutesSeconds(passed) + QStringLiteral(" / ") + MinutesSeconds(RoundHalfEven(totalFrames / framePerSec));
}
