// SPDX-License-Identifier: MIT
#pragma once
// Short source videos made in code with FFmpeg's own encoders and muxers: a
// test pattern (MPEG-4 Part 2, or VP8 in WebM) with a tone (AAC, or AC-3 in
// parts), in Matroska or another container, with the start offsets, turns
// and format changes that real recordings have.
#include <QString>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace sourcefixtures {

enum class Pattern {
  Ramp,      // a moving diagonal ramp in colour, bright everywhere
  Numbered,  // eight vertical bars, bright where the frame's number (mod 256) has a bit
  Corner,    // mid grey with a bright top-left quarter block, to see turns
  Thirds,    // a bright middle third between dark outer thirds
  Flat,      // one grey (flatLuma) everywhere
  Noise,     // the moving ramp with new fine noise in every frame, which takes many bits
};

// A stretch of sound in its own format (AC-3), one after the other in one
// stream, as TV recordings switch between 5.1 and stereo.
struct AudioPart {
  int channels;
  int rate;
  double seconds;
};

struct SourceSpec {
  int width = 320;
  int height = 180;
  AVRational frameRate{30, 1};
  int frames = 45;
  bool video = true;
  bool audio = true;
  int audioRate = 44100;
  int audioChannels = 2;
  double audioSeconds = -1;            // < 0: as long as the video
  const char* container = "matroska";  // also "mp4", "webm" (VP8, no sound), "mpegts"
  const char* videoEncoder = nullptr;  // an encoder's name ("libx264") instead of the container's usual one
  Pattern pattern = Pattern::Ramp;
  int flatLuma = 128;
  double rotation = 0;    // a display matrix turning the picture clockwise by this many degrees
  bool mirrored = false;  // and mirroring it left to right
  double videoStart = 0;  // seconds of the first picture and the first sound on the container's clock
  double audioStart = 0;
  double beepAt = -1;  // >= 0: the sound is silent but for a quarter-second tone from here (container's clock)
  std::vector<AudioPart> audioParts{};  // not empty: the sound, in AC-3, instead of audioRate/audioChannels
  bool cover = false;                   // a cover picture (a PNG marked as the attached picture), as music files have
};

// The frame number that a Numbered frame shows, read from a 256-pixel-wide
// luma plane of the DPG (the bars fill its width), or -1.
int NumberShown(const std::vector<uint8_t>& luma, int width, int height);

// Writes the video to path. The pattern is bright everywhere (luma 90 and
// above), so black bars around it stand out. Throws std::runtime_error when
// FFmpeg refuses.
void MakeSourceVideo(const QString& path, const SourceSpec& spec);

}  // namespace sourcefixtures
