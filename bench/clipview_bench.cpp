// SPDX-License-Identifier: MIT
// clipview benchmarks: MPEG-1 decoding of a 256 x 192 clip in frames per
// second, and the CPU that real-time playback in the window takes (offscreen
// platform, SDL's dummy sound driver). Run build/bin/clipview_bench.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "clipfixtures.h"
#include "common/messages.h"
#include "dssupport.h"
#include "ui/window_main.h"

namespace {

constexpr int kDecodeFrames = 240;  // ten seconds at 24 fps
constexpr int kPlayFrames = 120;    // five seconds at 24 fps

// The clip files, made once.
struct Clips {
  QTemporaryDir dir;
  QString decodePath = dir.filePath("decode.m1v");
  qint64 decodeSize = 0;
  QString playPath = dir.filePath("play.dpg");
  Clips() {
    const QByteArray video = clipfixtures::EncodeMpeg1Video(256, 192, kDecodeFrames, 24);
    decodeSize = video.size();
    clipfixtures::WriteFile(decodePath, video);
    clipfixtures::WriteFile(playPath, clipfixtures::MakeClip(256, 192, kPlayFrames));
  }
};

Clips& TheClips() {
  static Clips clips;
  return clips;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_DecodeMpeg1_256x192(benchmark::State& state) {
  Clips& clips = TheClips();
  RecordingMessenger messenger;
  int64_t frames = 0;
  for (auto _ : state) {
    TDSSupport video(messenger);
    QString error;
    if (!video.OpenVideo({clips.decodePath, 0, clips.decodeSize}, 0, 0, 24, &error)) {
      state.SkipWithError(error.toUtf8().constData());
      return;
    }
    Picture frame(video.width(), video.height());
    while (video.GetFrame(frame, false)) ++frames;
    benchmark::DoNotOptimize(frame.bgr.data());
  }
  state.SetItemsProcessed(frames);
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMpeg1_256x192)->Unit(benchmark::kMillisecond);

// The whole player: the window's frame timer, decoding, drawing and the
// sound ring, for five seconds of a 24 fps clip with MP2 sound.
void BM_PlayInWindow_24fps(benchmark::State& state) {
  Clips& clips = TheClips();
  RecordingMessenger messenger;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    TMain window(clips.playPath, clips.dir.filePath("clipview.ini"), &messenger);
    window.show();
    if (!QTest::qWaitFor([&] { return window.playing(); }, 10000)) {
      state.SkipWithError("playback did not start");
      return;
    }
    const double cpuStart = CpuSeconds();
    const int64_t wallStart = MonotonicMs();
    if (!QTest::qWaitFor([&] { return !window.isVisible(); }, 60000)) {
      state.SkipWithError("playback did not end");
      return;
    }
    cpu += CpuSeconds() - cpuStart;
    wall += double(MonotonicMs() - wallStart) / 1000;
  }
  state.counters["cpu_percent_of_one_core"] = 100 * cpu / wall;
}
BENCHMARK(BM_PlayInWindow_24fps)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
