// SPDX-License-Identifier: MIT
#pragma once
// The audio decoder of the player: MP2 or Ogg (Vorbis) audio of a DPG file
// decoded by FFmpeg into 16-bit PCM, delivered in reads of a fixed number of
// sample frames as 16-bit stereo (mono is spread to both channels). The
// audio is never resampled: it plays at the rate the DPG header gives.
#include <cstdint>
#include <vector>

#include "mediastream.h"

class Mp2Index;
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

  // Positions the stream at sample `sample`, counted from its first decoded
  // sample: the next read starts there, as it would have reading from the
  // start. MP2 goes through the frame index (mp2) to the frame before the
  // sample's frame, whose samples fill the decoder's synthesis filter and are
  // dropped with the rest before the sample; Ogg asks the demuxer and drops
  // by the time of the first frame decoded. Without an index, or when the
  // demuxer lands past the sample, the stream is read again from its start.
  // A sample past the end leaves the stream ended. False when the stream is
  // closed.
  bool SeekToSample(int64_t sample, const Mp2Index* mp2);

  int channels() const { return channels_; }  // 1 or 2, as the stream decodes
  bool isOpen() const { return stream_.isOpen(); }

 private:
  bool DecodeMore();
  void AppendFrame();
  bool SeekMp2(int64_t sample, const Mp2Index& mp2);
  bool SeekOgg(int64_t sample);
  bool ReadFromStartTo(int64_t sample);
  void ForgetDecoded();

  MediaStream stream_;
  StreamRange range_;
  AudioKind kind_ = AudioKind::Mp2;
  int samplesPerRead_ = 0;
  // Decoded sample frames still to drop before the next read.
  int64_t skipFrames_ = 0;
  // Ogg after a seek: the first frame decoded tells where the stream is.
  bool awaitingPosition_ = false, positionFailed_ = false;
  int64_t positionTarget_ = 0;
  int channels_ = 0;
  bool drained_ = false, ended_ = false;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* converter_ = nullptr;
  // Decoded 16-bit samples in the stream's channel count, not yet read.
  std::vector<int16_t> pending_;
  size_t pendingFrames_ = 0;
};
