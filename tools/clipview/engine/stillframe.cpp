// SPDX-License-Identifier: MIT
#include "stillframe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "common/atomicfile.h"
#include "common/messages.h"
#include "common/pictures.h"
#include "dpg.h"
#include "dssupport.h"
#include "playmath.h"
#include "seekindex.h"

// Decodes a single frame of a DPG into a picture and writes pictures as PNG files. StillFrame
// checks the header, the video and the frame number in turn and returns at the first failure,
// before any decoding. It then waits for the GOP index to name a starting point and decodes
// forward from there. WritePng encodes the picture in memory first, so a failed encoding returns
// before the output file is opened.
std::optional<Picture> StillFrame(const QString& path, int64_t frame, QString* error) {
  auto fail = [&](const QString& text) -> std::optional<Picture> {
    if (error) *error = text;
    return std::nullopt;
  };
  TDpgHeader header;
  int64_t fileSize = 0;
  QString readError;
  if (ReadDpgHeader(path, header, fileSize, &readError) == 0)
    return fail(readError.isEmpty() ? path + QStringLiteral(": no DPG file.") : readError);
  if (const QString problem = VideoProblem(header, fileSize); !problem.isEmpty())
    return fail(path + QStringLiteral(": ") + problem);
  if (frame < 0 || frame >= header.TotalFrame)
    return fail(path + QString::asprintf(": frame %lld is outside the file (frames 0 to %d).",
                                         static_cast<long long>(frame), header.TotalFrame - 1));
  SeekIndexer index(path, header, fileSize);
  const GopStart gop = index.video().RestartAtOrBefore(int32_t(frame));
  RecordingMessenger quiet;  // the frame rate is known to be non-zero
  TDSSupport video(quiet);
  QString openError;
  if (!video.OpenVideo({path, header.MovieDataStart, header.MovieDataSize}, 0, 0, header.FramePerSec, &openError))
    return fail(path + QStringLiteral(": the video stream cannot be decoded (") + openError + QStringLiteral(")."));
  Picture picture = MakeBlankBitmap(video.width(), video.height());
  // The order matters, and each step runs only if the one before worked: with a restart at frame
  // 15, frame 20 needs 5 frames skipped before the next one is fetched.
  if (!video.SeekToGop(gop.offset) || !video.SkipFrames(frame - gop.frame()) || !video.GetFrame(picture, false))
    return fail(path + QString::asprintf(": the video stream ends before frame %lld.", static_cast<long long>(frame)));
  ExpandPixelBits(picture, header.PixelFormat);
  return picture;
}

namespace {

// The picture as one PNG file in memory, through FFmpeg's PNG encoder.
QByteArray EncodePng(const Picture& picture) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!encoder) return {};
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  QByteArray bytes;
  codec->width = picture.width;
  codec->height = picture.height;
  codec->pix_fmt = AV_PIX_FMT_RGB24;
  // FFmpeg does not open a video encoder without a time base; a single picture has no timing, so
  // any valid value will do.
  codec->time_base = {1, 1};
  frame->width = picture.width;
  frame->height = picture.height;
  frame->format = AV_PIX_FMT_RGB24;
  if (avcodec_open2(codec, encoder, nullptr) == 0 && av_frame_get_buffer(frame, 0) == 0) {
    for (int y = 0; y < picture.height; ++y) {
      const uint8_t* from = picture.row(y);
      // Rows of the FFmpeg frame may be padded, so each starts at a multiple of linesize, not of 3
      // * width.
      uint8_t* to = frame->data[0] + y * frame->linesize[0];
      for (int x = 0; x < picture.width; ++x) {
        // The picture holds blue first and RGB24 wants red first, so the outer two bytes change
        // places.
        to[3 * x] = from[3 * x + 2];
        to[3 * x + 1] = from[3 * x + 1];
        to[3 * x + 2] = from[3 * x];
      }
    }
    // The null frame marks the end of the input, so that the encoder gives out everything it still
    // holds.
    if (avcodec_send_frame(codec, frame) == 0 && avcodec_send_frame(codec, nullptr) == 0)
      while (avcodec_receive_packet(codec, packet) == 0) {
        bytes.append(reinterpret_cast<const char*>(packet->data), packet->size);
        av_packet_unref(packet);
      }
  }
  // Reached after a failure too; bytes is then empty, which WritePng takes as the sign that
  // encoding failed.
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  return bytes;
}

}  // namespace

QString WritePng(const Picture& picture, const QString& path) {
  const QByteArray png = EncodePng(picture);
  if (png.isEmpty()) return path + QStringLiteral(": the picture cannot be encoded as PNG.");
  AtomicFile out(path);
  if (!out.open()) return out.error();
  out.device().write(png);
  return out.commit();
}
