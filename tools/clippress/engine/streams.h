// SPDX-License-Identifier: MIT
#pragma once
// The two halves of a conversion, fed by the demuxer through a PacketQueue
// each: the video (decode and pick the frames of the output rate on one
// worker thread; fit into 256x192 and encode MPEG-1 I/P with closed GOPs of a
// fixed length on a second, fed through a FrameQueue) and the audio (decode,
// resample, MP2, on a third). Each half writes its stream straight to its own
// file. Both streams share one time line that starts with
// the picture; once both have read everything, the run decides the DPG's
// length and each half finishes to it (the last picture held, the sound
// padded with silence).
#include <QIODevice>
#include <QString>
#include <QByteArray>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "dpgfile.h"
#include "fitting.h"
#include "boundedqueue.h"
#include "settings.h"
#include "source.h"

// A decoded picture and the output frames it is shown up to (exclusive).
struct ShownFrame {
  AVFrame* frame = nullptr;
  int64_t until = 0;
  explicit operator bool() const { return frame != nullptr; }
};
inline void ReleaseQueued(ShownFrame& shown) { av_frame_free(&shown.frame); }
using FrameQueue = BoundedQueue<ShownFrame>;

struct AVAudioFifo;
struct SwrContext;

// The output frame rate: the settings' rate, else the source's when it is
// at most 24 frames a second, else 24. A slideshow slower than one picture
// a second is shown at one frame a second, each picture repeated.
AVRational OutputFrameRate(AVRational sourceRate, const PressSettings& settings);

// What the run and its two workers share: the stop request, and the bytes
// both streams have written against the room a DPG file has for them.
struct PressShared {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> bytes{0};
  int64_t byteLimit = 0;
  QString outputName;
};

// The text that refuses an output larger than a DPG file can be.
QString TooLargeText(const QString& outputName);

// A half's first failure; what fails after it only follows from it. Set on
// the half's worker threads, read by the run's once they are done.
class PressFailure {
 public:
  bool failed() const { return failed_; }
  const QString& problem() const { return problem_; }

 protected:
  void fail(const QString& text) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    problem_ = text;
    failed_ = true;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_{false};
  QString problem_;
};

class VideoPress : public PressFailure {
 public:
  VideoPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate, int64_t thumbFrame, QIODevice& out,
             PressShared& shared);
  ~VideoPress();

  // Opens the decoder and the encoder; false with problem() set.
  bool open();
  // Worker thread: decodes the queue's packets until it ends and hands each
  // picture that is shown to encodePictures().
  void decode(PacketQueue& queue);
  // Worker thread, beside decode(): fits and encodes the pictures shown
  // until decode() is done.
  void encodePictures();
  // After both: the frames the picture covers by itself (its last frame
  // lasting its own duration), and where it ends in seconds on the time line.
  int64_t pictureFrames() const;
  double endSeconds() const { return pendingEnd_; }
  // After both: encodes up to totalFrames, holding the last picture, and
  // flushes the encoder. False when it failed or a stop was asked for.
  bool finish(int64_t totalFrames);

  // Frames handed to the encoder so far (read by other threads).
  const std::atomic<int64_t>& framesSent() const { return framesSent_; }
  // After finish(): the frames in the stream, its size, its GOPs, the thumbnail.
  int32_t framesWritten() const { return framesWritten_; }
  int64_t bytesWritten() const { return bytesWritten_; }
  const std::vector<DpgGopEntry>& gops() const { return gops_.gops(); }
  const Picture& thumbnail() const { return thumbnail_; }

 private:
  void take(AVFrame* decoded);
  void show(const AVFrame* picture, int64_t until);
  void emitFrame();
  bool encode(AVFrame* frame);
  double outputTime(int64_t n) const;
  double frameTime(const AVFrame* frame) const;
  bool stopped() const { return failed() || shared_.stop; }

  SourceClip& clip_;
  const PressSettings& settings_;
  AVRational outputRate_;
  int64_t thumbFrame_;
  QIODevice& out_;
  PressShared& shared_;
  FrameFitter fitter_;
  CodecContextPtr decoder_, encoder_;
  // A source frame that starts this much after an output frame's time still
  // belongs to it: time stamps rounded to a coarse time base (Matroska's
  // milliseconds) land a little late.
  double lateness_ = 0;
  int rateCode_ = 0;
  // The decoding thread's: the newest decoded frame, not yet passed by the
  // output times, where it ends, and the output frames given to pictures.
  AVFrame* pending_ = nullptr;
  double pendingEnd_ = 0;
  int64_t framesChosen_ = 0;
  FrameQueue shown_;
  // The picture thread's: the picture last fitted, the frames encoded.
  AVFrame* fitted_ = nullptr;
  std::atomic<int64_t> framesSent_{0};
  int32_t framesWritten_ = 0;
  int64_t bytesWritten_ = 0;
  GopScanner gops_;
  Picture thumbnail_;
};

class AudioPress : public PressFailure {
 public:
  AudioPress(SourceClip& clip, const PressSettings& settings, QIODevice& out, PressShared& shared);
  ~AudioPress();

  bool open();
  // Worker thread: decodes, resamples and encodes the source's sound as it
  // comes. Not called for a video without sound.
  void run(PacketQueue& queue);
  // After run(): the samples (at the output rate) from the time line's start
  // to the end of the sound.
  int64_t soundSamples() const { return leadingSilence_ + samplesPlaced_; }
  // After both workers: encodes to totalSamples (the source's sound, then
  // silence), flushes, and writes the MP2 frames that reach totalSamples:
  // sound that runs on a little past the picture is cut there. False when it
  // failed or a stop was asked for.
  bool finish(int64_t totalSamples);

  int64_t bytesWritten() const { return bytesWritten_; }
  int sampleRate() const;

 private:
  void take(AVFrame* decoded);
  void placeOnTimeLine(const AVFrame* first);
  bool prepareResampler(const AVFrame* decoded);
  bool resample(const uint8_t** input, int count);
  void encodeAvailable();
  bool encodeFrame();
  bool drain();
  bool write(const QByteArray& packet);
  bool stopped() const { return failed() || shared_.stop; }

  SourceClip& clip_;
  const PressSettings& settings_;
  QIODevice& out_;
  // The newest encoded MP2 frames, held back until the length is known (an
  // MP2 frame stands alone, so the stream can end after any of them).
  std::deque<QByteArray> held_;
  int64_t packetsWritten_ = 0;
  PressShared& shared_;
  CodecContextPtr decoder_, encoder_;
  SwrContext* resampler_ = nullptr;
  // The decoded format the resampler was made for; a stream that changes its
  // layout or rate mid-way gets a new one.
  AVChannelLayout inputLayout_{};
  int inputFormat_ = -1, inputRate_ = 0;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* encodeFrame_ = nullptr;
  std::vector<int16_t> converted_;
  bool placed_ = false;         // the first decoded sound has been placed on the time line
  int64_t leadingSilence_ = 0;  // silence before sound that starts after the picture
  int64_t silenceOwed_ = 0;     // of it, not yet encoded
  int64_t dropOwed_ = 0;        // samples still to drop of sound that starts before the picture
  int64_t samplesPlaced_ = 0;   // decoded samples put on the time line
  int64_t samplesEncoded_ = 0;
  int64_t bytesWritten_ = 0;
};
