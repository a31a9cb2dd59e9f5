// SPDX-License-Identifier: MIT
// clipview benchmarks: MPEG-1 decoding of a 256 x 192 clip in frames per
// second, the CPU that real-time playback in the window takes (offscreen
// platform, SDL's dummy sound driver), and seeking in a two-hour DPG: the
// index from its GOP list or from a scan, and a seek from the start to the
// end once the index exists. Run build/bin/clipview_bench.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "clipfixtures.h"
#include "common/messages.h"
#include "dssupport.h"
#include "playback.h"
#include "seekindex.h"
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

// Two hours at 24 frames a second in GOPs of 15 (11,520 GOPs), as clippress
// cuts them: one real GOP of a small picture repeated, and MP2 sound of 16000
// Hz mono at 8 kbit/s (one frame of 1152 samples repeated), once with the GOP
// list and once as DPG1 without it.
struct TwoHourClips {
  static constexpr int kGopFrames = 15;
  static constexpr int kGops = 2 * 3600 * 24 / kGopFrames;
  QTemporaryDir dir;
  QString listed = dir.filePath("listed.dpg");
  QString plain = dir.filePath("plain.dpg");
  int32_t frames = 0;
  TwoHourClips() {
    const clipfixtures::EncodedVideo source =
        clipfixtures::EncodeMpeg1Gops(64, 48, 3 * kGopFrames, 24, {kGopFrames, 0, true});
    // The stream's start up to its second GOP, then that GOP over and over.
    const QByteArray start = source.bytes.left(source.gops[1].offset);
    const QByteArray gop = source.bytes.mid(source.gops[1].offset, source.gops[2].offset - source.gops[1].offset);
    QByteArray video = start;
    std::vector<clipfixtures::EncodedVideo::Gop> gops{{0, source.gops[0].offset}};
    for (int i = 1; i <= kGops; ++i) {
      gops.push_back({i * kGopFrames, int32_t(video.size())});
      video += gop;
    }
    frames = (kGops + 1) * kGopFrames;
    const QByteArray tone = clipfixtures::EncodeMp2(16000, 1, 1000, 440, 8);
    const int frameBytes = 72;  // 144 x 8000 / 16000
    const QByteArray one = tone.mid(3 * frameBytes, frameBytes);
    QByteArray sound;
    const int64_t soundFrames = int64_t(frames) * 16000 / 24 / 1152 + 1;
    sound.reserve(qsizetype(soundFrames * frameBytes));
    for (int64_t i = 0; i < soundFrames; ++i) sound += one;
    clipfixtures::DpgSpec spec;
    spec.totalFrame = frames;
    spec.soundRate = 16000;
    spec.gopList = clipfixtures::GopListBytes(gops);
    clipfixtures::WriteFile(listed, clipfixtures::MakeDpg(spec, sound, video));
    spec.version = 1;
    clipfixtures::WriteFile(plain, clipfixtures::MakeDpg(spec, sound, video));
  }
};

TwoHourClips& TheTwoHourClips() {
  static TwoHourClips clips;
  return clips;
}

// Building the whole index (video and MP2) of the two-hour file; the counter
// gives the index's bytes.
void BM_Index2Hours(benchmark::State& state, bool withList) {
  TwoHourClips& clips = TheTwoHourClips();
  const QString path = withList ? clips.listed : clips.plain;
  TDpgHeader header;
  int64_t size = 0;
  ReadDpgHeader(path, header, size);
  size_t gops = 0;
  for (auto _ : state) {
    SeekIndexer index(path, header, size);
    index.WaitUntilComplete();
    gops = index.video().size();
  }
  state.counters["gops"] = double(gops);
  state.counters["index_bytes"] = double(gops * sizeof(GopStart));
}
BENCHMARK_CAPTURE(BM_Index2Hours, from_the_gop_list, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Index2Hours, by_scanning, false)->Unit(benchmark::kMillisecond);

// A seek from the start to the last frame of the two-hour file, paused, the
// index complete: the GOP looked up, the video decoder moved there and its
// first frame decoded, the sound moved by its MP2 frames and a half ring
// decoded.
void BM_Seek2Hours_StartToEnd(benchmark::State& state) {
  TwoHourClips& clips = TheTwoHourClips();
  TDpgHeader header;
  int64_t size = 0;
  ReadDpgHeader(clips.listed, header, size);
  RecordingMessenger messenger;
  TPlayback playback(messenger);
  if (!playback.Open(clips.listed, header, size)) {
    state.SkipWithError("the two-hour file does not open");
    return;
  }
  playback.Start();
  playback.SetPaused(true, MonotonicMs());
  playback.index()->WaitUntilComplete();
  for (auto _ : state) {
    state.PauseTiming();
    playback.Seek(0, MonotonicMs());
    state.ResumeTiming();
    playback.Seek(clips.frames - 1, MonotonicMs());
  }
  if (playback.currentFrame() != clips.frames - TwoHourClips::kGopFrames + 1)
    state.SkipWithError("the seek did not reach the last GOP");
  playback.Teardown();
}
BENCHMARK(BM_Seek2Hours_StartToEnd)->Unit(benchmark::kMillisecond);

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
