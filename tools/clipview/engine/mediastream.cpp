// SPDX-License-Identifier: MIT
#include "mediastream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Presents a byte range of a file to FFmpeg as if it were a whole file. FFmpeg calls back into
// Read and Seek, which share position_, an offset from start_ that stays between 0 and size_. The
// open method builds descriptor, I/O context, demuxer and decoder in that order, each resting on
// the one before, and a failure at any step goes through close, which copes with a half-built
// chain.
constexpr int kIOBufferSize = 64 * 1024;
// The streams are raw or Ogg: a short look is enough to find their
// parameters, and a damaged stream cannot keep the open step busy.
constexpr int64_t kProbeBytes = 1 << 20;

QString AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}
}  // namespace

MediaStream::~MediaStream() { close(); }

int MediaStream::Read(void* opaque, uint8_t* buffer, int size) {
  auto* self = static_cast<MediaStream*>(opaque);
  const int64_t left = self->size_ - self->position_;
  if (left <= 0) return AVERROR_EOF;
  // A request is cut at the end of the range: with size_ 100000 and position_ 65536, asking for
  // 65536 bytes reads 34464.
  const size_t want = size_t(std::min<int64_t>(size, left));
  ssize_t got;
  do {
    // pread takes an absolute offset, so position_ alone says where reading goes on; a call
    // interrupted by a signal is repeated.
    got = pread(self->fd_, buffer, want, off_t(self->start_ + self->position_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;  // the file shrank under us
  self->position_ += got;
  return int(got);
}

int64_t MediaStream::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<MediaStream*>(opaque);
  int64_t target;
  // AVSEEK_FORCE is a flag that may be added to whence, so it is masked out before the comparison.
  switch (whence & ~AVSEEK_FORCE) {
    // FFmpeg asks for the length this way; position_ must not move.
    case AVSEEK_SIZE:
      return self->size_;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = self->position_ + offset;
      break;
    case SEEK_END:
      target = self->size_ + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A target equal to size_ is allowed; the next Read then reports the end.
  if (target < 0 || target > self->size_) return AVERROR(EINVAL);
  self->position_ = target;
  return target;
}

bool MediaStream::open(const StreamRange& range, const char* formatName, int mediaType, QString* error) {
  close();
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    close();
    return false;
  };
  fd_ = ::open(QFile::encodeName(range.path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    return fail(range.path + QStringLiteral(": cannot be read (") + QString::fromLocal8Bit(strerror(errno)) + u')');
  start_ = range.start;
  size_ = range.size;
  position_ = 0;

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  // FFmpeg keeps this pointer for its callbacks, so the object must stay at its address while
  // open.
  io_ = avio_alloc_context(buffer, kIOBufferSize, 0, this, &MediaStream::Read, nullptr, &MediaStream::Seek);
  if (!io_) {
    // No context has taken over the buffer yet, so close would not find it.
    av_free(buffer);
    return fail(QStringLiteral("out of memory"));
  }
  format_ = avformat_alloc_context();
  if (!format_) return fail(QStringLiteral("out of memory"));
  format_->pb = io_;
  // With this flag avformat_close_input leaves io_ alone, and close frees it itself.
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->probesize = kProbeBytes;
  const AVInputFormat* input = av_find_input_format(formatName);
  if (int rc = avformat_open_input(&format_, nullptr, input, nullptr); rc < 0) {
    format_ = nullptr;  // freed by avformat_open_input
    return fail(AvError(rc));
  }
  if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0) return fail(AvError(rc));
  const AVCodec* decoder = nullptr;
  streamIndex_ = av_find_best_stream(format_, AVMediaType(mediaType), -1, -1, &decoder, 0);
  if (streamIndex_ < 0 || !decoder) return fail(QStringLiteral("no stream that FFmpeg can decode"));
  codec_ = avcodec_alloc_context3(decoder);
  if (!codec_) return fail(QStringLiteral("out of memory"));
  if (int rc = avcodec_parameters_to_context(codec_, format_->streams[streamIndex_]->codecpar); rc < 0)
    return fail(AvError(rc));
  codec_->thread_count = 1;  // one frame at a time, in order
  if (int rc = avcodec_open2(codec_, decoder, nullptr); rc < 0) return fail(AvError(rc));
  return true;
}

void MediaStream::close() {
  avcodec_free_context(&codec_);
  // The demuxer goes before the I/O context it reads through. The buffer is freed through io_,
  // since FFmpeg may have replaced the one allocated in open.
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  streamIndex_ = -1;
}
