// SPDX-License-Identifier: MIT
// pictpress per stage and end to end on photo-like input made here: one
// 14.7-megapixel JPEG (the size of a real camera's photo) and a folder of 20
// of them, converted with one thread and with every core, beside decoding the
// same folder alone. Counters report megapixels per second of source picture.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "common/compress.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "customjpeg.h"
#include "heap.h"
#include "ipk.h"
#include "photogen.h"
#include "prepare.h"
#include "run.h"
#include "thumbnails.h"

namespace {
constexpr int kPhotoWidth = 4432, kPhotoHeight = 3324;  // 14.7 megapixels
constexpr int kFolderPictures = 20;

// The input, made once: a temporary folder with 20 copies of one JPEG photo.
struct Input {
  QTemporaryDir dir;
  QString folder, jpeg;
  Picture picture;  // the decoded photo

  Input() {
    KeepHeapForRun();  // as the run does
    folder = dir.path() + "/photos/";
    QDir().mkpath(folder);
    jpeg = folder + "photo00.jpg";
    MakePhoto(kPhotoWidth, kPhotoHeight, kDusk, 7).save(jpeg, "JPG", 90);
    for (int i = 1; i < kFolderPictures; ++i)
      QFile::copy(jpeg, folder + QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar('0')));
    LoadPicture(jpeg, picture);
  }
};

Input& TheInput() {
  static Input input;
  return input;
}

void SetMegapixels(benchmark::State& state, double pixelsPerIteration) {
  state.counters["MP/s"] =
      benchmark::Counter(pixelsPerIteration * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

const double kPhotoPixels = double(kPhotoWidth) * kPhotoHeight;

void BM_JpegDecode(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) {
    Picture p;
    benchmark::DoNotOptimize(LoadPicture(in.jpeg, p));
  }
  SetMegapixels(state, kPhotoPixels);
}

void BM_LimitSize(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) {
    state.PauseTiming();
    Picture p = in.picture;
    state.ResumeTiming();
    LimitSize(p, 1600, 1200);
    benchmark::DoNotOptimize(p.bgr.data());
  }
  SetMegapixels(state, kPhotoPixels);
}

void BM_Thumbnails(benchmark::State& state) {
  const Input& in = TheInput();
  TImgData img;
  img.picture = in.picture;
  const bool form15 = state.range(0) != 0;
  for (auto _ : state) {
    MakeThumbnails(img);
    PackThumbnails(img, form15, form15);
  }
  state.SetLabel(form15 ? "15-bit forms" : "palette forms");
  SetMegapixels(state, kPhotoPixels);
}

void BM_EncodeTiles(benchmark::State& state) {
  const Input& in = TheInput();
  RecordingMessenger m;
  TImgData img;
  img.picture = in.picture;
  img.BodyFormat = uint8_t(state.range(0));
  for (auto _ : state) EncodeTiles(img, m);
  state.SetLabel(QStringLiteral("body format %1").arg(state.range(0)).toStdString());
  SetMegapixels(state, kPhotoPixels);
}

// Deflate alone: the 15-bit tile payloads of the photo, one stream per tile.
void BM_Compress(benchmark::State& state) {
  const Input& in = TheInput();
  std::vector<std::vector<uint8_t>> payloads;
  Picture tile(64, 64);
  for (int y = 0; y + 64 <= in.picture.height; y += 64)
    for (int x = 0; x + 64 <= in.picture.width; x += 64) {
      for (int r = 0; r < 64; ++r) std::copy_n(in.picture.pixel(x, y + r), 64 * 3, tile.row(r));
      payloads.push_back(Pack15(tile));
    }
  for (auto _ : state)
    for (const auto& p : payloads) benchmark::DoNotOptimize(CompressBlock(p.data(), p.size()));
  SetMegapixels(state, double(payloads.size()) * 64 * 64);
}

// Deflate of the photo's customjpeg (4:2:0, quality 75) tile payloads, one
// stream per tile: through the match search (0) and with every byte a
// literal (1), the way tiles are packed. The packed size is a counter.
void BM_CompressCoefficients(benchmark::State& state) {
  const Input& in = TheInput();
  const CustomJpegEncoder encoder(CustomJpegEncoder::kDefaultQuality);
  RecordingMessenger m;
  std::vector<std::vector<uint8_t>> payloads;
  Picture tile(64, 64);
  for (int ty = 0; ty * 64 < in.picture.height; ++ty)
    for (int tx = 0; tx * 64 < in.picture.width; ++tx) {
      CutTile(in.picture, tx, ty, tile);
      payloads.push_back(encoder.EncodeTile420(tile, false, m));
    }
  const bool literals = state.range(0) == 1;
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (const auto& p : payloads)
      packed += (literals ? CompressLiteralsBlock(p.data(), p.size()) : CompressBlock(p.data(), p.size())).size();
  }
  state.counters["packed MB"] = double(packed) / 1e6;
  state.SetLabel(literals ? "every byte a literal" : "match search, level 1");
  SetMegapixels(state, kPhotoPixels);
}

// The yardstick of the whole-folder figures: decoding every picture of the
// folder one after another.
void BM_DecodeFolder(benchmark::State& state) {
  const Input& in = TheInput();
  const QStringList names = QDir(in.folder).entryList(QDir::Files, QDir::Name);
  for (auto _ : state)
    for (const QString& name : names) {
      Picture p;
      benchmark::DoNotOptimize(LoadPicture(in.folder + name, p));
    }
  state.SetLabel("20 x 14.7 MP");
  SetMegapixels(state, kPhotoPixels * kFolderPictures);
}

// Arguments: the format list position, the run's workers (0: every core).
void BM_ConvertFolder(benchmark::State& state) {
  const Input& in = TheInput();
  SetMLType(kMLEnglish);
  RecordingMessenger m;
  PictpressSettings s;
  s.Format = int(state.range(0));
  ConversionHooks hooks;
  hooks.settings = [s] { return s; };
  const FolderJob job{in.folder, in.dir.path() + "/photos.ipk", unsigned(state.range(1))};
  for (auto _ : state) ConvertFolder(job, hooks, m);
  state.SetLabel(QStringLiteral("20 x 14.7 MP, %1, %2")
                     .arg(state.range(0) == kFormatListZlib ? "zlib" : "customjpeg")
                     .arg(job.workers == 1 ? "one thread" : "every core")
                     .toStdString());
  SetMegapixels(state, kPhotoPixels * kFolderPictures);
}
}  // namespace

BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LimitSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeTiles)->Arg(kBodyPixel15)->Arg(kBodyJpeg444)->Arg(kBodyJpeg420)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressCoefficients)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFolder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ConvertFolder)
    ->ArgsProduct({{kFormatListZlib, kFormatListCustomJpeg}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
