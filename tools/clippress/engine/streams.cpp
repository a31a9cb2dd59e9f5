// SPDX-License-Identifier: MIT
#include "streams.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "common/mltext.h"

namespace {
// Two frame times are the same when closer than this (seconds): time stamps
// are rounded to their time base.
constexpr double kTimeSlack = 1e-6;
// Scene cuts start no extra GOP: every GOP has the same length.
constexpr int kNoSceneCutGops = 1000000000;
constexpr int kVideoDecoderThreads = 2;

QString DamagedText(const QString& path, int code) {
  return GetMLStr(QStringLiteral(
                      "%1 is damaged: its %2 cannot be decoded (%3).|%1 は壊れています。%2を復号できません（%3）。"))
      .arg(QFileInfo(path).fileName(), QStringLiteral("%2"), AvErrorText(code));
}

QString WriteFailedText(QIODevice& out) {
  return GetMLStr(QStringLiteral("The output cannot be written (%1).|出力を書き込めません（%1）。"))
      .arg(out.errorString());
}

// Seconds from the video stream's start: the time line both streams share.
double StartSeconds(const SourceClip& clip) {
  const AVStream* video = clip.videoStream();
  return video->start_time != AV_NOPTS_VALUE ? double(video->start_time) * av_q2d(video->time_base) : 0.0;
}

double FrameSeconds(const AVFrame* frame, AVRational timeBase, double fallback) {
  const int64_t ts = frame->best_effort_timestamp;
  return ts != AV_NOPTS_VALUE ? double(ts) * av_q2d(timeBase) : fallback;
}
}  // namespace

AVRational OutputFrameRate(AVRational sourceRate, const PressSettings& settings) {
  if (settings.FramesPerSecond > 0) return {settings.FramesPerSecond, 1};
  if (av_cmp_q(sourceRate, AVRational{kMaxFramesPerSecond, 1}) <= 0) return sourceRate;
  return {kMaxFramesPerSecond, 1};
}

// ---------------------------------------------------------------- video

VideoPress::VideoPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate, int64_t thumbFrame,
                       QIODevice& out)
    : clip_(clip),
      settings_(settings),
      outputRate_(outputRate),
      thumbFrame_(thumbFrame),
      out_(out),
      fitter_(FitMode(settings.Fit)) {}

VideoPress::~VideoPress() {
  av_frame_free(&pending_);
  av_frame_free(&pendingFitted_);
}

bool VideoPress::open() {
  // Decoding a large picture is most of the work; the encoder of 256x192
  // frames and the sound take little beside it.
  decoder_ = clip_.openDecoder(clip_.videoIndex(), kVideoDecoderThreads);
  if (!decoder_) {
    fail(clip_.problem());
    return false;
  }
  const AVCodec* mpeg1 = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  encoder_.reset(mpeg1 ? avcodec_alloc_context3(mpeg1) : nullptr);
  if (!encoder_) {
    fail(GetMLStr(
        QStringLiteral("FFmpeg has no MPEG-1 video encoder.|FFmpeg に MPEG-1 映像のエンコーダがありません。")));
    return false;
  }
  AVCodecContext* e = encoder_.get();
  e->width = kDpgWidth;
  e->height = kDpgHeight;
  e->pix_fmt = AV_PIX_FMT_YUV420P;
  e->time_base = av_inv_q(outputRate_);  // a packet's time stamp is its frame number
  e->framerate = outputRate_;
  e->gop_size = settings_.GopLength;
  e->max_b_frames = 0;
  e->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  e->thread_count = 1;
  e->bit_rate = int64_t(settings_.VideoKbps) * 1000;
  e->rc_max_rate = int64_t(kMaxVideoKbps) * 1000;
  e->rc_buffer_size = int(e->rc_max_rate);
  if (settings_.Quality > 0) {
    e->flags |= AV_CODEC_FLAG_QSCALE;
    e->global_quality = FF_QP2LAMBDA * settings_.Quality;
  }
  // Rates below 23.976 have only unofficial MPEG-1 rate codes; the console
  // paces by the header's rate anyway.
  e->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  av_opt_set_int(e, "sc_threshold", kNoSceneCutGops, AV_OPT_SEARCH_CHILDREN);
  if (int rc = avcodec_open2(e, mpeg1, nullptr); rc < 0) {
    fail(GetMLStr(
             QStringLiteral(
                 "The MPEG-1 encoder refuses these settings (%1).|MPEG-1 エンコーダがこの設定を受け付けません（%1）。"))
             .arg(AvErrorText(rc)));
    return false;
  }
  return true;
}

double VideoPress::outputTime(int64_t n) const { return double(n) * outputRate_.den / outputRate_.num; }

double VideoPress::frameTime(const AVFrame* frame) const {
  return FrameSeconds(frame, clip_.videoStream()->time_base, pendingEnd_ + StartSeconds(clip_)) - StartSeconds(clip_);
}

// Output frame n shows the newest source frame that starts at or before n's
// time; the first source frame also covers any time before it. So a faster
// source drops frames, a slower one repeats them.
void VideoPress::take(AVFrame* decoded) {
  const double start = frameTime(decoded);
  if (pending_)
    while (!failed() && outputTime(framesSent_) < start - kTimeSlack) emitFrame();
  av_frame_free(&pending_);
  av_frame_free(&pendingFitted_);
  pending_ = decoded;
  const double duration = decoded->pkt_duration > 0
                              ? double(decoded->pkt_duration) * av_q2d(clip_.videoStream()->time_base)
                              : av_q2d(av_inv_q(clip_.frameRate()));
  pendingEnd_ = start + duration;
}

void VideoPress::emitFrame() {
  if (!pendingFitted_) pendingFitted_ = fitter_.fit(pending_);
  if (!pendingFitted_) {
    fail(GetMLStr(QStringLiteral("%1: a frame cannot be scaled to 256x192.|%1: フレームを 256x192 に縮小できません。"))
             .arg(QFileInfo(QString::fromUtf8(clip_.format()->url)).fileName()));
    return;
  }
  const int64_t n = framesSent_;
  if (n == thumbFrame_) thumbnail_ = FrameToPicture(pendingFitted_);
  AVFrame* frame = av_frame_clone(pendingFitted_);
  frame->pts = n;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  const bool sent = encode(frame);
  av_frame_free(&frame);
  if (sent) framesSent_ = n + 1;
}

bool VideoPress::encode(AVFrame* frame) {
  if (int rc = avcodec_send_frame(encoder_.get(), frame); rc < 0) {
    fail(GetMLStr(QStringLiteral("The MPEG-1 encoder failed (%1).|MPEG-1 エンコーダが失敗しました（%1）。"))
             .arg(AvErrorText(rc)));
    return false;
  }
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(encoder_.get(), packet) == 0) {
    gops_.addPacket(packet->data, size_t(packet->size), int32_t(packet->pts), bytesWritten_);
    if (out_.write(reinterpret_cast<const char*>(packet->data), packet->size) != packet->size)
      fail(WriteFailedText(out_));
    bytesWritten_ += packet->size;
    ++framesWritten_;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return !failed();
}

void VideoPress::run(PacketQueue& queue) {
  AVFrame* decoded = av_frame_alloc();
  const QString path = QString::fromUtf8(clip_.format()->url);
  bool more = true;
  while (more && !failed()) {
    AVPacket* packet = queue.pop();
    more = packet != nullptr;
    int rc = avcodec_send_packet(decoder_.get(), packet);  // nullptr: drain the decoder at the end
    av_packet_free(&packet);
    if (rc < 0 && rc != AVERROR_EOF) fail(DamagedText(path, rc).arg(GetMLStr(QStringLiteral("picture|映像"))));
    while (!failed() && (rc = avcodec_receive_frame(decoder_.get(), decoded)) == 0) {
      take(decoded);
      decoded = av_frame_alloc();
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
      fail(DamagedText(path, rc).arg(GetMLStr(QStringLiteral("picture|映像"))));
  }
  av_frame_free(&decoded);
  if (failed()) queue.stop();  // the demuxer must not wait for a worker that has given up
  if (queue.stopped() || failed()) return;
  // The last source frame lasts its own duration.
  if (pending_)
    while (!failed() && outputTime(framesSent_) < pendingEnd_ - kTimeSlack) emitFrame();
  endSeconds_ = pendingEnd_;
  if (pendingFitted_ && thumbnail_.isNull()) thumbnail_ = FrameToPicture(pendingFitted_);
  if (!failed()) encode(nullptr);
}

// ---------------------------------------------------------------- audio

AudioPress::AudioPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate,
                       const std::atomic<int64_t>& videoFrames, QIODevice& out)
    : clip_(clip), settings_(settings), outputRate_(outputRate), videoFrames_(videoFrames), out_(out) {}

AudioPress::~AudioPress() {
  swr_free(&resampler_);
  if (fifo_) av_audio_fifo_free(fifo_);
  av_frame_free(&encodeFrame_);
}

int AudioPress::sampleRate() const { return settings_.AudioRate; }

bool AudioPress::open() {
  if (clip_.audioStream()) {
    decoder_ = clip_.openDecoder(clip_.audioIndex(), 1);
    if (!decoder_) {
      fail(clip_.problem());
      return false;
    }
  }
  const AVCodec* mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2);
  encoder_.reset(mp2 ? avcodec_alloc_context3(mp2) : nullptr);
  if (!encoder_) {
    fail(GetMLStr(QStringLiteral("FFmpeg has no MP2 encoder.|FFmpeg に MP2 エンコーダがありません。")));
    return false;
  }
  AVCodecContext* e = encoder_.get();
  e->sample_rate = settings_.AudioRate;
  e->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&e->ch_layout, settings_.Mono ? 1 : 2);
  e->bit_rate = int64_t(settings_.AudioKbps) * 1000;
  e->time_base = {1, settings_.AudioRate};
  if (int rc = avcodec_open2(e, mp2, nullptr); rc < 0) {
    fail(GetMLStr(QStringLiteral(
                      "The MP2 encoder refuses these settings (%1).|MP2 エンコーダがこの設定を受け付けません（%1）。"))
             .arg(AvErrorText(rc)));
    return false;
  }
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, e->ch_layout.nb_channels, e->frame_size);
  encodeFrame_ = av_frame_alloc();
  encodeFrame_->nb_samples = e->frame_size;
  encodeFrame_->format = e->sample_fmt;
  encodeFrame_->sample_rate = e->sample_rate;
  av_channel_layout_copy(&encodeFrame_->ch_layout, &e->ch_layout);
  if (!fifo_ || av_frame_get_buffer(encodeFrame_, 0) < 0) {
    fail(GetMLStr(QStringLiteral("Out of memory.|メモリが足りません。")));
    return false;
  }
  return true;
}

void AudioPress::run(PacketQueue& queue) {
  AVFrame* decoded = av_frame_alloc();
  const QString path = QString::fromUtf8(clip_.format()->url);
  bool more = true;
  while (more && !failed()) {
    AVPacket* packet = queue.pop();
    more = packet != nullptr;
    int rc = avcodec_send_packet(decoder_.get(), packet);
    av_packet_free(&packet);
    if (rc < 0 && rc != AVERROR_EOF) fail(DamagedText(path, rc).arg(GetMLStr(QStringLiteral("sound|音声"))));
    while (!failed() && (rc = avcodec_receive_frame(decoder_.get(), decoded)) == 0) {
      take(decoded);
      av_frame_unref(decoded);
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
      fail(DamagedText(path, rc).arg(GetMLStr(QStringLiteral("sound|音声"))));
    const int64_t allowed =
        av_rescale(videoFrames_.load(), int64_t(settings_.AudioRate) * outputRate_.den, outputRate_.num);
    encodeWithin(allowed);
  }
  av_frame_free(&decoded);
  if (failed()) queue.stop();  // the demuxer must not wait for a worker that has given up
}

// Resamples a decoded frame into the FIFO. The first one is placed on the
// video's time line: sound that starts later is preceded by silence, sound
// that starts earlier loses its head.
void AudioPress::take(AVFrame* decoded) {
  const int channels = encoder_->ch_layout.nb_channels;
  if (!resampler_) {
    // A stream that gives only its channel count gets the usual layout for it.
    AVChannelLayout layout{};
    if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&layout, decoded->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&layout, &decoded->ch_layout);
    const int rc = swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, AV_SAMPLE_FMT_S16, settings_.AudioRate,
                                       &layout, AVSampleFormat(decoded->format), decoded->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (rc < 0 || swr_init(resampler_) < 0) {
      fail(GetMLStr(QStringLiteral("The sound cannot be resampled.|音声のサンプルレートを変換できません。")));
      return;
    }
  }
  int64_t skip = 0;
  if (!started_) {
    started_ = true;
    const double start =
        FrameSeconds(decoded, clip_.audioStream()->time_base, StartSeconds(clip_)) - StartSeconds(clip_);
    const int64_t offset = std::llround(start * settings_.AudioRate);
    if (offset > 0) {
      std::vector<int16_t> silence(size_t(offset) * size_t(channels), 0);
      void* planes[1] = {silence.data()};
      av_audio_fifo_write(fifo_, planes, int(offset));
    }
    skip = offset < 0 ? -offset : 0;
  }
  const int room = swr_get_out_samples(resampler_, decoded->nb_samples);
  std::vector<int16_t> samples(size_t(std::max(room, 0)) * size_t(channels));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
  const int got =
      swr_convert(resampler_, out, room, const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
  if (got < 0) {
    fail(GetMLStr(QStringLiteral("The sound cannot be resampled.|音声のサンプルレートを変換できません。")));
    return;
  }
  if (got > skip) {
    void* planes[1] = {samples.data() + skip * channels};
    av_audio_fifo_write(fifo_, planes, int(got - skip));
  }
}

void AudioPress::encodeWithin(int64_t limit) {
  const int frameSize = encoder_->frame_size;
  while (!failed() && av_audio_fifo_size(fifo_) >= frameSize && samplesEncoded_ + frameSize <= limit)
    encodeFrame(frameSize);
}

// One encoder frame from the FIFO's next available samples, silence after them.
bool AudioPress::encodeFrame(int available) {
  const int frameSize = encoder_->frame_size;
  if (av_frame_make_writable(encodeFrame_) < 0) {
    fail(GetMLStr(QStringLiteral("Out of memory.|メモリが足りません。")));
    return false;
  }
  const int taken =
      available > 0 ? av_audio_fifo_read(fifo_, reinterpret_cast<void**>(encodeFrame_->data), available) : 0;
  av_samples_set_silence(encodeFrame_->data, std::max(taken, 0), frameSize - std::max(taken, 0),
                         encodeFrame_->ch_layout.nb_channels, AV_SAMPLE_FMT_S16);
  encodeFrame_->pts = samplesEncoded_;
  samplesEncoded_ += frameSize;
  if (int rc = avcodec_send_frame(encoder_.get(), encodeFrame_); rc < 0) {
    fail(GetMLStr(QStringLiteral("The MP2 encoder failed (%1).|MP2 エンコーダが失敗しました（%1）。"))
             .arg(AvErrorText(rc)));
    return false;
  }
  return drain();
}

bool AudioPress::drain() {
  AVPacket* packet = av_packet_alloc();
  while (!failed() && avcodec_receive_packet(encoder_.get(), packet) == 0) {
    if (out_.write(reinterpret_cast<const char*>(packet->data), packet->size) != packet->size)
      fail(WriteFailedText(out_));
    bytesWritten_ += packet->size;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return !failed();
}

bool AudioPress::finish(int64_t totalSamples) {
  // The resampler's own delay holds the sound's last samples.
  if (resampler_ && !failed()) {
    const int channels = encoder_->ch_layout.nb_channels;
    const int room = swr_get_out_samples(resampler_, 0);
    std::vector<int16_t> samples(size_t(std::max(room, 0)) * size_t(channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
    const int got = room > 0 ? swr_convert(resampler_, out, room, nullptr, 0) : 0;
    if (got > 0) {
      void* planes[1] = {samples.data()};
      av_audio_fifo_write(fifo_, planes, got);
    }
  }
  encodeWithin(totalSamples);
  while (!failed() && samplesEncoded_ < totalSamples)
    encodeFrame(std::min(av_audio_fifo_size(fifo_), encoder_->frame_size));
  if (!failed() && avcodec_send_frame(encoder_.get(), nullptr) >= 0) drain();
  return !failed();
}
