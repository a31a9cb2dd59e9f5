// SPDX-License-Identifier: MIT
#pragma once
// TDSSupport: the video decoder of the player. Opens the MPEG-1 video
// elementary stream of a DPG file, reports its frame size and delivers the
// next frame as a 24-bit picture on request, failing at the end of the
// stream. FFmpeg's MPEG-1 decoder does the work.
#include <cstdint>

#include "common/picture.h"
#include "mediastream.h"

class Messenger;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class TDSSupport {
 public:
  // The largest frame side taken from a stream; a larger one counts as 0.
  static constexpr int kMaxSide = 2048;

  explicit TDSSupport(Messenger& messenger) : messenger_(messenger) {}
  ~TDSSupport();
  TDSSupport(const TDSSupport&) = delete;
  TDSSupport& operator=(const TDSSupport&) = delete;

  // Opens the stream. w and h 0 keep the stream's own size; rate 0 keeps the
  // rate given before. False with error set when FFmpeg cannot open it or no
  // frame size can be found.
  bool OpenVideo(const StreamRange& range, int w, int h, double rate, QString* error);
  // The next frame into target (width x height); false, target untouched,
  // at the end of the stream or when no frame can be decoded.
  bool GetFrame(Picture& target, bool flip);
  // The next frame stretched over the whole target.
  bool GetFrameStretched(Picture& target, bool flip);
  // Goes to the GOP header at offset (from the stream's start): the next
  // frame is the GOP's first. False when the stream cannot go there.
  bool SeekToGop(int64_t offset);
  // Decodes and drops count frames; false when the stream ends first.
  bool SkipFrames(int64_t count);
  void CloseVideo();

  int width() const { return width_; }
  int height() const { return height_; }
  double requestedRate() const { return rate_; }

 private:
  bool ReceiveFrame();
  void ConvertFrame(Picture& target, bool flip);

  Messenger& messenger_;
  MediaStream stream_;
  double rate_ = 0;
  int width_ = 0, height_ = 0;
  int sampleWidth_ = 0, sampleHeight_ = 0;
  bool drained_ = false;  // the decoder has been told the stream ended
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
};
