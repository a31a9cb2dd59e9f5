// SPDX-License-Identifier: MIT
#include "sourcefixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include <QFile>
#include <cstring>
#include <cmath>
#include <stdexcept>
#include <string>

namespace sourcefixtures {

namespace {

// Negative return codes become exceptions, while zero and positive codes pass, because some libav
// calls answer success with a positive number.
void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string("source fixture failed: ") + what);
}

// Owns the muxer and its output file. The file is closed first, since freeing the context would
// lose the only pointer to it.
struct Muxed {
  AVFormatContext* muxer = nullptr;
  ~Muxed() {
    if (muxer) {
      avio_closep(&muxer->pb);
      avformat_free_context(muxer);
    }
  }
};

// Owns the codec context but not the stream, which belongs to the muxer. Several encoders can
// therefore point at one stream. A copy would free the codec twice, so the vector holding these is
// sized once and never grown.
struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  int64_t offset = 0;  // added to every time stamp, in the stream's time base
  ~Encoder() { avcodec_free_context(&codec); }
};

// Sends one frame and muxes whatever packets are ready; a null frame drains the encoder, after
// which it takes no more input. The loop ends when the encoder wants more input or has nothing
// left. The muxing call takes over the packet's data and leaves it blank, so one packet serves the
// whole loop.
void Write(AVFormatContext* muxer, Encoder& e, AVFrame* frame) {
  Check(avcodec_send_frame(e.codec, frame), "send frame");
  AVPacket* packet = av_packet_alloc();
  while (avcodec_receive_packet(e.codec, packet) == 0) {
    // Rescaling comes first because the offset is counted in the stream's time base, not the
    // codec's.
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += e.offset;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += e.offset;
    packet->stream_index = e.stream->index;
    Check(av_interleaved_write_frame(muxer, packet), "write packet");
  }
  av_packet_free(&packet);
}

// Frames of a slideshow are numbered in milliseconds: MPEG-4 Part 2 takes no
// time base longer than a second.
AVRational VideoTimeBase(AVRational frameRate) {
  // 24 frames a second gives 1/24, so pictures count 0, 1, 2; one picture every three seconds
  // gives 1/1000, so they count 0, 3000, 6000.
  return av_cmp_q(frameRate, AVRational{1, 1}) >= 0 ? av_inv_q(frameRate) : AVRational{1, 1000};
}

void OpenVideo(AVFormatContext* muxer, Encoder& e, const SourceSpec& spec) {
  const bool webm = std::string(spec.container) == "webm";
  // MPEG-4 Part 2 cannot count the time between pictures minutes apart.
  const bool sparse = av_cmp_q(spec.frameRate, AVRational{1, 60}) < 0;
  // An encoder named in the spec wins over both other rules. Otherwise WebM gets VP8, and one
  // picture every 90 seconds gets FFV1, while exactly one a minute still gets MPEG-4.
  const AVCodec* codec = spec.videoEncoder ? avcodec_find_encoder_by_name(spec.videoEncoder)
                                           : avcodec_find_encoder(webm     ? AV_CODEC_ID_VP8
                                                                  : sparse ? AV_CODEC_ID_FFV1
                                                                           : AV_CODEC_ID_MPEG4);
  if (!codec) throw std::runtime_error("source fixture failed: no video encoder");
  e.codec = avcodec_alloc_context3(codec);
  e.codec->width = spec.width;
  e.codec->height = spec.height;
  e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  e.codec->time_base = VideoTimeBase(spec.frameRate);
  e.codec->framerate = spec.frameRate;
  e.codec->gop_size = 12;
  e.codec->bit_rate = 600000;
  // Must be set before the codec is opened, as that is when the encoder puts its headers in
  // extradata for the container instead of in the packets.
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(e.codec, codec, nullptr), "open video encoder");
  e.stream = avformat_new_stream(muxer, nullptr);
  e.stream->time_base = e.codec->time_base;
  e.stream->avg_frame_rate = spec.frameRate;
  // Copied only after opening, when the extradata exists.
  Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "video parameters");
  if (spec.rotation != 0 || spec.mirrored) {
    auto* matrix =
        reinterpret_cast<int32_t*>(av_stream_new_side_data(e.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    // Setting the rotation overwrites the whole matrix, so the flip has to follow it. With a
    // rotation of 0 this still lays down the identity that the flip needs.
    av_display_rotation_set(matrix, spec.rotation);
    if (spec.mirrored) av_display_matrix_flip(matrix, 1, 0);
  }
}

// Opens the encoder for one stretch of sound. Without a stream it creates one and describes it
// from this encoder; with one it only joins it, so the container keeps describing the first
// stretch while later packets differ.
void OpenAudio(AVFormatContext* muxer, Encoder& e, AVCodecID id, int channels, int rate, AVStream* stream) {
  const AVCodec* codec = avcodec_find_encoder(id);
  e.codec = avcodec_alloc_context3(codec);
  e.codec->sample_rate = rate;
  e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
  av_channel_layout_default(&e.codec->ch_layout, channels);
  e.codec->bit_rate = id == AV_CODEC_ID_AC3 ? 192000 : 96000;
  // One tick per sample, which lets the caller use a plain sample count as the time stamp.
  e.codec->time_base = {1, rate};
  if (muxer->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(e.codec, codec, nullptr), "open audio encoder");
  e.stream = stream;
  if (!e.stream) {
    e.stream = avformat_new_stream(muxer, nullptr);
    e.stream->time_base = e.codec->time_base;
    Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "audio parameters");
  }
}

// Eight vertical stripes hold the number's bits, lowest at the left: 5 lights stripes 0 and 2. At
// width 256 a stripe is 32 pixels wide.
uint8_t NumberedLuma(int x, int width, int index) { return (index >> (x * 8 / width)) & 1 ? 235 : 30; }

void FillPicture(AVFrame* f, int index, const SourceSpec& spec) {
  const int w = f->width, h = f->height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t luma = 0;
      switch (spec.pattern) {
        case Pattern::Ramp:
          // Stays within 90 to 229 and moves by two steps from one picture to the next.
          luma = uint8_t(90 + (x + y + 2 * index) % 140);
          break;
        case Pattern::Numbered:
          // Only eight bits fit, so picture 256 shows 0 again.
          luma = NumberedLuma(x, w, index & 255);
          break;
        case Pattern::Corner:
          luma = x < w / 4 && y < h / 4 ? 235 : 120;
          break;
        case Pattern::Thirds:
          luma = x >= w / 3 && x < 2 * w / 3 ? 220 : 40;
          break;
        case Pattern::Flat:
          luma = uint8_t(spec.flatLuma);
          break;
        case Pattern::Noise:
          luma = uint8_t(
              90 + (x + y + 2 * index) % 140 +
              (((uint32_t(x) * 7919u + uint32_t(y) * 104729u + uint32_t(index) * 15485863u) * 2654435761u) >> 27));
          break;
      }
      f->data[0][y * f->linesize[0] + x] = luma;
    }
  const bool colour = spec.pattern == Pattern::Ramp;
  // The chroma planes have half the width and height in 4:2:0; 128 in both is neutral grey.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = colour ? uint8_t(100 + x % 56) : 128;
      f->data[2][y * f->linesize[2] + x] = colour ? uint8_t(100 + y % 56) : 128;
    }
}

// A 440 Hz tone, or silence but for the beep; time is the first sample's on
// the container's clock.
void FillTone(AVFrame* f, int64_t first, double time, const SourceSpec& spec) {
  for (int c = 0; c < f->ch_layout.nb_channels; ++c) {
    auto* samples = reinterpret_cast<float*>(f->data[c]);
    for (int i = 0; i < f->nb_samples; ++i) {
      const double t = time + double(i) / f->sample_rate;
      // A negative beepAt means the tone sounds throughout. With beepAt 2.5 it sounds from 2.5 up
      // to, but not including, 2.75 seconds.
      const bool sounds = spec.beepAt < 0 || (t >= spec.beepAt && t < spec.beepAt + 0.25);
      // The phase follows the sample count, not the clock, so it runs on smoothly from one frame
      // to the next whatever the start time.
      samples[i] = sounds ? float(0.4 * std::sin(2 * M_PI * 440.0 * double(first + i) / f->sample_rate)) : 0.0f;
    }
  }
}

// A small PNG as the file's cover picture: a video stream of one packet
// marked as the attached picture.
void AddCover(AVFormatContext* muxer, Encoder& e) {
  const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
  e.codec = avcodec_alloc_context3(png);
  e.codec->width = 64;
  e.codec->height = 64;
  e.codec->pix_fmt = AV_PIX_FMT_RGB24;
  e.codec->time_base = {1, 25};
  Check(avcodec_open2(e.codec, png, nullptr), "open cover encoder");
  e.stream = avformat_new_stream(muxer, nullptr);
  e.stream->disposition |= AV_DISPOSITION_ATTACHED_PIC;
  e.stream->time_base = e.codec->time_base;
  Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), "cover parameters");
}

// Needs the header already written. It expects the packet straight after the one frame, without
// draining, and throws otherwise. The time stamp is 0, which is the same in any time base, so
// nothing is rescaled.
void WriteCover(AVFormatContext* muxer, Encoder& e) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_RGB24;
  frame->width = 64;
  frame->height = 64;
  Check(av_frame_get_buffer(frame, 0), "cover frame");
  // Filled row by row because a row may be padded beyond its 192 bytes.
  for (int y = 0; y < 64; ++y) memset(frame->data[0] + y * frame->linesize[0], 200, 64 * 3);
  frame->pts = 0;
  Check(avcodec_send_frame(e.codec, frame), "send cover");
  AVPacket* packet = av_packet_alloc();
  Check(avcodec_receive_packet(e.codec, packet), "encode cover");
  packet->stream_index = e.stream->index;
  packet->flags |= AV_PKT_FLAG_KEY;
  packet->pts = packet->dts = 0;
  Check(av_write_frame(muxer, packet), "write cover");
  av_packet_free(&packet);
  av_frame_free(&frame);
}

// The sound's stretches: one in the format of audioRate and audioChannels, or
// the audioParts.
std::vector<AudioPart> AudioPartsOf(const SourceSpec& spec, double videoSeconds) {
  // Listed parts override audioSeconds; without them a negative audioSeconds means as long as the
  // picture.
  if (!spec.audioParts.empty()) return spec.audioParts;
  return {{spec.audioChannels, spec.audioRate, spec.audioSeconds < 0 ? videoSeconds : spec.audioSeconds}};
}

}  // namespace

// Reads back what NumberedLuma drew, or gives -1 if the plane is too small. It samples the middle
// row at the centre of each stripe, x 16 to 240 at width 256, away from edges blurred by
// compression. The threshold 132 lies about halfway between 30 and 235.
int NumberShown(const std::vector<uint8_t>& luma, int width, int height) {
  if (luma.size() < size_t(width) * size_t(height)) return -1;
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int x = (2 * bit + 1) * width / 16;
    if (luma[size_t(height / 2) * size_t(width) + size_t(x)] > 132) number |= 1 << bit;
  }
  return number;
}

// Opens the encoders, writes the header, then feeds pictures and sound in time order, drains the
// encoders and writes the trailer. Streams must exist before the header, and packets may only
// follow it.
void MakeSourceVideo(const QString& path, const SourceSpec& spec) {
  av_log_set_level(AV_LOG_ERROR);
  Muxed m;
  const QByteArray name = QFile::encodeName(path);
  Check(avformat_alloc_output_context2(&m.muxer, nullptr, spec.container, name.constData()), "muxer");
  const double seconds = spec.frames * av_q2d(av_inv_q(spec.frameRate));
  const std::vector<AudioPart> parts = AudioPartsOf(spec, seconds);
  // AC-3 states rate and layout in its own frames, so a single stream can change format midway.
  const AVCodecID audioCodec = spec.audioParts.empty() ? AV_CODEC_ID_AAC : AV_CODEC_ID_AC3;
  Encoder video, cover;
  std::vector<Encoder> audio(spec.audio ? parts.size() : 0);
  if (spec.video) OpenVideo(m.muxer, video, spec);
  if (spec.cover) AddCover(m.muxer, cover);
  for (size_t p = 0; p < audio.size(); ++p)
    OpenAudio(m.muxer, audio[p], audioCodec, parts[p].channels, parts[p].rate, p ? audio[0].stream : nullptr);
  Check(avio_open(&m.muxer->pb, name.constData(), AVIO_FLAG_WRITE), "open output");
  Check(avformat_write_header(m.muxer, nullptr), "header");
  // The muxer may have chosen its own time bases.
  if (spec.video) video.offset = std::llround(spec.videoStart / av_q2d(video.stream->time_base));
  // Only the first part is placed here; the loop places later ones once it knows where the
  // previous one ended. In a 1/1000 time base, a start of 0.7 seconds becomes 700.
  if (!audio.empty()) audio[0].offset = std::llround(spec.audioStart / av_q2d(audio[0].stream->time_base));
  if (spec.cover) WriteCover(m.muxer, cover);

  AVFrame* frame = av_frame_alloc();
  const double frameSeconds = av_q2d(av_inv_q(spec.frameRate));
  // Audio and video interleaved by time, as a camera writes them.
  int videoDone = 0;
  size_t part = 0;
  int64_t partDone = 0;  // samples of the current part
  double partStart = spec.audioStart;
  for (;;) {
    // 1e18 stands for a finished or absent track, so the other one wins the comparison below.
    const double videoTime = spec.video && videoDone < spec.frames ? spec.videoStart + videoDone * frameSeconds : 1e18;
    // Ends a part once its length is reached, draining its encoder before the next one writes to
    // the same stream. The next start uses the samples really sent: 1.5 seconds at 48000 is 72000
    // samples, but 47 AC-3 frames of 1536 make 72192, so it starts at 1.504.
    while (part < audio.size() && partDone >= std::llround(parts[part].seconds * parts[part].rate)) {
      Write(m.muxer, audio[part], nullptr);
      partStart += double(partDone) / parts[part].rate;
      partDone = 0;
      if (++part < audio.size()) audio[part].offset = std::llround(partStart / av_q2d(audio[part].stream->time_base));
    }
    const double audioTime = part < audio.size() ? partStart + double(partDone) / parts[part].rate : 1e18;
    if (videoTime >= 1e18 && audioTime >= 1e18) break;
    // Drops the old buffer, which the encoder may still hold, and resets the fields, so both
    // branches fill in everything again.
    av_frame_unref(frame);
    if (videoTime <= audioTime) {
      frame->format = AV_PIX_FMT_YUV420P;
      frame->width = spec.width;
      frame->height = spec.height;
      Check(av_frame_get_buffer(frame, 0), "video frame");
      FillPicture(frame, videoDone, spec);
      frame->pts = av_rescale_q(videoDone, av_inv_q(spec.frameRate), video.codec->time_base);
      ++videoDone;
      Write(m.muxer, video, frame);
    } else {
      Encoder& a = audio[part];
      frame->format = AV_SAMPLE_FMT_FLTP;
      // Whole codec frames only, so a part can run past its length by less than one frame.
      frame->nb_samples = a.codec->frame_size;
      frame->sample_rate = a.codec->sample_rate;
      av_channel_layout_copy(&frame->ch_layout, &a.codec->ch_layout);
      Check(av_frame_get_buffer(frame, 0), "audio frame");
      FillTone(frame, partDone, audioTime, spec);
      // Counts from 0 in each part; the encoder's offset moves it to its place in the file.
      frame->pts = partDone;
      partDone += frame->nb_samples;
      Write(m.muxer, a, frame);
    }
  }
  av_frame_free(&frame);
  // The sound encoders were drained as their parts ended; the video encoder may still hold
  // packets, which must go out before the trailer.
  if (spec.video) Write(m.muxer, video, nullptr);
  Check(av_write_trailer(m.muxer), "trailer");
}

}  // namespace sourcefixtures
