// SPDX-License-Identifier: MIT
#include "dpgcheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdlib>
#include <functional>

namespace dpgcheck {

namespace {
// Splits the stream with FFmpeg's parser and decodes every packet; each
// decoded frame goes to take. False when the decoder refuses something.
bool Decode(const QByteArray& stream, AVCodecID id, const std::function<void(const AVFrame*)>& take) {
  const AVCodec* decoder = avcodec_find_decoder(id);
  AVCodecParserContext* parser = av_parser_init(id);
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  bool ok = avcodec_open2(codec, decoder, nullptr) >= 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet may yield no frame or several, so the decoder is emptied after each send. The same
  // AVFrame is reused for every picture, so take has to copy what it wants to keep.
  auto send = [&](AVPacket* p) {
    if (avcodec_send_packet(codec, p) < 0) ok = false;
    while (avcodec_receive_frame(codec, frame) == 0) take(frame);
  };
  QByteArray padded = stream;
  // FFmpeg may read a little beyond the end of its input, so zero bytes follow the data. The
  // length in left excludes them, which keeps them from being parsed as stream content.
  padded.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
  const auto* data = reinterpret_cast<const uint8_t*>(padded.constData());
  int left = int(stream.size());
  while (ok && left >= 0) {
    uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser, codec, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    data += used;
    if (outSize > 0) {
      packet->data = out;
      packet->size = outSize;
      send(packet);
    }
    // The parser holds back the last packet until it is called with no input. A stream used up in
    // one call thus gets a second one with left at 0, and only then does the loop end.
    if (left == 0) break;  // the parser was flushed
    left -= used;
  }
  // A null packet tells the decoder that the input is over and brings out the frames it still
  // holds for reordering.
  send(nullptr);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  av_parser_close(parser);
  return ok;
}
}  // namespace

DecodedVideo DecodeMpeg1(const QByteArray& stream) {
  DecodedVideo v;
  v.failed = !Decode(stream, AV_CODEC_ID_MPEG1VIDEO, [&](const AVFrame* f) {
    std::vector<uint8_t> luma;
    // Rows are copied one at a time because linesize may be larger than the width, and its padding
    // must not get into the plane.
    for (int y = 0; y < f->height; ++y)
      luma.insert(luma.end(), f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width);
    if (v.frames++ == 0) {
      v.width = f->width;
      v.height = f->height;
      // Copied before luma is moved into the list below; after the move it would be empty.
      v.firstLuma = luma;
    }
    v.lumas.push_back(std::move(luma));
  });
  return v;
}

DecodedAudio DecodeMp2(const QByteArray& stream) {
  DecodedAudio a;
  a.failed = !Decode(stream, AV_CODEC_ID_MP2, [&](const AVFrame* f) {
    a.samples += f->nb_samples;
    a.sampleRate = f->sample_rate;
    a.channels = f->ch_layout.nb_channels;
    for (int c = 0; c < a.channels; ++c)
      for (int i = 0; i < f->nb_samples; ++i) {
        // The samples are planar, with one array per channel. Float samples are scaled by 32767 to
        // share the 16-bit scale, so 0.5 becomes 16383.
        const int s = f->format == AV_SAMPLE_FMT_S16P
                          ? reinterpret_cast<const int16_t*>(f->extended_data[c])[i]
                          : int(reinterpret_cast<const float*>(f->extended_data[c])[i] * 32767);
        a.peak = std::max(a.peak, std::abs(s));
        if (c == 0) a.first.push_back(int16_t(s));
      }
  });
  return a;
}

std::vector<int64_t> StartCodes(const QByteArray& stream, uint8_t code) {
  std::vector<int64_t> at;
  // The bound leaves room for all four bytes, so a prefix at the very end without its code byte is
  // not reported.
  for (qsizetype i = 0; i + 3 < stream.size(); ++i)
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && uint8_t(stream[i + 3]) == code) at.push_back(i);
  return at;
}

std::vector<int> PictureTypes(const QByteArray& stream) {
  // The sixth byte holds the last two bits of the reference and then the type: 0x50 shifted right
  // by 3 is 10, and its low three bits give 2, a P picture.
  std::vector<int> types;
  // Behind 00 00 01 00: a 10-bit temporal reference, then the 3-bit type.
  for (int64_t at : StartCodes(stream, 0x00)) types.push_back((uint8_t(stream[qsizetype(at + 5)]) >> 3) & 7);
  return types;
}

}  // namespace dpgcheck
