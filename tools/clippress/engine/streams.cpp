// SPDX-License-Identifier: MIT
#include "streams.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "common/mltext.h"

namespace {
// Two frame times are the same when closer than this (seconds).
constexpr double kTimeSlack = 1e-6;
// Scene cuts start no extra GOP: every GOP has the same length.
constexpr int kNoSceneCutGops = 1000000000;
// The decoder runs on its own worker beside the picture worker (scaling a
// large picture down is as much work as decoding it), which fills both
// cores; the decoder's own frame threads would only add their copying and
// the frames they hold.
constexpr int kVideoDecoderThreads = 1;
// Decoded pictures waiting for the picture thread: enough to keep the
// decoder going while a picture is fitted and encoded, and few, since each is
// a full-size source frame.
constexpr size_t kShownFramesQueued = 2;
// The video buffer in seconds of the asked rate: with the maximum rate held
// at the asked rate, any ten seconds of video stay within 5 % of it.
constexpr double kVideoBufferSeconds = 0.5;
constexpr float kVideoQuantiserCompression = 0.7f;
// MP2 frames held back: more than the sound may run on past the picture
// before the picture is held for it, at every rate.
constexpr size_t kHeldAudioPackets = 64;

QString DamagedText(const QString& path, int code) {
  return GetMLStr(QStringLiteral(
                      "%1 is damaged: its %2 cannot be decoded (%3).|%1 は壊れています。%2を復号できません（%3）。"))
      .arg(QFileInfo(path).fileName(), QStringLiteral("%2"), AvErrorText(code));
}

QString WriteFailedText(QIODevice& out) {
  return GetMLStr(QStringLiteral("The output cannot be written (%1).|出力を書き込めません（%1）。"))
      .arg(out.errorString());
}

QString OutOfMemoryText() { return GetMLStr(QStringLiteral("Out of memory.|メモリが足りません。")); }

QString ResampleFailedText() {
  return GetMLStr(QStringLiteral("The sound cannot be resampled.|音声のサンプルレートを変換できません。"));
}

double FrameSeconds(const AVFrame* frame, AVRational timeBase, double fallback) {
  const int64_t ts = frame->best_effort_timestamp;
  return ts != AV_NOPTS_VALUE ? double(ts) * av_q2d(timeBase) : fallback;
}

// Counts written bytes against the DPG's room; false (and the text) past it.
bool WithinLimit(PressShared& shared, int64_t size) { return (shared.bytes += size) <= shared.byteLimit; }
}  // namespace

QString TooLargeText(const QString& outputName) {
  return GetMLStr(QStringLiteral("%1 would be larger than a DPG file can be (2 GB).|"
                                 "%1 は DPG ファイルの上限（2 GB）を超えます。"))
      .arg(outputName);
}

AVRational OutputFrameRate(AVRational sourceRate, const PressSettings& settings) {
  if (settings.FramesPerSecond > 0) return {settings.FramesPerSecond, 1};
  if (av_cmp_q(sourceRate, AVRational{kMaxFramesPerSecond, 1}) > 0) return {kMaxFramesPerSecond, 1};
  if (av_cmp_q(sourceRate, AVRational{kMinFramesPerSecond, 1}) < 0) return {kMinFramesPerSecond, 1};
  return sourceRate;
}

// ---------------------------------------------------------------- video

VideoPress::VideoPress(SourceClip& clip, const PressSettings& settings, AVRational outputRate, int64_t thumbFrame,
                       QIODevice& out, PressShared& shared)
    : clip_(clip),
      settings_(settings),
      outputRate_(outputRate),
      thumbFrame_(thumbFrame),
      out_(out),
      shared_(shared),
      fitter_(FitMode(settings.Fit), clip.orientation()),
      shown_(kShownFramesQueued) {}

VideoPress::~VideoPress() {
  av_frame_free(&pending_);
  av_frame_free(&fitted_);
}

bool VideoPress::open() {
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
  if (settings_.Quality > 0) {
    // Every frame carries the quantiser (emitFrame); no rate control.
    e->flags |= AV_CODEC_FLAG_QSCALE;
    e->global_quality = FF_QP2LAMBDA * settings_.Quality;
  } else {
    // The console reads the card at a fixed budget: the maximum rate and a
    // small buffer keep every stretch of the video near the asked rate, the
    // start included. The buffer holds at least one frame of it.
    e->bit_rate = int64_t(settings_.VideoKbps) * 1000;
    e->rc_max_rate = e->bit_rate;
    const double frameSeconds = av_q2d(av_inv_q(outputRate_));
    e->rc_buffer_size = int(double(e->bit_rate) * std::max(kVideoBufferSeconds, frameSeconds));
    // Spreads the bits more evenly over easy and hard frames than the
    // default 0.5: a little sharper at a little less size.
    e->qcompress = kVideoQuantiserCompression;
  }
  // Half-pel motion vectors chosen by the transformed difference, as the
  // DCT will code it, instead of the plain one: sharper at the same size, at
  // a small cost beside scaling.
  e->me_sub_cmp = FF_CMP_SATD;
  // The encoder would refuse rates that MPEG-1 has no code for; the sequence
  // headers get the standard code nearest to the rate (encode), and the
  // console paces by the DPG header's rate anyway.
  e->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  rateCode_ = Mpeg1FrameRateCode(outputRate_.num, outputRate_.den);
  av_opt_set_int(e, "sc_threshold", kNoSceneCutGops, AV_OPT_SEARCH_CHILDREN);
  if (int rc = avcodec_open2(e, mpeg1, nullptr); rc < 0) {
    fail(GetMLStr(QStringLiteral("The MPEG-1 encoder refuses %1 frames per second at %2 kbit/s (%3).|"
                                 "MPEG-1 エンコーダが毎秒 %1 フレーム、%2 kbit/s を受け付けません（%3）。"))
             .arg(av_q2d(outputRate_), 0, 'g', 6)
             .arg(settings_.VideoKbps)
             .arg(AvErrorText(rc)));
    return false;
  }
  const double sourceFrame = av_q2d(av_inv_q(clip_.frameRate()));
  lateness_ = 0.5 * std::min(sourceFrame, av_q2d(av_inv_q(outputRate_)));
  return true;
}

double VideoPress::outputTime(int64_t n) const { return double(n) * outputRate_.den / outputRate_.num; }

double VideoPress::frameTime(const AVFrame* frame) const {
  const double origin = clip_.videoStart();
  return FrameSeconds(frame, clip_.videoStream()->time_base, pendingEnd_ + origin) - origin;
}

// Output frame n shows the newest source frame that starts at or before n's
// time, give or take the lateness; the first source frame also covers any
// time before it. So a faster source drops frames (never fitted), a slower
// one repeats them (fitted once).
void VideoPress::take(AVFrame* decoded) {
  const double start = frameTime(decoded);
  int64_t until = framesChosen_;
  while (pending_ && outputTime(until) < start - lateness_ - kTimeSlack) ++until;
  if (until > framesChosen_) {
    framesChosen_ = until;
    shown_.push({pending_, until}, [this] { return stopped(); });
    pending_ = nullptr;  // the queue owns it now, even when it was stopped
  }
  av_frame_free(&pending_);
  pending_ = decoded;
  const double duration = decoded->pkt_duration > 0
                              ? double(decoded->pkt_duration) * av_q2d(clip_.videoStream()->time_base)
                              : av_q2d(av_inv_q(clip_.frameRate()));
  pendingEnd_ = start + duration;
}

// Fits the picture once and encodes it as every output frame up to until.
void VideoPress::show(const AVFrame* picture, int64_t until) {
  av_frame_free(&fitted_);
  fitted_ = fitter_.fit(picture);
  if (!fitted_) {
    fail(GetMLStr(QStringLiteral("%1: a frame cannot be scaled to 256x192.|%1: フレームを 256x192 に縮小できません。"))
             .arg(QFileInfo(clip_.path()).fileName()));
    return;
  }
  while (!stopped() && framesSent_ < until) emitFrame();
}

void VideoPress::emitFrame() {
  const int64_t n = framesSent_;
  if (n == thumbFrame_) thumbnail_ = FrameToPicture(fitted_);
  AVFrame* frame = av_frame_clone(fitted_);
  if (!frame) {
    fail(OutOfMemoryText());
    return;
  }
  frame->pts = n;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  if (settings_.Quality > 0) frame->quality = FF_QP2LAMBDA * settings_.Quality;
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
  while (!failed() && avcodec_receive_packet(encoder_.get(), packet) == 0) {
    SetSequenceRateCode(packet->data, size_t(packet->size), rateCode_);
    gops_.addPacket(packet->data, size_t(packet->size), int32_t(packet->pts), bytesWritten_);
    if (!WithinLimit(shared_, packet->size))
      fail(TooLargeText(shared_.outputName));
    else if (out_.write(reinterpret_cast<const char*>(packet->data), packet->size) != packet->size)
      fail(WriteFailedText(out_));
    bytesWritten_ += packet->size;
    ++framesWritten_;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return !failed();
}

void VideoPress::decode(PacketQueue& queue) {
  AVFrame* decoded = av_frame_alloc();
  bool more = true;
  while (more && !stopped()) {
    AVPacket* packet = queue.pop();
    more = packet != nullptr;
    int rc = avcodec_send_packet(decoder_.get(), packet);  // nullptr: drain the decoder at the end
    av_packet_free(&packet);
    if (rc < 0 && rc != AVERROR_EOF) fail(DamagedText(clip_.path(), rc).arg(GetMLStr(QStringLiteral("picture|映像"))));
    while (!stopped() && (rc = avcodec_receive_frame(decoder_.get(), decoded)) == 0) {
      take(decoded);
      decoded = av_frame_alloc();
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
      fail(DamagedText(clip_.path(), rc).arg(GetMLStr(QStringLiteral("picture|映像"))));
  }
  av_frame_free(&decoded);
  // Neither the demuxer nor the picture thread may wait for a decoder that
  // has given up.
  if (stopped()) {
    queue.stop();
    shown_.stop();
  } else {
    shown_.end();
  }
}

void VideoPress::encodePictures() {
  for (ShownFrame shown; !stopped() && (shown = shown_.pop());) {
    show(shown.frame, shown.until);
    ReleaseQueued(shown);
  }
  if (stopped()) shown_.stop();  // the decoder must not wait for pictures no one takes
}

int64_t VideoPress::pictureFrames() const {
  if (!pending_) return framesChosen_;
  // The last source frame lasts its own duration: the output frames whose
  // time lies before its end.
  const double frames = std::ceil((pendingEnd_ - kTimeSlack) * outputRate_.num / outputRate_.den);
  return std::max<int64_t>(framesChosen_, int64_t(frames));
}

bool VideoPress::finish(int64_t totalFrames) {
  if (pending_ && framesSent_ < totalFrames) show(pending_, totalFrames);
  if (fitted_ && thumbnail_.isNull()) thumbnail_ = FrameToPicture(fitted_);
  if (!stopped()) encode(nullptr);
  return !stopped();
}

// ---------------------------------------------------------------- audio

AudioPress::AudioPress(SourceClip& clip, const PressSettings& settings, QIODevice& out, PressShared& shared)
    : clip_(clip), settings_(settings), out_(out), shared_(shared) {}

AudioPress::~AudioPress() {
  swr_free(&resampler_);
  av_channel_layout_uninit(&inputLayout_);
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
  if (!fifo_ || !encodeFrame_) {
    fail(OutOfMemoryText());
    return false;
  }
  encodeFrame_->nb_samples = e->frame_size;
  encodeFrame_->format = e->sample_fmt;
  encodeFrame_->sample_rate = e->sample_rate;
  av_channel_layout_copy(&encodeFrame_->ch_layout, &e->ch_layout);
  if (av_frame_get_buffer(encodeFrame_, 0) < 0) {
    fail(OutOfMemoryText());
    return false;
  }
  return true;
}

void AudioPress::run(PacketQueue& queue) {
  AVFrame* decoded = av_frame_alloc();
  bool more = true;
  while (more && !stopped()) {
    AVPacket* packet = queue.pop();
    more = packet != nullptr;
    int rc = avcodec_send_packet(decoder_.get(), packet);
    av_packet_free(&packet);
    if (rc < 0 && rc != AVERROR_EOF) fail(DamagedText(clip_.path(), rc).arg(GetMLStr(QStringLiteral("sound|音声"))));
    while (!stopped() && (rc = avcodec_receive_frame(decoder_.get(), decoded)) == 0) {
      take(decoded);
      av_frame_unref(decoded);
    }
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
      fail(DamagedText(clip_.path(), rc).arg(GetMLStr(QStringLiteral("sound|音声"))));
    encodeAvailable();
  }
  av_frame_free(&decoded);
  // The resampler's own delay holds the sound's last samples.
  if (resampler_ && !stopped()) resample(nullptr, 0);
  if (stopped()) queue.stop();  // the demuxer must not wait for a worker that has given up
}

// The sound's first decoded frame sets where it lies on the picture's time
// line: sound that starts later is preceded by silence, sound that starts
// earlier loses its head. Both are counted, not held: an hour of silence is
// encoded as it is reached.
void AudioPress::placeOnTimeLine(const AVFrame* first) {
  placed_ = true;
  const double origin = clip_.videoStart();
  const double start = FrameSeconds(first, clip_.audioStream()->time_base, origin) - origin;
  const int64_t offset = std::llround(start * settings_.AudioRate);
  leadingSilence_ = silenceOwed_ = std::max<int64_t>(offset, 0);
  dropOwed_ = std::max<int64_t>(-offset, 0);
}

// A resampler for the decoded frame's format: kept while the format stays,
// made anew when the stream changes its layout, sample format or rate (the
// old one's delayed samples are put out first).
bool AudioPress::prepareResampler(const AVFrame* decoded) {
  AVChannelLayout layout{};
  // A stream that gives only its channel count gets the usual layout for it.
  if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&layout, decoded->ch_layout.nb_channels);
  else
    av_channel_layout_copy(&layout, &decoded->ch_layout);
  const bool same = resampler_ && decoded->format == inputFormat_ && decoded->sample_rate == inputRate_ &&
                    av_channel_layout_compare(&layout, &inputLayout_) == 0;
  if (same) {
    av_channel_layout_uninit(&layout);
    return true;
  }
  if (resampler_ && !resample(nullptr, 0)) {
    av_channel_layout_uninit(&layout);
    return false;
  }
  swr_free(&resampler_);
  av_channel_layout_uninit(&inputLayout_);
  inputLayout_ = layout;
  inputFormat_ = decoded->format;
  inputRate_ = decoded->sample_rate;
  const int rc = swr_alloc_set_opts2(&resampler_, &encoder_->ch_layout, AV_SAMPLE_FMT_S16, settings_.AudioRate,
                                     &inputLayout_, AVSampleFormat(inputFormat_), inputRate_, 0, nullptr);
  if (rc < 0 || swr_init(resampler_) < 0) {
    swr_free(&resampler_);
    fail(ResampleFailedText());
    return false;
  }
  return true;
}

// Converts count input samples (nullptr: the resampler's delayed ones) into
// the FIFO, less what is still to be dropped.
bool AudioPress::resample(const uint8_t** input, int count) {
  const int channels = encoder_->ch_layout.nb_channels;
  const int room = swr_get_out_samples(resampler_, count);
  if (room <= 0) return true;
  converted_.resize(size_t(room) * size_t(channels));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(converted_.data())};
  const int got = swr_convert(resampler_, out, room, input, count);
  if (got < 0) {
    fail(ResampleFailedText());
    return false;
  }
  const int64_t dropped = std::min<int64_t>(dropOwed_, got);
  dropOwed_ -= dropped;
  if (got > dropped) {
    void* planes[1] = {converted_.data() + dropped * channels};
    if (av_audio_fifo_write(fifo_, planes, int(got - dropped)) < got - dropped) {
      fail(OutOfMemoryText());
      return false;
    }
    samplesPlaced_ += got - dropped;
  }
  return true;
}

void AudioPress::take(AVFrame* decoded) {
  if (!placed_) placeOnTimeLine(decoded);
  if (prepareResampler(decoded)) resample(const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
}

void AudioPress::encodeAvailable() {
  while (!stopped() && silenceOwed_ + av_audio_fifo_size(fifo_) >= encoder_->frame_size) encodeFrame();
}

// One encoder frame: the silence still owed, then the FIFO's samples, then
// silence for what neither fills (at the end).
bool AudioPress::encodeFrame() {
  const int frameSize = encoder_->frame_size;
  if (av_frame_make_writable(encodeFrame_) < 0) {
    fail(OutOfMemoryText());
    return false;
  }
  const int channels = encodeFrame_->ch_layout.nb_channels;
  const int silence = int(std::min<int64_t>(silenceOwed_, frameSize));
  silenceOwed_ -= silence;
  av_samples_set_silence(encodeFrame_->data, 0, silence, channels, AV_SAMPLE_FMT_S16);
  int filled = silence;
  if (filled < frameSize) {
    int16_t* at = reinterpret_cast<int16_t*>(encodeFrame_->data[0]) + size_t(filled) * size_t(channels);
    void* planes[1] = {at};
    filled += std::max(0, av_audio_fifo_read(fifo_, planes, frameSize - filled));
  }
  av_samples_set_silence(encodeFrame_->data, filled, frameSize - filled, channels, AV_SAMPLE_FMT_S16);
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
    held_.emplace_back(reinterpret_cast<const char*>(packet->data), packet->size);
    av_packet_unref(packet);
    if (held_.size() > kHeldAudioPackets) {
      write(held_.front());
      held_.pop_front();
    }
  }
  av_packet_free(&packet);
  return !failed();
}

bool AudioPress::write(const QByteArray& packet) {
  if (!WithinLimit(shared_, packet.size()))
    fail(TooLargeText(shared_.outputName));
  else if (out_.write(packet) != packet.size())
    fail(WriteFailedText(out_));
  bytesWritten_ += packet.size();
  ++packetsWritten_;
  return !failed();
}

bool AudioPress::finish(int64_t totalSamples) {
  while (!stopped() && samplesEncoded_ < totalSamples) encodeFrame();
  if (!stopped() && avcodec_send_frame(encoder_.get(), nullptr) >= 0) drain();
  // Each encoder frame gives one MP2 frame: those that start before the end.
  const int64_t frameSize = encoder_->frame_size;
  const int64_t needed = (totalSamples + frameSize - 1) / frameSize;
  for (; !stopped() && !held_.empty() && packetsWritten_ < needed; held_.pop_front()) write(held_.front());
  return !stopped();
}
