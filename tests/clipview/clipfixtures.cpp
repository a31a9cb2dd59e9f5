// SPDX-License-Identifier: MIT
#include "clipfixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "dpgbytes.h"

namespace clipfixtures {

namespace {

// Encodes synthetic pictures and a sine tone with FFmpeg and joins the two streams behind a DPG
// header, all in memory. EncodeInto is the shared send-and-drain step: the video and audio
// encoders pass it frames and then a null frame, and get their packets back through a callback.
// MakeClip and MakeSeekClip derive the sound's length from the frame count and the frame rate,
// then hand both streams to MakeDpg, which works out the offsets. A negative FFmpeg result that
// reaches Check ends the work with std::runtime_error.
void Check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string("fixture encoding failed: ") + what);
}

// Sends one frame (or the flush) and appends every packet that comes out.
void EncodeInto(AVCodecContext* codec, AVFrame* frame, const std::function<void(AVPacket*)>& take) {
  // A null frame puts the encoder into draining mode, after which it takes no more frames, so the
  // flush has to come last.
  Check(avcodec_send_frame(codec, frame), "send frame");
  AVPacket* packet = av_packet_alloc();
  // Draining fully here keeps the next send from being refused with EAGAIN. The loop ends when the
  // encoder wants more input, or at end of stream after the flush.
  while (avcodec_receive_packet(codec, packet) == 0) {
    // The packet's data is released right after the callback, so take must write it out or copy it
    // before it returns.
    take(packet);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

// A solid frame with a white square that moves along the bottom edge, so
// that a still of the playing clip shows motion.
void FillFrame(AVFrame* f, Rgb c, int index) {
  // BT.601 limited range, as MPEG-1 decoders turn it back.
  const double y = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
  // The weights of each chroma row add up to zero, so greys land on 128. FrameColour(0), which is
  // (200, 40, 40), becomes Y 91, Cb 104, Cr 198.
  const double cb = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255;
  const double cr = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255;
  // Rows are filled one by one because linesize can be larger than the width.
  for (int row = 0; row < f->height; ++row)
    std::memset(f->data[0] + row * f->linesize[0], int(std::lround(y)), size_t(f->width));
  for (int row = 0; row < f->height / 2; ++row) {
    std::memset(f->data[1] + row * f->linesize[1], int(std::lround(cb)), size_t(f->width / 2));
    std::memset(f->data[2] + row * f->linesize[2], int(std::lround(cr)), size_t(f->width / 2));
  }
  // An even side lets side / 2 chroma samples cover the square exactly: a height of 48 gives 12, a
  // height of 44 gives 11 and then 10.
  const int side = (f->height / 4) & ~1;
  // Heights below 8 give a side of 0. A width no larger than the side would make the modulus below
  // zero or negative.
  if (side == 0 || f->width <= side) return;
  // The remainder is taken before the mask, so x is even and x + side stays within the width. At
  // 64x48 the square moves 4 pixels a frame and is back at the left edge at index 13 (52 % 52).
  const int x = (index * 4) % (f->width - side) & ~1;
  for (int row = f->height - side; row < f->height; ++row)
    std::memset(f->data[0] + row * f->linesize[0] + x, 235, size_t(side));
  // Neutral chroma under luma 235 makes the square white; without it the square would keep the
  // frame's tint.
  for (int row = (f->height - side) / 2; row < f->height / 2; ++row) {
    std::memset(f->data[1] + row * f->linesize[1] + x / 2, 128, size_t(side / 2));
    std::memset(f->data[2] + row * f->linesize[2] + x / 2, 128, size_t(side / 2));
  }
}

// Owns the encoder and its frame, so both are freed when a Check in EncodeTone throws.
struct AudioEncoder {
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  ~AudioEncoder() {
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }
};

// Encodes the tone with the named encoder; each packet goes to take.
void EncodeTone(const char* encoderName, AVSampleFormat format, int rate, int channels, int ms, int toneHz, int kbps,
                const std::function<void(AVCodecContext*)>& opened, const std::function<void(AVPacket*)>& take) {
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) throw std::runtime_error(std::string("no encoder ") + encoderName);
  AudioEncoder e;
  e.codec = avcodec_alloc_context3(encoder);
  e.codec->sample_rate = rate;
  e.codec->sample_fmt = format;
  av_channel_layout_default(&e.codec->ch_layout, channels);
  e.codec->bit_rate = kbps > 0 ? kbps * 1000 : channels * 64000;
  e.codec->time_base = {1, rate};
  Check(avcodec_open2(e.codec, encoder, nullptr), "open audio encoder");
  // The callback runs once the encoder is open and before any packet, because a muxer needs the
  // finished codec parameters for its header.
  opened(e.codec);
  const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
  // Widened to 64 bits before multiplying, so long clips do not overflow.
  const int64_t total = int64_t(rate) * ms / 1000;
  e.frame = av_frame_alloc();
  // Whole frames are sent, the last one filled up with silence. With 1152-sample MP2 frames, 32000
  // samples take 28 frames, the last 256 samples being zero.
  for (int64_t done = 0; done < total; done += frameSize) {
    e.frame->nb_samples = frameSize;
    e.frame->format = format;
    e.frame->sample_rate = rate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    Check(av_frame_get_buffer(e.frame, 0), "audio frame");
    for (int i = 0; i < frameSize; ++i) {
      // The phase comes from the absolute sample number, so the tone runs on without a jump
      // between frames.
      const double v = done + i < total ? 0.5 * std::sin(2 * M_PI * toneHz * double(done + i) / rate) : 0.0;
      for (int c = 0; c < channels; ++c) {
        // S16 is interleaved in one plane, while the planar float format has a plane for each
        // channel.
        if (format == AV_SAMPLE_FMT_S16)
          reinterpret_cast<int16_t*>(e.frame->data[0])[i * channels + c] = int16_t(v * 32767);
        else
          reinterpret_cast<float*>(e.frame->data[c])[i] = float(v);
      }
    }
    e.frame->pts = done;
    EncodeInto(e.codec, e.frame, take);
    // Drops the buffer along with the frame's fields, which is why each pass sets them anew. The
    // encoder may still hold its own reference to the samples.
    av_frame_unref(e.frame);
  }
  EncodeInto(e.codec, nullptr, take);
}

QByteArray ToBytes(AVPacket* p) { return QByteArray(reinterpret_cast<const char*>(p->data), p->size); }

}  // namespace

Rgb FrameColour(int i) {
  static const Rgb colours[] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40}};
  return colours[i % 4];
}

QByteArray EncodeMpeg1Video(int w, int h, int frames, int fps) {
  return EncodeMpeg1Gops(w, h, frames, fps, GopShape{}).bytes;
}

EncodedVideo EncodeMpeg1Gops(int w, int h, int frames, int fps, const GopShape& shape) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  codec->width = w;
  codec->height = h;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  codec->time_base = {1, fps};
  codec->framerate = {fps, 1};
  codec->gop_size = shape.length;
  codec->max_b_frames = shape.bFrames;
  if (shape.closed) codec->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  // A GOP starts only every gop_size frames, never at a scene change.
  av_opt_set_int(codec->priv_data, "sc_threshold", 1000000000, 0);
  codec->bit_rate = 400000;
  Check(avcodec_open2(codec, encoder, nullptr), "open video encoder");
  EncodedVideo out;
  int pictures = 0;
  AVFrame* frame = av_frame_alloc();
  frame->format = codec->pix_fmt;
  frame->width = w;
  frame->height = h;
  Check(av_frame_get_buffer(frame, 0), "video frame");
  // Nothing has been appended yet when the offset is taken, so out.bytes.size() is where this
  // packet starts. Adding gop skips whatever precedes the GOP header in the packet, such as a
  // sequence header.
  auto take = [&](AVPacket* p) {
    const QByteArray bytes = ToBytes(p);
    const qsizetype gop = bytes.indexOf(QByteArray("\x00\x00\x01\xB8", 4));
    if (gop >= 0) out.gops.push_back({pictures, int32_t(out.bytes.size() + gop)});
    out.bytes += bytes;
    ++pictures;
  };
  for (int i = 0; i < frames; ++i) {
    // The encoder may still refer to the previous picture while it reorders B-pictures. This gives
    // the frame a buffer of its own before it is painted over.
    Check(av_frame_make_writable(frame), "writable frame");
    FillFrame(frame, FrameColour(i), i);
    frame->pts = i;
    EncodeInto(codec, frame, take);
  }
  EncodeInto(codec, nullptr, take);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  return out;
}

QByteArray EncodeMp2(int rate, int channels, int ms, int toneHz, int kbps) {
  QByteArray out;
  EncodeTone(
      "mp2", AV_SAMPLE_FMT_S16, rate, channels, ms, toneHz, kbps, [](AVCodecContext*) {},
      [&](AVPacket* p) { out += ToBytes(p); });
  return out;
}

QByteArray EncodeOggVorbis(int rate, int channels, int ms, int toneHz) {
  AVFormatContext* muxer = nullptr;
  Check(avformat_alloc_output_context2(&muxer, nullptr, "ogg", nullptr), "ogg muxer");
  Check(avio_open_dyn_buf(&muxer->pb), "memory output");
  AVStream* stream = avformat_new_stream(muxer, nullptr);
  AVRational encoderBase{1, rate};
  auto opened = [&](AVCodecContext* codec) {
    Check(avcodec_parameters_from_context(stream->codecpar, codec), "stream parameters");
    stream->time_base = encoderBase;
    Check(avformat_write_header(muxer, nullptr), "ogg header");
  };
  auto take = [&](AVPacket* p) {
    p->stream_index = stream->index;
    // Writing the header may change the stream's time base, so timestamps are converted from the
    // encoder's.
    av_packet_rescale_ts(p, encoderBase, stream->time_base);
    Check(av_write_frame(muxer, p), "ogg packet");
  };
  EncodeTone("libvorbis", AV_SAMPLE_FMT_FLTP, rate, channels, ms, toneHz, 0, opened, take);
  // The trailer writes out what the muxer still holds, so it must come before the buffer is
  // closed.
  Check(av_write_trailer(muxer), "ogg trailer");
  uint8_t* data = nullptr;
  const int size = avio_close_dyn_buf(muxer->pb, &data);
  QByteArray out(reinterpret_cast<const char*>(data), size);
  av_free(data);
  muxer->pb = nullptr;
  avformat_free_context(muxer);
  return out;
}

QByteArray MakeDpg(const DpgSpec& spec, const QByteArray& audio, const QByteArray& video) {
  // The magic and eight words make 36 bytes; version 1 adds the pixel format, later versions also
  // the GOP list's offset and size.
  const int headerLength = spec.version == 0 ? 36 : spec.version == 1 ? 40 : 48;
  const int32_t audioStart = headerLength + 4;  // behind the thumbnail tag's place
  const int32_t movieStart = audioStart + int32_t(audio.size());
  const char magic[5] = {'D', 'P', 'G', char('0' + spec.version), 0};
  QByteArray bytes = dpgbytes::Words(magic, {spec.totalFrame, spec.framePerSecRaw, spec.soundRate, spec.soundChannels,
                                             audioStart, int32_t(audio.size()), movieStart, int32_t(video.size())});
  if (spec.version >= 2) {
    dpgbytes::PutWord(bytes, 36, uint32_t(movieStart + video.size()));  // the GOP list behind the video
    dpgbytes::PutWord(bytes, 40, uint32_t(spec.gopList.size()));
  }
  // The pixel format is the header's last word: at 36 in version 1, at 44 from version 2 on.
  if (spec.version >= 1) dpgbytes::PutWord(bytes, headerLength - 4, uint32_t(spec.pixelFormat));
  bytes += spec.thumbnail ? QByteArray("THM0") : QByteArray(4, '\0');
  return bytes + audio + video + (spec.version >= 2 ? spec.gopList : QByteArray());
}

QByteArray GopListBytes(const std::vector<EncodedVideo::Gop>& gops) {
  QByteArray bytes;
  // Each PutWord grows the array, so the offset lands behind the frame number. Frame 10 at offset
  // 500 becomes 0A 00 00 00 F4 01 00 00.
  for (const EncodedVideo::Gop& g : gops) {
    dpgbytes::PutWord(bytes, bytes.size(), uint32_t(g.frame));
    dpgbytes::PutWord(bytes, bytes.size(), uint32_t(g.offset));
  }
  return bytes;
}

Clip MakeSeekClip(const ClipSpec& spec) {
  Clip clip;
  clip.video = EncodeMpeg1Gops(spec.w, spec.h, spec.frames, 24, spec.gops);
  // The raw rate counts 1/256 frames a second and must not be 0. 36 frames at 128 (half a frame a
  // second) last 72000 ms.
  const int ms = int(int64_t(spec.frames) * 1000 * 256 / spec.framePerSecRaw);
  clip.audio =
      spec.soundKind == 3 ? EncodeOggVorbis(spec.rate, spec.channels, ms) : EncodeMp2(spec.rate, spec.channels, ms);
  DpgSpec dpg;
  dpg.version = spec.version;
  dpg.totalFrame = spec.frames;
  dpg.framePerSecRaw = spec.framePerSecRaw;
  dpg.soundRate = spec.rate;
  // The header's soundChannels word carries the kind of sound, not the channel count.
  dpg.soundChannels = spec.soundKind;
  if (spec.gopList) dpg.gopList = GopListBytes(clip.video.gops);
  clip.bytes = MakeDpg(dpg, clip.audio, clip.video.bytes);
  return clip;
}

QByteArray MakeClip(int w, int h, int frames, int soundKind, int rate, int channels) {
  // Rounds down to whole milliseconds: 25 frames give 1041.
  const int ms = frames * 1000 / 24;
  const QByteArray audio = soundKind == 3 ? EncodeOggVorbis(rate, channels, ms) : EncodeMp2(rate, channels, ms);
  DpgSpec spec;
  spec.totalFrame = frames;
  spec.soundRate = rate;
  spec.soundChannels = soundKind;
  return MakeDpg(spec, audio, EncodeMpeg1Video(w, h, frames, 24));
}

void WriteFile(const QString& path, const QByteArray& data) { dpgbytes::WriteFile(path, data); }

}  // namespace clipfixtures
