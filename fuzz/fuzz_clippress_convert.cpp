// SPDX-License-Identifier: MIT
// The whole conversion on damaged videos (cut short, bytes changed): whatever
// the file holds, PressClip ends (written, failed or stopped), never crashes,
// and leaves nothing in the output's folder but a DPG it reports as written:
// no temporary file, no half-written DPG.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cmath>

#include "common/messages.h"
#include "common/mltext.h"
#include "fuzzing.h"
#include "run.h"
#include "clippress/sourcefixtures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {
// Tiny videos keep one conversion within milliseconds, so the fuzzer tries
// many of them in its few seconds; a longer input is only more of the same.
constexpr size_t kMaxInput = 16384;
// A few bytes may legally place a packet hours on (a time stamp changed, a
// slideshow, a recording with a gap), and encoding hours of frames under the
// sanitizers takes far longer than an input may run: inputs whose packets or
// announced length reach past this are passed over.
constexpr double kMaxSeconds = 30;
// Past this a run is stopped, as a user's Cancel would stop it, which must
// leave nothing behind as well.
constexpr qint64 kRunBudgetMs = 3000;

using sourcefixtures::SourceSpec;

QByteArray MakeVideo(const SourceSpec& spec) {
  const QString path = fuzzing::ScratchDir() + QStringLiteral("seed.mkv");
  sourcefixtures::MakeSourceVideo(path, spec);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) std::abort();
  const QByteArray bytes = file.readAll();
  file.remove();
  return bytes;
}

QByteArray Truncated(QByteArray bytes, double share) {
  bytes.truncate(qsizetype(double(bytes.size()) * share));
  return bytes;
}

// Flips one bit in every stride bytes past the container's first header.
QByteArray BitFlipped(QByteArray bytes, qsizetype stride) {
  for (qsizetype i = 64; i < bytes.size(); i += stride) bytes[i] = char(bytes[i] ^ (1 << (i % 8)));
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  const QByteArray both =
      MakeVideo({.width = 32, .height = 24, .frameRate = {12, 1}, .frames = 6, .audioRate = 8000, .audioChannels = 1});
  return {
      {"video_audio.mkv", both},
      {"video_only.mkv", MakeVideo({.width = 32, .height = 24, .frameRate = {12, 1}, .frames = 6, .audio = false})},
      {"odd_size_stereo.mkv",
       MakeVideo(
           {.width = 34, .height = 18, .frameRate = {25, 1}, .frames = 5, .audioRate = 11025, .audioChannels = 2})},
      {"short_sound.mkv", MakeVideo({.width = 32,
                                     .height = 24,
                                     .frameRate = {12, 1},
                                     .frames = 6,
                                     .audioRate = 8000,
                                     .audioChannels = 1,
                                     .audioSeconds = 0.1})},
      {"slow.mkv", MakeVideo({.width = 32, .height = 24, .frameRate = {1, 1}, .frames = 3, .audio = false})},
      {"cut_short.mkv", Truncated(both, 0.6)},
      {"bits_flipped.mkv", BitFlipped(both, 97)},
  };
}

class QuietMessenger : public Messenger {
 public:
  void show(const QString&) override {}
  void error(const QString&) override {}
  bool ask(const QString&, Answers) override { return false; }
  void fatal(const QString&) override {}
};

// The messages need a language chosen; FFmpeg's own log stays quiet.
void PrepareProcess() {
  static const bool prepared = [] {
    SetMLType(kMLEnglish);
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)prepared;
}

bool WithinSeconds(int64_t value, AVRational timeBase) {
  return value == AV_NOPTS_VALUE || std::fabs(double(value) * av_q2d(timeBase)) <= kMaxSeconds;
}

// Whether the file announces and holds no more than kMaxSeconds of time; a
// file FFmpeg cannot open is short (the conversion refuses it at once).
bool SpansLittleTime(const QString& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return true;
  bool little = WithinSeconds(format->duration, AV_TIME_BASE_Q);
  AVPacket* packet = av_packet_alloc();
  while (little && av_read_frame(format, packet) >= 0) {
    const AVRational timeBase = format->streams[packet->stream_index]->time_base;
    little = WithinSeconds(packet->pts, timeBase) && WithinSeconds(packet->dts, timeBase) &&
             WithinSeconds(packet->duration, timeBase);
    av_packet_unref(packet);
  }
  for (unsigned i = 0; little && i < format->nb_streams; ++i)
    little = WithinSeconds(format->streams[i]->start_time, format->streams[i]->time_base) &&
             WithinSeconds(format->streams[i]->duration, format->streams[i]->time_base);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return little;
}

const QString& OutputFolder() {
  static const QString folder = [] {
    const QString path = fuzzing::ScratchDir() + QStringLiteral("out");
    if (!QDir().mkpath(path)) std::abort();
    return path;
  }();
  return folder;
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  PrepareProcess();
  const QString source = fuzzing::InputFile(QStringLiteral("clip.mkv"), fuzzing::Bytes(data, size));
  if (!SpansLittleTime(source)) return 0;
  const QDir out(OutputFolder());
  const QString dpg = out.filePath(QStringLiteral("clip.dpg"));

  QElapsedTimer clock;
  clock.start();
  PressHooks hooks;
  hooks.cancelRequested = [&clock] { return clock.elapsed() > kRunBudgetMs; };
  QuietMessenger messenger;
  const PressResult result = PressClip({source, dpg, PressSettings()}, hooks, messenger);

  const QStringList left = out.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  const QStringList expected =
      result.outcome == PressOutcome::Written ? QStringList{QStringLiteral("clip.dpg")} : QStringList{};
  if (left != expected) {
    std::fprintf(stderr, "left in the output folder: %s\n", qPrintable(left.join(QStringLiteral(", "))));
    std::abort();
  }
  QFile::remove(dpg);
  return 0;
}
