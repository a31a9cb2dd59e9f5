// SPDX-License-Identifier: MIT
#pragma once
// Short source videos made in code with FFmpeg's own encoders and muxers: a
// moving test pattern (MPEG-4 Part 2) with a tone (AAC), in Matroska.
#include <QString>

extern "C" {
#include <libavutil/rational.h>
}

namespace sourcefixtures {

struct SourceSpec {
  int width = 320;
  int height = 180;
  AVRational frameRate{30, 1};
  int frames = 45;
  bool video = true;
  bool audio = true;
  int audioRate = 44100;
  int audioChannels = 2;
  double audioSeconds = -1;  // < 0: as long as the video
};

// Writes the video to path. The pattern is bright everywhere (luma 90 and
// above), so black bars around it stand out. Throws std::runtime_error when
// FFmpeg refuses.
void MakeSourceVideo(const QString& path, const SourceSpec& spec);

}  // namespace sourcefixtures
