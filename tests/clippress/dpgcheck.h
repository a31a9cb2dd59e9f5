// SPDX-License-Identifier: MIT
#pragma once
// Reads a written DPG back as the console would: the streams cut out at the
// header's offsets and decoded with libavcodec, the GOP headers and picture
// headers found by their start codes, independently of the writer.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace dpgcheck {

struct DecodedVideo {
  int frames = 0;
  int width = 0, height = 0;
  bool failed = false;
  std::vector<uint8_t> firstLuma;           // the first frame's Y plane, width x height
  std::vector<std::vector<uint8_t>> lumas;  // every frame's Y plane, in order
};
DecodedVideo DecodeMpeg1(const QByteArray& stream);

struct DecodedAudio {
  int64_t samples = 0;  // per channel
  int sampleRate = 0;
  int channels = 0;
  int peak = 0;  // the largest sample's magnitude (16-bit scale)
  bool failed = false;
  std::vector<int16_t> first;  // the first channel's samples
};
DecodedAudio DecodeMp2(const QByteArray& stream);

// Byte offsets of every 00 00 01 xx start code with the given code.
std::vector<int64_t> StartCodes(const QByteArray& stream, uint8_t code);
// The picture coding types (1 I, 2 P, 3 B) of every picture header, in order.
std::vector<int> PictureTypes(const QByteArray& stream);

inline uint32_t Word(const QByteArray& bytes, qsizetype at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[at + i]);
  return v;
}

}  // namespace dpgcheck
