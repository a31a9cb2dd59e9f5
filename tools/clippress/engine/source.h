// SPDX-License-Identifier: MIT
#pragma once
// A source video opened with FFmpeg: its container, its video stream (and
// first audio stream, if any) and their decoders. Whatever FFmpeg reads
// (MP4, MKV, WebM, AVI, MOV, MPEG...) opens here.
#include <QString>

#include "common/picture.h"
#include "fitting.h"
#include "settings.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

struct AvCodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;

// FFmpeg's text for an error code.
QString AvErrorText(int code);

class SourceClip {
 public:
  SourceClip() = default;
  ~SourceClip();
  SourceClip(const SourceClip&) = delete;
  SourceClip& operator=(const SourceClip&) = delete;

  // Opens path; on failure returns false with problem() saying why, in the
  // run's language (not a regular file, not a video, no video stream, a rate
  // of 0...). FFmpeg is handed the file itself, never a name it could take
  // for a protocol ("concat:x.mp4", "pipe:0").
  bool open(const QString& path);
  const QString& problem() const { return problem_; }
  const QString& path() const { return path_; }

  AVFormatContext* format() const { return format_; }
  AVStream* videoStream() const { return format_->streams[videoIndex_]; }
  AVStream* audioStream() const { return audioIndex_ >= 0 ? format_->streams[audioIndex_] : nullptr; }
  int videoIndex() const { return videoIndex_; }
  int audioIndex() const { return audioIndex_; }
  // The frame rate the source announces (never 0 after a successful open).
  AVRational frameRate() const { return frameRate_; }
  // The length in seconds as the container announces it, from the earliest
  // stream's start to the latest stream's end; 0 when unknown.
  double seconds() const;
  // Where the picture starts, in seconds on the container's clock: the time
  // line of the DPG starts here. Read once on opening, since the demuxer
  // goes on refining the streams' start times while it reads.
  double videoStart() const { return videoStart_; }
  // Where the container's announced length starts (its earliest stream).
  double containerStart() const { return containerStart_; }
  // How players turn the decoded picture for showing (a phone's portrait
  // video is stored lying on its side with a display matrix).
  Orientation orientation() const { return orientation_; }

  // A decoder for the video or the audio stream, opened; nullptr with
  // problem() set when FFmpeg has none.
  CodecContextPtr openDecoder(int streamIndex, int threads);

 private:
  void fail(const QString& text);

  AVFormatContext* format_ = nullptr;
  int videoIndex_ = -1, audioIndex_ = -1;
  AVRational frameRate_{0, 1};
  double videoStart_ = 0, containerStart_ = 0;
  Orientation orientation_;
  QString path_, problem_;
};

// What the window's queue shows of a file: its length, or why it cannot be
// converted.
struct SourceFacts {
  double seconds = 0;
  bool hasAudio = false;
  QString problem;
};
SourceFacts ProbeSource(const QString& path);

// The first frame fitted into 256x192 as the DPG will show it; a null picture
// with error set when the file gives none.
Picture PreviewFirstFrame(const QString& path, FitMode mode, QString* error);
