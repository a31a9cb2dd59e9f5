// SPDX-License-Identifier: MIT
#include "audiodecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

#include "seekindex.h"

// Turns a compressed audio stream into fixed-size blocks of 16-bit stereo. AudioRead pulls on
// DecodeMore, which feeds packets to the codec and hands each decoded frame to AppendFrame; that
// converts it and queues it in pending_, of which only the first pendingFrames_ frames are valid.
// Seeking moves the demuxer, discards what was decoded and sets skipFrames_, so that AppendFrame
// drops the samples before the target. AudioOpen must succeed before reads or seeks do anything,
// and it can be called again to start over.
AudioDecoder::~AudioDecoder() { AudioClose(); }

bool AudioDecoder::AudioOpen(const StreamRange& range, AudioKind kind, int samplesPerRead, QString* error) {
  AudioClose();
  // The mp3 demuxer of FFmpeg reads every MPEG audio layer, Layer II included.
  if (!stream_.open(range, kind == AudioKind::Mp2 ? "mp3" : "ogg", AVMEDIA_TYPE_AUDIO, error)) return false;
  AVCodecContext* codec = stream_.codec();
  const int sourceChannels = codec->ch_layout.nb_channels;
  if (sourceChannels < 1 || codec->sample_rate <= 0) {
    if (error) *error = QStringLiteral("the audio stream has no channels");
    AudioClose();
    return false;
  }
  // Mono stays mono (spread by AudioRead); anything with more channels is
  // mixed down to stereo.
  channels_ = sourceChannels == 1 ? 1 : 2;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, channels_);
  // The rate is the same on both sides, so sample counts match before and after conversion; the
  // seek arithmetic in skipFrames_ relies on that.
  const int rc = swr_alloc_set_opts2(&converter_, &outLayout, AV_SAMPLE_FMT_S16, codec->sample_rate, &codec->ch_layout,
                                     codec->sample_fmt, codec->sample_rate, 0, nullptr);
  if (rc < 0 || swr_init(converter_) < 0) {
    if (error) *error = QStringLiteral("the audio samples cannot be converted");
    AudioClose();
    return false;
  }
  samplesPerRead_ = samplesPerRead;
  range_ = range;
  kind_ = kind;
  skipFrames_ = 0;
  awaitingPosition_ = positionFailed_ = false;
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  // Room for one read and a generous decoded frame behind it, so that the
  // buffer rarely grows while playing.
  pending_.resize(size_t(samplesPerRead_ + 16384) * size_t(channels_));
  pendingFrames_ = 0;
  drained_ = ended_ = false;
  return true;
}

void AudioDecoder::AppendFrame() {
  AVCodecContext* codec = stream_.codec();
  // Samples of a frame whose layout or format changed mid-stream are dropped
  // rather than misread.
  if (frame_->ch_layout.nb_channels != codec->ch_layout.nb_channels || frame_->format != codec->sample_fmt) return;
  // The first frame after an Ogg seek fixes the position: a target of 100000 and a frame starting
  // at 99840 leave 160 samples to skip. A frame without a timestamp, or one that starts past the
  // target, marks the seek as failed, since samples already passed cannot be recovered by
  // skipping.
  if (awaitingPosition_ && frame_->nb_samples > 0) {
    awaitingPosition_ = false;
    const AVStream* stream = stream_.format()->streams[stream_.streamIndex()];
    const int64_t pts = frame_->best_effort_timestamp;
    const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const int64_t at =
        pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts - origin, stream->time_base, AVRational{1, codec->sample_rate});
    positionFailed_ = at < 0 || at > positionTarget_;
    if (positionFailed_) return;
    skipFrames_ = positionTarget_ - at;
  }
  // This is an upper bound used to size the buffer; swr_convert then returns the real count in
  // got.
  const int outMax = swr_get_out_samples(converter_, frame_->nb_samples);
  if (outMax <= 0) return;
  const size_t needed = (pendingFrames_ + size_t(outMax)) * size_t(channels_);
  if (pending_.size() < needed) pending_.resize(needed);
  uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + pendingFrames_ * size_t(channels_));
  const int got =
      swr_convert(converter_, &out, outMax, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
  if (got <= 0) return;
  // Samples before a sought position are dropped as they come.
  const int64_t dropped = std::min<int64_t>(skipFrames_, got);
  skipFrames_ -= dropped;
  // Closes the gap left by dropped samples. With 1500 to skip and frames of 1152, the first frame
  // is dropped whole, and the second loses 348 and keeps 804.
  std::memmove(out, reinterpret_cast<int16_t*>(out) + dropped * channels_,
               size_t(got - dropped) * size_t(channels_) * sizeof(int16_t));
  pendingFrames_ += size_t(got - dropped);
}

// Returns true after one decoded frame, even if AppendFrame kept nothing of it, so callers loop on
// their own condition. False means the decoder has no more to give.
bool AudioDecoder::DecodeMore() {
  AVCodecContext* codec = stream_.codec();
  for (;;) {
    const int rc = avcodec_receive_frame(codec, frame_);
    if (rc == 0) {
      AppendFrame();
      av_frame_unref(frame_);
      return true;
    }
    if (rc != AVERROR(EAGAIN) || drained_) return false;
    // A failed read counts as the end of the stream. The null packet makes the codec release the
    // frames it still holds, and drained_ keeps it from being sent twice.
    if (av_read_frame(stream_.format(), packet_) < 0) {
      avcodec_send_packet(codec, nullptr);
      drained_ = true;
      continue;
    }
    if (packet_->stream_index == stream_.streamIndex()) avcodec_send_packet(codec, packet_);
    av_packet_unref(packet_);
  }
}

bool AudioDecoder::AudioRead(int16_t* target) {
  if (!stream_.isOpen() || ended_) return false;
  // One decoded frame rarely matches a read: with reads of 1024, a frame of 1152 leaves 128 frames
  // queued for the next call.
  while (pendingFrames_ < size_t(samplesPerRead_) && DecodeMore()) {}
  if (pendingFrames_ == 0) {
    ended_ = true;
    return false;
  }
  const size_t frames = std::min(pendingFrames_, size_t(samplesPerRead_));
  if (channels_ == 2) {
    std::memcpy(target, pending_.data(), frames * 2 * sizeof(int16_t));
  } else {
    for (size_t i = 0; i < frames; ++i) target[2 * i] = target[2 * i + 1] = pending_[i];
  }
  // The stream's last read leaves the rest of the block silent.
  std::fill(target + frames * 2, target + size_t(samplesPerRead_) * 2, int16_t(0));
  const size_t left = (pendingFrames_ - frames) * size_t(channels_);
  std::memmove(pending_.data(), pending_.data() + frames * size_t(channels_), left * sizeof(int16_t));
  pendingFrames_ -= frames;
  return true;
}

// Also takes the codec out of its drained state, so decoding can resume after the end was reached.
// It clears skipFrames_, ended_ and the position flags, so the seek methods set those only after
// calling it.
void AudioDecoder::ForgetDecoded() {
  avcodec_flush_buffers(stream_.codec());
  // Same rate in and out: the converter holds nothing back, but starts clean.
  swr_init(converter_);
  pendingFrames_ = 0;
  skipFrames_ = 0;
  drained_ = ended_ = false;
  awaitingPosition_ = positionFailed_ = false;
}

bool AudioDecoder::SeekToSample(int64_t sample, const Mp2Index* mp2) {
  if (!stream_.isOpen()) return false;
  sample = std::max<int64_t>(0, sample);
  // The result of SeekMp2 is final, while a failed SeekOgg falls through to reading from the
  // start.
  if (kind_ == AudioKind::Mp2 && mp2) return SeekMp2(sample, *mp2);
  if (kind_ == AudioKind::Ogg && SeekOgg(sample)) return true;
  return ReadFromStartTo(sample);
}

bool AudioDecoder::SeekMp2(int64_t sample, const Mp2Index& mp2) {
  // With 1152 samples a frame, sample 5000 lies in frame 4, so decoding starts at frame 3 and 5000
  // - 3456 = 1544 samples are skipped. Within frame 0 there is no earlier frame, and the clamp
  // keeps 0.
  const int64_t from = std::max<int64_t>(0, sample / kMp2FrameSamples - 1);
  const int64_t offset = Mp2FrameOffset(range_, mp2, from);
  if (offset >= range_.size || av_seek_frame(stream_.format(), -1, offset, AVSEEK_FLAG_BYTE) < 0) {
    ForgetDecoded();
    ended_ = true;
    return true;
  }
  ForgetDecoded();
  skipFrames_ = sample - from * kMp2FrameSamples;
  return true;
}

bool AudioDecoder::SeekOgg(int64_t sample) {
  AVFormatContext* format = stream_.format();
  const AVStream* stream = format->streams[stream_.streamIndex()];
  // Stream timestamps may not begin at zero; AppendFrame subtracts the same origin when it works
  // out where the seek landed.
  const int64_t origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int64_t ts = origin + av_rescale_q(sample, AVRational{1, stream_.codec()->sample_rate}, stream->time_base);
  if (av_seek_frame(format, stream_.streamIndex(), ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
  ForgetDecoded();
  awaitingPosition_ = true;
  positionTarget_ = sample;
  // Decodes until AppendFrame has judged the position; the samples it kept stay queued for the
  // next read. If the stream ends first, awaitingPosition_ is still set and the seek counts as
  // failed.
  while (awaitingPosition_ && DecodeMore()) {}
  if (!awaitingPosition_ && !positionFailed_) return true;
  // Landed past the sample, or nothing to tell where: the caller reads from the start.
  ForgetDecoded();
  return false;
}

bool AudioDecoder::ReadFromStartTo(int64_t sample) {
  const StreamRange range = range_;
  const AudioKind kind = kind_;
  const int perRead = samplesPerRead_;
  if (!AudioOpen(range, kind, perRead, nullptr)) return false;
  // Set after AudioOpen, which zeroes it. A target past the end uses up the whole stream, and the
  // next AudioRead then reports the end.
  skipFrames_ = sample;
  return true;
}

// The FFmpeg free functions accept null and reset the pointers, so closing twice or after a
// half-finished open does no harm.
void AudioDecoder::AudioClose() {
  swr_free(&converter_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  stream_.close();
  pendingFrames_ = 0;
  channels_ = 0;
}
