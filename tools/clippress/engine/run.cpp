// SPDX-License-Identifier: MIT
#include "run.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/atomicfile.h"
#include "common/mltext.h"
#include "source.h"
#include "streams.h"

namespace {
// Packets the demuxer may read ahead of each worker.
constexpr size_t kVideoQueuePackets = 32;
constexpr size_t kAudioQueuePackets = 128;
constexpr qint64 kCopyChunk = 1 << 20;
// The header's 32-bit signed offsets reach this far.
constexpr int64_t kDpgMaxFileSize = INT32_MAX;
// How often the run asks for a stop and shows progress while its workers go on.
constexpr std::chrono::milliseconds kPollInterval{100};
// Sound that runs on past the picture by more than this holds the last
// picture until the sound ends; less (an encoder's padding, a muxer's
// rounding) is cut.
constexpr double kSoundOverhangHeld = 0.25;
// A kbit/s stream writes this many bytes a second.
constexpr double kBytesPerKbit = 1000.0 / 8;

// A picture and sound that end this much before the announced length mean
// the file was cut short or is damaged.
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

// The file's size as far as the settings fix it before encoding: the sound's
// constant rate, the video's asked rate (a fixed quantiser fixes none) and
// the GOP list. In doubles: a damaged header may announce any length.
double ExpectedBytes(double seconds, AVRational rate, const PressSettings& s) {
  const double frames = seconds * av_q2d(rate);
  const double video = s.Quality > 0 ? 0.0 : seconds * s.VideoKbps * kBytesPerKbit;
  const double gopList = std::ceil(frames / s.GopLength) * kDpgGopEntrySize;
  return double(DpgStreamsStart(s.DpgVersion)) + seconds * s.AudioKbps * kBytesPerKbit + video + gopList;
}

// Worker threads that the run waits for while it keeps asking for a stop.
class Workers {
 public:
  ~Workers() {
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
  }
  void start(std::function<void()> work) {
    threads_.emplace_back([this, work = std::move(work)] {
      work();
      std::lock_guard lock(mutex_);
      ++done_;
      changed_.notify_all();
    });
  }
  // Waits for every worker, calling poll about every tenth of a second.
  void wait(const std::function<void()>& poll) {
    std::unique_lock lock(mutex_);
    while (!changed_.wait_for(lock, kPollInterval, [&] { return done_ == threads_.size(); })) {
      lock.unlock();
      poll();
      lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    done_ = 0;
  }

 private:
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t done_ = 0;
};

class Press {
 public:
  Press(const PressJob& job, const PressHooks& hooks)
      : settings_(job.settings), hooks_(hooks), out_(job.output), videoStage_(job.output) {
    result_.source = job.source;
    result_.output = job.output;
    shared_.outputName = NameOf(job.output);
    shared_.byteLimit = kDpgMaxFileSize - DpgStreamsStart(job.settings.DpgVersion);
  }

  PressResult run();

 private:
  bool fail(const QString& text) {
    result_.reason = text;
    result_.outcome = PressOutcome::Failed;
    return false;
  }
  bool cancelled() {
    result_.outcome = PressOutcome::Cancelled;
    return false;
  }
  bool open();
  // Asks for a stop; once asked, the workers stop and the queues let go.
  bool checkStop();
  bool readPackets(const VideoPress& video, const AudioPress& audio, PacketQueue& videoQueue, PacketQueue* audioQueue);
  bool press(VideoPress& video, AudioPress& audio);
  bool finishStreams(VideoPress& video, AudioPress& audio);
  bool judgeLength(const VideoPress& video, const AudioPress& audio);
  bool assemble(VideoPress& video, AudioPress& audio);
  void reportProgress(const VideoPress& video);
  int64_t samplesFor(int64_t frames) const {
    return av_rescale(frames, int64_t(settings_.AudioRate) * rate_.den, rate_.num);
  }

  const PressSettings& settings_;
  const PressHooks& hooks_;
  AtomicFile out_, videoStage_;
  SourceClip clip_;
  PressShared shared_;
  std::vector<PacketQueue*> queues_;
  AVRational rate_{0, 1};
  int64_t estimated_ = 0;
  int64_t shownFrames_ = -1;
  PressResult result_;
};

void Press::reportProgress(const VideoPress& video) {
  const int64_t frames = video.framesSent();
  if (frames == shownFrames_) return;
  shownFrames_ = frames;
  hooks_.report({frames, std::max(estimated_, frames)});
}

bool Press::checkStop() {
  if (!shared_.stop && hooks_.stopRequested()) {
    shared_.stop = true;
    for (PacketQueue* queue : queues_) queue->stop();
  }
  return shared_.stop;
}

// The demuxer, on the run's thread: hands every packet to its stream's worker
// until the input ends, a worker fails or a stop is asked for.
bool Press::readPackets(const VideoPress& video, const AudioPress& audio, PacketQueue& videoQueue,
                        PacketQueue* audioQueue) {
  AVPacket* packet = av_packet_alloc();
  const std::function<bool()> giveUp = [&] {
    reportProgress(video);
    return checkStop() || video.failed() || audio.failed();
  };
  int rc = 0;
  while (!video.failed() && !audio.failed() && !checkStop() && (rc = av_read_frame(clip_.format(), packet)) >= 0) {
    if (packet->stream_index == clip_.videoIndex())
      videoQueue.push(av_packet_clone(packet), giveUp);
    else if (audioQueue && packet->stream_index == clip_.audioIndex())
      audioQueue->push(av_packet_clone(packet), giveUp);
    av_packet_unref(packet);
    reportProgress(video);
  }
  av_packet_free(&packet);
  if (shared_.stop) return cancelled();
  if (rc < 0 && rc != AVERROR_EOF)
    return fail(GetMLStr(QStringLiteral("%1 is damaged or cut short: reading stopped (%2).|"
                                        "%1 は壊れているか途中で切れています。読み込みが止まりました（%2）。"))
                    .arg(NameOf(result_.source), AvErrorText(rc)));
  return true;
}

// Judges "cut short" from what the file really holds: the later of the
// picture's and the sound's ends against the container's announced end.
bool Press::judgeLength(const VideoPress& video, const AudioPress& audio) {
  const double announced = clip_.seconds();
  const double soundEnd = double(audio.soundSamples()) / settings_.AudioRate;
  const double reached = clip_.videoStart() + std::max(video.endSeconds(), soundEnd) - clip_.containerStart();
  if (announced > 0 && reached < announced - ShortfallAllowed(announced))
    return fail(GetMLStr(QStringLiteral("%1 is damaged or cut short: it ends at %2 s of %3 s.|"
                                        "%1 は壊れているか途中で切れています。%3 秒中 %2 秒で終わります。"))
                    .arg(NameOf(result_.source))
                    .arg(reached, 0, 'f', 1)
                    .arg(announced, 0, 'f', 1));
  return true;
}

// Once both streams are read: the DPG lasts as long as the picture or the
// sound, whichever ends later (a music video's still end, a recording whose
// picture stops first); the last picture is held and the sound padded.
bool Press::finishStreams(VideoPress& video, AudioPress& audio) {
  int64_t frames = video.pictureFrames();
  if (double(audio.soundSamples()) / settings_.AudioRate > video.endSeconds() + kSoundOverhangHeld)
    frames = std::max(frames, av_rescale_rnd(audio.soundSamples(), rate_.num, int64_t(settings_.AudioRate) * rate_.den,
                                             AV_ROUND_NEAR_INF));
  if (frames > INT32_MAX) return fail(TooLargeText(shared_.outputName));
  Workers workers;
  workers.start([&] { video.finish(frames); });
  workers.start([&] { audio.finish(samplesFor(frames)); });
  workers.wait([&] {
    reportProgress(video);
    checkStop();
  });
  if (shared_.stop) return cancelled();
  if (video.failed()) return fail(video.problem());
  if (audio.failed()) return fail(audio.problem());
  return true;
}

bool Press::assemble(VideoPress& video, AudioPress& audio) {
  const int32_t frames = video.framesWritten();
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
  if (layout.gopListStart + layout.gopListSize > kDpgMaxFileSize) return fail(TooLargeText(shared_.outputName));

  QIODevice& out = out_.device();
  bool written = AppendFile(videoStage_.device(), out) && out.write(gopList) == gopList.size() && out.seek(0) &&
                 out.write(DpgHeaderBytes(layout)) == DpgHeaderSize(layout.version);
  if (written && DpgHasThumbnail(layout.version))
    written = out.write(DpgThumbnailBytes(video.thumbnail())) == kDpgThumbnailBytes;
  videoStage_.discard();
  // The last moment a stop keeps an older file of the name as it was.
  if (checkStop()) return cancelled();
  const QString reason = written ? out_.commit() : out.errorString();
  if (!reason.isEmpty())
    return fail(GetMLStr(QStringLiteral("%1 cannot be written (%2).|%1 を書き込めません（%2）。"))
                    .arg(NameOf(result_.output), reason));
  result_.frames = frames;
  result_.outcome = PressOutcome::Written;
  return true;
}

bool Press::open() {
  if (const QString problem = SettingsProblem(settings_); !problem.isEmpty()) return fail(problem);
  if (!clip_.open(result_.source)) return fail(clip_.problem());
  rate_ = OutputFrameRate(clip_.frameRate(), settings_);
  result_.framesPerSecond = av_q2d(rate_);
  // Refused first, so that the frame count of what remains is a small number.
  if (ExpectedBytes(clip_.seconds(), rate_, settings_) > double(kDpgMaxFileSize))
    return fail(TooLargeText(shared_.outputName));
  estimated_ = std::llround(clip_.seconds() * av_q2d(rate_));
  for (AtomicFile* file : {&out_, &videoStage_})
    if (!file->open())
      return fail(GetMLStr(QStringLiteral("%1 cannot be written (%2).|%1 を書き込めません（%2）。"))
                      .arg(NameOf(result_.output), file->error()));
  // The audio goes first in the file, right behind the header and thumbnail.
  return out_.device().seek(DpgStreamsStart(settings_.DpgVersion)) ||
         fail(GetMLStr(QStringLiteral("%1 cannot be written (%2).|%1 を書き込めません（%2）。"))
                  .arg(NameOf(result_.output), out_.device().errorString()));
}

bool Press::press(VideoPress& video, AudioPress& audio) {
  if (!video.open()) return fail(video.problem());
  if (!audio.open()) return fail(audio.problem());
  PacketQueue videoQueue(kVideoQueuePackets), audioQueue(kAudioQueuePackets);
  queues_ = {&videoQueue, &audioQueue};
  const bool withAudio = clip_.audioStream() != nullptr;
  Workers workers;
  workers.start([&] { video.decode(videoQueue); });
  workers.start([&] { video.encodePictures(); });
  if (withAudio) workers.start([&] { audio.run(audioQueue); });
  const bool read = readPackets(video, audio, videoQueue, withAudio ? &audioQueue : nullptr);
  for (PacketQueue* queue : queues_) read ? queue->end() : queue->stop();
  workers.wait([&] {
    reportProgress(video);
    checkStop();
  });
  queues_.clear();
  if (!read) return false;
  if (shared_.stop) return cancelled();
  if (video.failed()) return fail(video.problem());
  if (audio.failed()) return fail(audio.problem());
  if (video.pictureFrames() == 0)
    return fail(GetMLStr(QStringLiteral("%1 has no picture in its video stream.|%1 の映像にはフレームがありません。"))
                    .arg(NameOf(result_.source)));
  return judgeLength(video, audio) && finishStreams(video, audio) && assemble(video, audio);
}

PressResult Press::run() {
  if (!open()) return result_;
  const int64_t thumbFrame =
      std::min(estimated_ * settings_.ThumbAtPercent / 100, std::max<int64_t>(estimated_ - 1, 0));
  VideoPress video(clip_, settings_, rate_, thumbFrame, videoStage_.device(), shared_);
  AudioPress audio(clip_, settings_, out_.device(), shared_);
  press(video, audio);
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
