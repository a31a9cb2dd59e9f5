// SPDX-License-Identifier: MIT
#pragma once
// One stream of a DPG file opened for FFmpeg in place: a custom I/O context
// shows FFmpeg only the bytes [start, start + size) of the file, so nothing
// is cut out into temporary files. Shared by the video and the audio decoder.
#include <QString>
#include <cstdint>
#include <memory>

struct AVFormatContext;
struct AVCodecContext;
struct AVIOContext;

// Where a stream lies in its file.
struct StreamRange {
  QString path;
  int64_t start = 0;
  int64_t size = 0;
};

// A demuxer of a named FFmpeg input format ("mpegvideo", "mp3", "ogg") over a
// stream range, and the decoder of its first stream of the wanted kind.
class MediaStream {
 public:
  MediaStream() = default;
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  // mediaType is an AVMediaType. On failure returns false with error set and
  // leaves nothing open.
  bool open(const StreamRange& range, const char* formatName, int mediaType, QString* error);
  void close();
  bool isOpen() const { return codec_ != nullptr; }

  AVFormatContext* format() const { return format_; }
  AVCodecContext* codec() const { return codec_; }
  int streamIndex() const { return streamIndex_; }

 private:
  static int Read(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  int fd_ = -1;
  int64_t start_ = 0, size_ = 0, position_ = 0;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  int streamIndex_ = -1;
};
