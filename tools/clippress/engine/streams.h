// SPDX-License-Identifier: MIT
#pragma once
// The two halves of a conversion, each run by a worker thread of its own fed
// by the demuxer through a PacketQueue: the video (decode, pick the frames of
// the output rate, fit into 256x192, MPEG-1 I/P with closed GOPs of a fixed
// length) and the audio (decode, resample, MP2, cut or padded to the video's
// length). Each writes its stream straight to its own file.
#include <QIODevice>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "dpgfile.h"
#include "fitting.h"
#include "packetqueue.h"
#include "settings.h"
#include "source.h"

struct AVAudioFifo;
struct SwrContext;

// The output frame rate: the settings' rate, else the source's when it is
// at most 24 frames a second, else 24.
AVRational OutputFrameRate(AVRational sourceRate, const PressSettings& settings);

// A worker's first failure; what fails after it only follows from it. Set on
// the worker's thread, read by the run's.
class PressFailure {
 public:
  bool failed() const { return failed_; }
  const QString& problem() const { return problem_; }

 protected:
  void fail(const QString& text) {
    if (failed_) return;
    problem_ = text;
    failed_ = true;
  }

 private:
  std::atomic<bool> failed_{false};
  QString problem_;
};

class VideoPress : public PressFailure {
 public:
  VideoPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate, int64_t thumbFrame,
             QIODevice& out);
  ~VideoPress();

  // Opens the decoder and the encoder; false with problem() set.
  bool open();
  // Worker thread: takes the queue's packets until it ends, then flushes.
  void run(PacketQueue& queue);

  // Frames handed to the encoder so far (read by other threads).
  const std::atomic<int64_t>& framesSent() const { return framesSent_; }
  // After run(): the frames in the stream, its size, its GOPs, the thumbnail
  // and where the source's picture ended (seconds from its start).
  int32_t framesWritten() const { return framesWritten_; }
  int64_t bytesWritten() const { return bytesWritten_; }
  const std::vector<DpgGopEntry>& gops() const { return gops_.gops(); }
  const Picture& thumbnail() const { return thumbnail_; }
  double endSeconds() const { return endSeconds_; }

 private:
  void take(AVFrame* decoded);
  void emitFrame();
  bool encode(AVFrame* frame);
  double outputTime(int64_t n) const;
  double frameTime(const AVFrame* frame) const;

  SourceClip& clip_;
  const PressSettings& settings_;
  AVRational outputRate_;
  int64_t thumbFrame_;
  QIODevice& out_;
  FrameFitter fitter_;
  CodecContextPtr decoder_, encoder_;
  AVFrame* pending_ = nullptr;        // the newest decoded frame, not yet passed by the output times
  AVFrame* pendingFitted_ = nullptr;  // pending_ fitted, made when first needed
  double pendingEnd_ = 0;
  std::atomic<int64_t> framesSent_{0};
  int32_t framesWritten_ = 0;
  int64_t bytesWritten_ = 0;
  GopScanner gops_;
  Picture thumbnail_;
  double endSeconds_ = 0;
};

class AudioPress : public PressFailure {
 public:
  // videoFrames: the video's frames so far; the audio is never encoded past
  // their length, so it can still be cut to the final length.
  AudioPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate,
             const std::atomic<int64_t>& videoFrames, QIODevice& out);
  ~AudioPress();

  bool open();
  // Worker thread: decodes and encodes the source's audio as the video's
  // length allows. Not called for a video without sound.
  void run(PacketQueue& queue);
  // After both workers: encodes to totalSamples (the source's sound, then
  // silence) and flushes. False with problem() set when it fails.
  bool finish(int64_t totalSamples);

  int64_t bytesWritten() const { return bytesWritten_; }
  int sampleRate() const;

 private:
  void take(AVFrame* decoded);
  void encodeWithin(int64_t limit);
  bool encodeFrame(int available);
  bool drain();

  SourceClip& clip_;
  const PressSettings& settings_;
  AVRational outputRate_;
  const std::atomic<int64_t>& videoFrames_;
  QIODevice& out_;
  CodecContextPtr decoder_, encoder_;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* encodeFrame_ = nullptr;
  int64_t samplesEncoded_ = 0;
  bool started_ = false;  // the first decoded sound has been placed on the video's time line
  int64_t bytesWritten_ = 0;
};
