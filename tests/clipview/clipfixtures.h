// SPDX-License-Identifier: MIT
#pragma once
// Small DPG files made in code: an MPEG-1 video elementary stream of solid
// colour frames, MP2 or Ogg Vorbis audio of a sine tone, both encoded with
// FFmpeg's own encoders, behind a header laid out byte by byte.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace clipfixtures {

struct Rgb {
  uint8_t r, g, b;
};

// The colour of frame i: cycles through a few well-separated colours.
Rgb FrameColour(int i);

// How the video is cut into GOPs: its length, B-pictures between the
// reference pictures, and whether every GOP is closed (the encoder's default
// leaves all but the first open, their leading B-pictures leaning on the GOP
// before).
struct GopShape {
  int length = 12;
  int bFrames = 2;
  bool closed = false;
};

// A video stream with its GOPs as the encoder handed them out: each packet is
// one picture in coding order, and a GOP's first frame is the number of
// pictures before the packet that holds its GOP header.
struct EncodedVideo {
  QByteArray bytes;
  struct Gop {
    int32_t frame, offset;
  };
  std::vector<Gop> gops;
};

// frames frames of w x h at fps (an MPEG-1 rate: 24, 25, 30...), each of
// solid FrameColour(i) with a white square of a quarter of the height moving
// along the bottom edge.
QByteArray EncodeMpeg1Video(int w, int h, int frames, int fps);
EncodedVideo EncodeMpeg1Gops(int w, int h, int frames, int fps, const GopShape& shape);
// ms of a tone at toneHz, amplitude 0.5, as MP2 frames (rates of MPEG-1/2
// Layer II: 16000 to 48000) at kbps kbit/s (0: 64 a channel).
QByteArray EncodeMp2(int rate, int channels, int ms, int toneHz = 1000, int kbps = 0);
// The same as an Ogg Vorbis file.
QByteArray EncodeOggVorbis(int rate, int channels, int ms, int toneHz = 1000);

struct DpgSpec {
  int version = 4;  // 0 to 4
  int32_t totalFrame = 0;
  int32_t framePerSecRaw = 24 * 256;
  int32_t soundRate = 32000;
  int32_t soundChannels = 0;
  int32_t pixelFormat = 3;
  bool thumbnail = false;
  // DPG2 and later: the GOP list's bytes, placed behind the video stream.
  QByteArray gopList;
};
// Header, audio stream, video stream, in that order; the header's offsets
// point at the streams.
QByteArray MakeDpg(const DpgSpec& spec, const QByteArray& audio, const QByteArray& video);

// A playable file: frames frames of w x h at 24 fps with MP2 (kind 0) or
// Ogg (kind 3) audio as long as the video.
QByteArray MakeClip(int w, int h, int frames, int soundKind = 0, int rate = 32000, int channels = 2);

// The GOP list as the file stores it: per GOP its first frame and the offset
// of its GOP header in the video stream, two little-endian 32-bit integers.
QByteArray GopListBytes(const std::vector<EncodedVideo::Gop>& gops);

// A clip of any frame rate: the video is encoded at 24 frames a second (an
// MPEG-1 rate) while the header gives framePerSecRaw; the sound lasts as
// long as the frames do at that rate.
struct ClipSpec {
  int w = 64, h = 48, frames = 24;
  int32_t framePerSecRaw = 24 * 256;
  int soundKind = 0;  // 0 MP2, 3 Ogg
  int rate = 32000, channels = 2;
  int version = 4;
  bool gopList = true;
  GopShape gops;
};
struct Clip {
  QByteArray bytes;
  EncodedVideo video;
  QByteArray audio;
};
Clip MakeSeekClip(const ClipSpec& spec);

void WriteFile(const QString& path, const QByteArray& data);

}  // namespace clipfixtures
