// SPDX-License-Identifier: MIT
// clippress benchmarks: converting a 1280x720 clip of 30 frames a second
// with a tone (made once, with FFmpeg's encoders) to a DPG, beside the
// `ffmpeg` program doing the same conversion: MPEG-1 256x192 letterboxed at
// 24 frames a second, 256 kbit/s, GOPs of 15 without B-frames, and MP2
// 32000 Hz stereo at 128 kbit/s. Each conversion runs as a program of its
// own, so its peak memory (maximum resident set) is its own; a 15-second and
// a 60-second clip show whether memory grows with the length. Measures only.
// Run build/bin/clippress_bench.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <vector>

#include "sourcefixtures.h"

extern char** environ;

namespace {

struct Clips {
  QTemporaryDir dir;
  std::map<int, QString> bySeconds;
  const QString& clip(int seconds) {
    auto [it, made] = bySeconds.try_emplace(seconds, dir.filePath(QStringLiteral("clip%1.mkv").arg(seconds)));
    if (made) sourcefixtures::MakeSourceVideo(it->second, {1280, 720, {30, 1}, 30 * seconds, true, true, 48000, 2});
    return it->second;
  }
};

Clips& TheClips() {
  static Clips clips;
  return clips;
}

// Runs the program to its end; false when it cannot start or fails. The
// peak resident set of the child in MiB goes to peakMiB.
bool RunProgram(const QStringList& args, double& peakMiB) {
  std::vector<QByteArray> bytes;
  for (const QString& a : args) bytes.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : bytes) argv.push_back(b.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  peakMiB = double(usage.ru_maxrss) / 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Measure(benchmark::State& state, const QStringList& args) {
  double peak = 0;
  for (auto _ : state)
    if (!RunProgram(args, peak)) state.SkipWithError("the conversion failed");
  state.counters["peak_MiB"] = peak;
  state.counters["clip_s"] = double(state.range(0));
}

void BM_Clippress_1280x720(benchmark::State& state) {
  const QString clip = TheClips().clip(int(state.range(0)));
  Measure(state, {QStringLiteral(CLIPPRESS_BINARY), "--batch", "--settings", TheClips().dir.filePath("none.ini"),
                  "--output", TheClips().dir.filePath("out.dpg"), clip});
}
BENCHMARK(BM_Clippress_1280x720)->Arg(15)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_FfmpegProgram_1280x720(benchmark::State& state) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  if (ffmpeg.isEmpty()) {
    state.SkipWithError("no ffmpeg program (Debian package ffmpeg)");
    for (auto _ : state) {}
    return;
  }
  const QString clip = TheClips().clip(int(state.range(0)));
  Measure(state,
          {ffmpeg, "-nostdin", "-loglevel", "error", "-y", "-i", clip,
           // the video stream: letterboxed 256x144 in 256x192
           "-map", "0:v", "-vf", "scale=256:144:flags=bicubic,pad=256:192:0:24:black", "-r", "24", "-c:v", "mpeg1video",
           "-b:v", "256k", "-maxrate", "512k", "-bufsize", "512k", "-g", "15", "-bf", "0", "-flags", "+cgop",
           "-sc_threshold", "1000000000", "-threads", "1", "-f", "mpeg1video", TheClips().dir.filePath("out.m1v"),
           // the sound stream
           "-map", "0:a", "-c:a", "mp2", "-ar", "32000", "-ac", "2", "-b:a", "128k", "-f", "mp2",
           TheClips().dir.filePath("out.mp2")});
}
BENCHMARK(BM_FfmpegProgram_1280x720)->Arg(15)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
