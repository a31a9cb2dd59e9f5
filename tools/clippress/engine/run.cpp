// SPDX-License-Identifier: MIT
#include "run.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <thread>

#include "common/atomicfile.h"
#include "common/mltext.h"
#include "packetqueue.h"
#include "source.h"
#include "streams.h"

namespace {
// Packets the demuxer may read ahead of each worker.
constexpr size_t kVideoQueuePackets = 32;
constexpr size_t kAudioQueuePackets = 128;
constexpr qint64 kCopyChunk = 1 << 20;
// The header's 32-bit signed offsets reach this far.
constexpr int64_t kDpgMaxFileSize = INT32_MAX;

// A picture that ends this much before the announced length means the file
// was cut short or is damaged.
double ShortfallAllowed(double seconds) { return std::max(0.5, seconds * 0.05); }

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Appends the staged video stream to the output.
bool AppendFile(QIODevice& from, QIODevice& to) {
  if (!from.seek(0)) return false;
  while (!from.atEnd()) {
    const QByteArray chunk = from.read(kCopyChunk);
    if (chunk.isEmpty() || to.write(chunk) != chunk.size()) return false;
  }
  return true;
}

class Press {
 public:
  Press(const PressJob& job, const PressHooks& hooks)
      : settings_(job.settings), hooks_(hooks), out_(job.output), videoStage_(job.output) {
    result_.source = job.source;
    result_.output = job.output;
  }

  PressResult run();

 private:
  bool fail(const QString& text) {
    result_.reason = text;
    result_.outcome = PressOutcome::Failed;
    return false;
  }
  bool readPackets(const VideoPress& video, const AudioPress& audio, PacketQueue& videoQueue, PacketQueue* audioQueue);
  bool assemble(VideoPress& video, AudioPress& audio);
  void reportProgress(const VideoPress& video, int64_t& shown);

  const PressSettings& settings_;
  const PressHooks& hooks_;
  AtomicFile out_, videoStage_;
  SourceClip clip_;
  AVRational rate_{0, 1};
  int64_t estimated_ = 0;
  PressResult result_;
};

void Press::reportProgress(const VideoPress& video, int64_t& shown) {
  const int64_t frames = video.framesSent();
  if (frames == shown) return;
  shown = frames;
  hooks_.report({frames, estimated_});
}

// The demuxer, on the run's thread: hands every packet to its stream's worker
// until the input ends, a worker fails or a cancel is asked for.
bool Press::readPackets(const VideoPress& video, const AudioPress& audio, PacketQueue& videoQueue,
                        PacketQueue* audioQueue) {
  AVPacket* packet = av_packet_alloc();
  int64_t shown = -1;
  int rc = 0;
  bool cancelled = false;
  while (!video.failed() && !audio.failed() && (rc = av_read_frame(clip_.format(), packet)) >= 0) {
    if (packet->stream_index == clip_.videoIndex())
      videoQueue.push(av_packet_clone(packet));
    else if (audioQueue && packet->stream_index == clip_.audioIndex())
      audioQueue->push(av_packet_clone(packet));
    av_packet_unref(packet);
    reportProgress(video, shown);
    if (hooks_.stopRequested()) {
      cancelled = true;
      break;
    }
  }
  av_packet_free(&packet);
  if (cancelled) {
    result_.outcome = PressOutcome::Cancelled;
    return false;
  }
  if (rc < 0 && rc != AVERROR_EOF)
    return fail(GetMLStr(QStringLiteral("%1 is damaged or cut short: reading stopped (%2).|"
                                        "%1 は壊れているか途中で切れています。読み込みが止まりました（%2）。"))
                    .arg(NameOf(result_.source), AvErrorText(rc)));
  return true;
}

bool Press::assemble(VideoPress& video, AudioPress& audio) {
  const int32_t frames = video.framesWritten();
  if (frames == 0)
    return fail(GetMLStr(QStringLiteral("%1 has no picture in its video stream.|%1 の映像にはフレームがありません。"))
                    .arg(NameOf(result_.source)));
  if (const double announced = clip_.seconds();
      announced > 0 && video.endSeconds() < announced - ShortfallAllowed(announced))
    return fail(GetMLStr(QStringLiteral("%1 is damaged or cut short: its picture ends at %2 s of %3 s.|"
                                        "%1 は壊れているか途中で切れています。映像が %3 秒中 %2 秒で終わります。"))
                    .arg(NameOf(result_.source))
                    .arg(video.endSeconds(), 0, 'f', 1)
                    .arg(announced, 0, 'f', 1));
  const int64_t samples = av_rescale(frames, int64_t(settings_.AudioRate) * rate_.den, rate_.num);
  if (!audio.finish(samples)) return fail(audio.problem());

  DpgLayout layout;
  layout.version = settings_.DpgVersion;
  layout.totalFrame = frames;
  layout.framePerSec256 = int32_t(av_rescale(256, rate_.num, rate_.den));
  layout.soundRate = audio.sampleRate();
  layout.audioStart = DpgStreamsStart(layout.version);
  layout.audioSize = audio.bytesWritten();
  layout.movieStart = layout.audioStart + layout.audioSize;
  layout.movieSize = video.bytesWritten();
  layout.gopListStart = layout.movieStart + layout.movieSize;
  const QByteArray gopList = DpgHasGopList(layout.version) ? DpgGopListBytes(video.gops()) : QByteArray();
  layout.gopListSize = gopList.size();
  if (layout.gopListStart + layout.gopListSize > kDpgMaxFileSize)
    return fail(GetMLStr(QStringLiteral("%1 would be larger than a DPG file can be (2 GB).|"
                                        "%1 は DPG ファイルの上限（2 GB）を超えます。"))
                    .arg(NameOf(result_.output)));

  QIODevice& out = out_.device();
  bool written = AppendFile(videoStage_.device(), out) && out.write(gopList) == gopList.size() && out.seek(0) &&
                 out.write(DpgHeaderBytes(layout)) == DpgHeaderSize(layout.version);
  if (written && DpgHasThumbnail(layout.version))
    written = out.write(DpgThumbnailBytes(video.thumbnail())) == kDpgThumbnailBytes;
  videoStage_.discard();
  const QString reason = written ? out_.commit() : out.errorString();
  if (!reason.isEmpty())
    return fail(GetMLStr(QStringLiteral("%1 cannot be written (%2).|%1 を書き込めません（%2）。"))
                    .arg(NameOf(result_.output), reason));
  result_.frames = frames;
  result_.outcome = PressOutcome::Written;
  return true;
}

PressResult Press::run() {
  if (const QString problem = SettingsProblem(settings_); !problem.isEmpty()) {
    fail(problem);
    return result_;
  }
  if (!clip_.open(result_.source)) {
    fail(clip_.problem());
    return result_;
  }
  rate_ = OutputFrameRate(clip_.frameRate(), settings_);
  result_.framesPerSecond = av_q2d(rate_);
  estimated_ = std::llround(clip_.seconds() * av_q2d(rate_));
  const int64_t thumbFrame =
      std::min(estimated_ * settings_.ThumbAtPercent / 100, std::max<int64_t>(estimated_ - 1, 0));

  for (AtomicFile* file : {&out_, &videoStage_})
    if (!file->open()) {
      fail(GetMLStr(QStringLiteral("%1 cannot be written (%2).|%1 を書き込めません（%2）。"))
               .arg(NameOf(result_.output), file->error()));
      return result_;
    }
  // The audio goes first in the file, right behind the header and thumbnail.
  out_.device().seek(DpgStreamsStart(settings_.DpgVersion));

  VideoPress video(clip_, settings_, rate_, thumbFrame, videoStage_.device());
  AudioPress audio(clip_, settings_, rate_, video.framesSent(), out_.device());
  if (!video.open()) {
    fail(video.problem());
    return result_;
  }
  if (!audio.open()) {
    fail(audio.problem());
    return result_;
  }
  PacketQueue videoQueue(kVideoQueuePackets), audioQueue(kAudioQueuePackets);
  const bool withAudio = clip_.audioStream() != nullptr;
  std::thread videoWorker([&] { video.run(videoQueue); });
  std::thread audioWorker;
  if (withAudio) audioWorker = std::thread([&] { audio.run(audioQueue); });

  const bool read = readPackets(video, audio, videoQueue, withAudio ? &audioQueue : nullptr);
  for (PacketQueue* queue : {&videoQueue, &audioQueue}) read ? queue->end() : queue->stop();
  videoWorker.join();
  if (audioWorker.joinable()) audioWorker.join();

  if (!read) return result_;
  if (video.failed())
    fail(video.problem());
  else if (audio.failed())
    fail(audio.problem());
  else
    assemble(video, audio);
  return result_;
}
}  // namespace

PressResult PressClip(const PressJob& job, const PressHooks& hooks, Messenger& messenger) {
  av_log_set_level(AV_LOG_QUIET);
  PressResult result = Press(job, hooks).run();
  if (result.outcome == PressOutcome::Failed) messenger.error(result.reason);
  return result;
}

QString DpgPathFor(const QString& source, const QString& folder) {
  const QFileInfo info(source);
  const QString dir = folder.isEmpty() ? info.absolutePath() : folder;
  return QDir(dir).filePath(info.completeBaseName() + QStringLiteral(".dpg"));
}
