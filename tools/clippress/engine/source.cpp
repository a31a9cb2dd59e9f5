// SPDX-License-Identifier: MIT
#include "source.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

extern "C" {
#include <libavutil/display.h>
}

#include "common/mltext.h"
#include "fitting.h"

// Opens a video with FFmpeg, picks its streams, notes its timing and orientation, and hands out
// decoders for it. SourceClip::open has to succeed before the stream accessors, seconds or
// openDecoder are used, since they dereference the container. Failures go through fail, which
// keeps the text for problem() and closes the container. ProbeSource and PreviewFirstFrame each
// work on a short-lived clip of their own.
QString AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

SourceClip::~SourceClip() {
  if (format_) avformat_close_input(&format_);
}

// text must still hold %1 for the file's name. Closing sets format_ to null, so after a failure
// only problem() and path() remain useful.
void SourceClip::fail(const QString& text) {
  problem_ = text.arg(QFileInfo(path_).fileName());
  if (format_) avformat_close_input(&format_);
}

namespace {
double Seconds(int64_t timestamp, AVRational timeBase) { return double(timestamp) * av_q2d(timeBase); }

// FFmpeg reads "concat:x.mp4" or "pipe:0.mp4" as protocols even in a
// relative name; through the file protocol with an absolute path it can only
// open the file.
QByteArray FileUrl(const QString& path) {
  return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

// Whether path (its link followed) is a regular file: opening a FIFO or a
// device would wait for ever or read without end.
bool IsRegularFile(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}
}  // namespace

bool SourceClip::open(const QString& path) {
  path_ = path;
  // The reasons reach the user through problem(); FFmpeg's own log would
  // only scroll past in a terminal.
  av_log_set_level(AV_LOG_QUIET);
  // A missing path passes this test on purpose, so that avformat_open_input reports it with the
  // system's own reason.
  if (QFileInfo::exists(path) && !IsRegularFile(path)) {
    fail(
        GetMLStr(QStringLiteral("%1 is not a video file but a folder, a FIFO or a device.|"
                                "%1 は動画ファイルではなく、フォルダ、FIFO またはデバイスです。")));
    return false;
  }
  if (int rc = avformat_open_input(&format_, FileUrl(path).constData(), nullptr, nullptr); rc < 0) {
    format_ = nullptr;
    // Putting "%1" back in place of %1 keeps the marker for fail: only %2 is filled here, and fail
    // then sets the file's name.
    fail(GetMLStr(QStringLiteral("%1 cannot be read as a video (%2).|%1 は動画として読み込めません（%2）。"))
             .arg(QStringLiteral("%1"), AvErrorText(rc)));
    return false;
  }
  if (int rc = avformat_find_stream_info(format_, nullptr); rc < 0) {
    fail(GetMLStr(QStringLiteral("%1 is damaged or not a video (%2).|%1 は壊れているか動画ではありません（%2）。"))
             .arg(QStringLiteral("%1"), AvErrorText(rc)));
    return false;
  }
  videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A cover picture attached to an audio file is a video stream of one frame, not a video.
  if (videoIndex_ < 0 || (format_->streams[videoIndex_]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    fail(GetMLStr(QStringLiteral("%1 has no video stream.|%1 には映像がありません。")));
    return false;
  }
  // Passing the video's index makes FFmpeg prefer sound from the same programme. A negative result
  // is no failure: audioStream() then gives nullptr.
  audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
  frameRate_ = av_guess_frame_rate(format_, videoStream(), nullptr);
  if (frameRate_.num <= 0 || frameRate_.den <= 0) {
    fail(GetMLStr(QStringLiteral("%1 gives its video a frame rate of 0.|%1 の映像のフレームレートが 0 です。")));
    return false;
  }
  if (videoStream()->codecpar->width <= 0 || videoStream()->codecpar->height <= 0) {
    fail(GetMLStr(QStringLiteral("%1 gives its video no picture size.|%1 の映像には画面サイズがありません。")));
    return false;
  }
  const AVStream* video = videoStream();
  // Container times count microseconds, stream times count the stream's own time base: a video
  // start of 9000 at 1/90000 is 0.1 s. A video without a start time takes the container's.
  containerStart_ = format_->start_time != AV_NOPTS_VALUE ? Seconds(format_->start_time, AV_TIME_BASE_Q) : 0.0;
  videoStart_ = video->start_time != AV_NOPTS_VALUE ? Seconds(video->start_time, video->time_base) : containerStart_;
  orientation_ = OrientationOfDisplayMatrix(
      reinterpret_cast<const int32_t*>(av_stream_get_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
  return true;
}

double SourceClip::seconds() const {
  // An unknown duration is AV_NOPTS_VALUE, which is negative, so the test for more than 0 catches
  // it too. A duration of 90500000 gives 90.5 s.
  if (format_->duration > 0) return Seconds(format_->duration, AV_TIME_BASE_Q);
  const AVStream* video = videoStream();
  return video->duration > 0 ? Seconds(video->duration, video->time_base) : 0.0;
}

// The caller owns the decoder. A failure here also closes the container, so the clip cannot be
// used for another stream afterwards.
CodecContextPtr SourceClip::openDecoder(int streamIndex, int threads) {
  const AVCodecParameters* parameters = format_->streams[streamIndex]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
  CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
  if (codec && avcodec_parameters_to_context(codec.get(), parameters) >= 0) {
    codec->thread_count = threads;
    // Tells the decoder the unit of the packets' time stamps, which it cannot learn from the codec
    // parameters.
    codec->pkt_timebase = format_->streams[streamIndex]->time_base;
    if (avcodec_open2(codec.get(), decoder, nullptr) >= 0) return codec;
  }
  // The codec's name is looked up while the argument is built, before fail closes the container
  // that owns parameters.
  fail(GetMLStr(QStringLiteral("%1 uses a codec that cannot be decoded here (%2).|"
                               "%1 の圧縮形式はここでは復号できません（%2）。"))
           .arg(QStringLiteral("%1"), QString::fromUtf8(avcodec_get_name(parameters->codec_id))));
  return nullptr;
}

// No decoder is opened, so a file whose codec FFmpeg cannot decode still comes back without a
// problem.
SourceFacts ProbeSource(const QString& path) {
  SourceClip clip;
  SourceFacts facts;
  if (!clip.open(path)) {
    facts.problem = clip.problem();
    return facts;
  }
  facts.seconds = clip.seconds();
  facts.hasAudio = clip.audioStream() != nullptr;
  return facts;
}

Picture PreviewFirstFrame(const QString& path, FitMode mode, QString* error) {
  SourceClip clip;
  CodecContextPtr decoder;
  if (clip.open(path)) decoder = clip.openDecoder(clip.videoIndex(), 1);
  // A null decoder covers both a failed open and a failed openDecoder; problem() holds the reason
  // in either case.
  if (!decoder) {
    if (error) *error = clip.problem();
    return {};
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Picture picture;
  bool more = true;
  while (picture.isNull() && more) {
    more = av_read_frame(clip.format(), packet) >= 0;
    if (more && packet->stream_index != clip.videoIndex()) {
      av_packet_unref(packet);
      continue;
    }
    // Once reading ends, a null packet drains the decoder, so a picture it was still holding back,
    // as in a very short file, is not lost. The result is not checked: after a packet that fails
    // to decode, the loop goes on to the next.
    avcodec_send_packet(decoder.get(), more ? packet : nullptr);
    av_packet_unref(packet);
    if (avcodec_receive_frame(decoder.get(), frame) == 0) {
      FrameFitter fitter(mode, clip.orientation());
      // The fitted frame belongs to this code and is freed once copied into a Picture. When
      // fitting fails, picture stays null and the loop tries a later frame.
      if (AVFrame* fitted = fitter.fit(frame)) {
        picture = FrameToPicture(fitted);
        av_frame_free(&fitted);
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  if (picture.isNull() && error)
    *error =
        GetMLStr(QStringLiteral("%1 gives no picture.|%1 から画像が得られません。")).arg(QFileInfo(path).fileName());
  return picture;
}
