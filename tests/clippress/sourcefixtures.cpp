// SPDX-License-Identifier: MIT
#include "sourcefixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>
#include <cmath>
#include <stdexcept>
#include <string>

namespace sourcefixtures {

namespace {

void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string("source fixture failed: ") + what);
}

struct Muxed {
  AVFormatContext* muxer = nullptr;
  ~Muxed() {
    if (muxer) {
      avio_closep(&muxer->pb);
      avformat_free_context(muxer);
    }
  }
};

struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  ~Encoder() { avcodec_free_context(&codec); }
};

void Write(AVFormatContext* muxer, Encoder& e, AVFrame* frame) {
  Check(avcodec_send_frame(e.codec, frame), "send frame");
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(e.codec, packet) == 0) {
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    Check(av_interleaved_write_frame(muxer, packet), "write packet");
  }
  av_packet_free(&packet);
}

void OpenVideo(AVFormatContext* muxer, Encoder& e, const SourceSpec& spec) {
  const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  e.codec = avcodec_alloc_context3(mpeg4);
  e.codec->width = spec.width;
  e.codec->height = spec.height;
  e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  e.codec->time_base = av_inv_q(spec.frameRate);
  e.codec->framerate = spec.frameRate;
  e.codec->gop_size = 12;
  e.codec->bit_rate = 600000;
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(e.codec, mpeg4, nullptr), "open video encoder");
  e.stream = avformat_new_stream(muxer, nullptr);
  e.stream->time_base = e.codec->time_base;
  e.stream->avg_frame_rate = spec.frameRate;
  Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "video parameters");
}

void OpenAudio(AVFormatContext* muxer, Encoder& e, const SourceSpec& spec) {
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  e.codec = avcodec_alloc_context3(aac);
  e.codec->sample_rate = spec.audioRate;
  e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&e.codec->ch_layout, spec.audioChannels);
  e.codec->bit_rate = 96000;
  e.codec->time_base = {1, spec.audioRate};
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(e.codec, aac, nullptr), "open audio encoder");
  e.stream = avformat_new_stream(muxer, nullptr);
  e.stream->time_base = e.codec->time_base;
  Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "audio parameters");
}

// A diagonal ramp that moves two pixels a frame, in colour.
void FillPicture(AVFrame* f, int index) {
  for (int y = 0; y < f->height; ++y)
    for (int x = 0; x < f->width; ++x) f->data[0][y * f->linesize[0] + x] = uint8_t(90 + (x + y + 2 * index) % 140);
  for (int y = 0; y < f->height / 2; ++y)
    for (int x = 0; x < f->width / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = uint8_t(100 + x % 56);
      f->data[2][y * f->linesize[2] + x] = uint8_t(100 + y % 56);
    }
}

void FillTone(AVFrame* f, int64_t first) {
  for (int c = 0; c < f->ch_layout.nb_channels; ++c) {
    auto* samples = reinterpret_cast<float*>(f->data[c]);
    for (int i = 0; i < f->nb_samples; ++i)
      samples[i] = float(0.4 * std::sin(2 * M_PI * 440.0 * double(first + i) / f->sample_rate));
  }
}

}  // namespace

void MakeSourceVideo(const QString& path, const SourceSpec& spec) {
  av_log_set_level(AV_LOG_ERROR);
  Muxed m;
  const QByteArray name = QFile::encodeName(path);
  Check(avformat_alloc_output_context2(&m.muxer, nullptr, "matroska", name.constData()), "muxer");
  Encoder video, audio;
  if (spec.video) OpenVideo(m.muxer, video, spec);
  if (spec.audio) OpenAudio(m.muxer, audio, spec);
  Check(avio_open(&m.muxer->pb, name.constData(), AVIO_FLAG_WRITE), "open output");
  Check(avformat_write_header(m.muxer, nullptr), "header");

  AVFrame* frame = av_frame_alloc();
  const double seconds = spec.frames * av_q2d(av_inv_q(spec.frameRate));
  // Audio and video interleaved by time, as a camera writes them.
  int videoDone = 0;
  int64_t audioDone = 0;
  const int64_t audioTotal = std::llround((spec.audioSeconds < 0 ? seconds : spec.audioSeconds) * spec.audioRate);
  for (;;) {
    const double videoTime = spec.video && videoDone < spec.frames ? videoDone * av_q2d(av_inv_q(spec.frameRate)) : 1e9;
    const double audioTime = spec.audio && audioDone < audioTotal ? double(audioDone) / spec.audioRate : 1e9;
    if (videoTime >= 1e9 && audioTime >= 1e9) break;
    av_frame_unref(frame);
    if (videoTime <= audioTime) {
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = spec.width;
      frame->height = spec.height;
      Check(av_frame_get_buffer(frame, 0), "video frame");
      FillPicture(frame, videoDone);
      frame->pts = videoDone++;
      Write(m.muxer, video, frame);
    } else {
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->nb_samples = audio.codec->frame_size;
      frame->sample_rate = spec.audioRate;
      av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
      Check(av_frame_get_buffer(frame, 0), "audio frame");
      FillTone(frame, audioDone);
      frame->pts = audioDone;
      audioDone += frame->nb_samples;
      Write(m.muxer, audio, frame);
    }
  }
  av_frame_free(&frame);
  if (spec.video) Write(m.muxer, video, nullptr);
  if (spec.audio) Write(m.muxer, audio, nullptr);
  Check(av_write_trailer(m.muxer), "trailer");
}

}  // namespace sourcefixtures
