// SPDX-License-Identifier: MIT
#pragma once
// The audio decoder of the player: MP2 or Ogg (Vorbis) audio of a DPG file
// decoded by FFmpeg into 16-bit PCM, delivered in reads of a fixed number of
// sample frames as 16-bit stereo (mono is spread to both channels). The
// audio is never resampled: it plays at the rate the DPG header gives.
#include <cstdint>
#include <vector>

#include "mediastream.h"

struct AVFrame;
struct AVPacket;
struct SwrContext;

enum class AudioKind { Mp2, Ogg };

class AudioDecoder {
 public:
  AudioDecoder() = default;
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // False with error set when FFmpeg cannot open or decode the stream.
  bool AudioOpen(const StreamRange& range, AudioKind kind, int samplesPerRead, QString* error);
  // samplesPerRead stereo frames (samplesPerRead x 2 samples) into target.
  // The last read of the stream pads with silence; false once nothing is
  // left.
  bool AudioRead(int16_t* target);
  void AudioClose();

  int channels() const { return channels_; }  // 1 or 2, as the stream decodes
  bool isOpen() const { return stream_.isOpen(); }

 private:
  bool DecodeMore();
  void AppendFrame();

  MediaStream stream_;
  int samplesPerRead_ = 0;
  int channels_ = 0;
  bool drained_ = false, ended_ = false;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* converter_ = nullptr;
  // Decoded 16-bit samples in the stream's channel count, not yet read.
  std::vector<int16_t> pending_;
  size_t pendingFrames_ = 0;
};
