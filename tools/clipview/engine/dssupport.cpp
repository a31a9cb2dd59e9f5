// SPDX-License-Identifier: MIT
#include "dssupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "common/messages.h"
#include "common/pictures.h"

namespace {
// Decodes one video stream frame by frame through FFmpeg and hands each frame over as a BGR24
// picture. OpenVideo must succeed first; ReceiveFrame then feeds packets to the decoder until a
// frame comes out, which GetFrame converts and SkipFrames drops. OpenVideo and SeekToGop clear
// drained_, the mark that the decoder has been told of the stream's end. A side outside 0 to
// kMaxSide becomes 0 here, which OpenVideo refuses.
int LimitSide(int side) { return side >= 0 && side <= TDSSupport::kMaxSide ? side : 0; }
}  // namespace

TDSSupport::~TDSSupport() { CloseVideo(); }

bool TDSSupport::OpenVideo(const StreamRange& range, int w, int h, double rate, QString* error) {
  CloseVideo();
  if (rate != 0) rate_ = rate;
  if (!stream_.open(range, "mpegvideo", AVMEDIA_TYPE_VIDEO, error)) return false;
  width_ = LimitSide(stream_.codec()->width);
  height_ = LimitSide(stream_.codec()->height);
  if (width_ == 0 || height_ == 0) {
    if (error) *error = QStringLiteral("the video stream has no usable frame size");
    CloseVideo();
    return false;
  }
  // The requested size counts only when both sides are given: w 320 with h 0 still samples at the
  // stream's own size.
  sampleWidth_ = w != 0 && h != 0 ? w : width_;
  sampleHeight_ = w != 0 && h != 0 ? h : height_;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  drained_ = false;
  return true;
}

bool TDSSupport::ReceiveFrame() {
  AVCodecContext* codec = stream_.codec();
  for (;;) {
    const int rc = avcodec_receive_frame(codec, frame_);
    if (rc == 0) return true;
    // EAGAIN means the decoder wants more input. Any other code ends the read, including the
    // end-of-file code that follows once a drained decoder is empty.
    if (rc != AVERROR(EAGAIN) || drained_) return false;
    // Feed the next packet of the video stream; packets the decoder refuses
    // (damaged data) are passed over.
    if (av_read_frame(stream_.format(), packet_) < 0) {
      // The null packet starts draining, so pictures held back for reordering still come out on
      // the next rounds.
      avcodec_send_packet(codec, nullptr);
      drained_ = true;
      continue;
    }
    if (packet_->stream_index == stream_.streamIndex()) avcodec_send_packet(codec, packet_);
    av_packet_unref(packet_);
  }
}

void TDSSupport::ConvertFrame(Picture& target, bool flip) {
  // The cached call may free the old context and return another, so its result must replace
  // scaler_.
  scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, AVPixelFormat(frame_->format), target.width,
                                 target.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return;
  uint8_t* planes[4] = {target.bgr.data(), nullptr, nullptr, nullptr};
  int strides[4] = {target.stride(), 0, 0, 0};
  if (flip) {
    // Bottom row first: start at the last row and step backwards.
    planes[0] = target.row(target.height - 1);
    // With 192 rows, writing starts at row 191 and the negative stride leads back to row 0.
    strides[0] = -target.stride();
  }
  sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
}

bool TDSSupport::GetFrame(Picture& target, bool flip) {
  if (rate_ == 0) {
    messenger_.error(QStringLiteral("FatalError:RequestFPS=0;"));
    return false;
  }
  // ReceiveFrame comes last, so a closed stream or a null target uses up no frame.
  if (!stream_.isOpen() || target.isNull() || !ReceiveFrame()) return false;
  if (frame_->width <= 0 || frame_->height <= 0) return false;
  if (target.width == sampleWidth_ && target.height == sampleHeight_) {
    ConvertFrame(target, flip);
  } else {
    Picture sample(sampleWidth_, sampleHeight_);
    ConvertFrame(sample, flip);
    const Picture scaled = StretchPicture(sample, target.width, target.height);
    std::memcpy(target.bgr.data(), scaled.bgr.data(), target.bgr.size());
  }
  av_frame_unref(frame_);
  return true;
}

bool TDSSupport::GetFrameStretched(Picture& target, bool flip) {
  if (target.width == width_ && target.height == height_) return GetFrame(target, flip);
  // The frame starts blank, so after a failed read the target still receives the blank picture
  // while the result is false.
  Picture frame = MakeBlankBitmap(width_, height_);
  const bool got = GetFrame(frame, flip);
  const Picture stretched = StretchPicture(frame, target.width, target.height);
  if (!stretched.isNull()) target = stretched;
  return got;
}

bool TDSSupport::SeekToGop(int64_t offset) {
  if (!stream_.isOpen()) return false;
  if (av_seek_frame(stream_.format(), -1, offset, AVSEEK_FLAG_BYTE) < 0) return false;
  // The decoder forgets the pictures it holds; the sequence header it has
  // read stays, so the GOP decodes as it does in order.
  avcodec_flush_buffers(stream_.codec());
  // Without this, the first EAGAIN after a seek from the stream's end would pass for the end
  // again.
  drained_ = false;
  return true;
}

bool TDSSupport::SkipFrames(int64_t count) {
  if (!stream_.isOpen()) return false;
  for (int64_t i = 0; i < count; ++i) {
    if (!ReceiveFrame()) return false;
    av_frame_unref(frame_);
  }
  return true;
}

void TDSSupport::CloseVideo() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  stream_.close();
}
