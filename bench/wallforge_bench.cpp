// SPDX-License-Identifier: MIT
// wallforge per stage and end to end on photo-like input made here: one
// 12-megapixel JPEG and a folder of 20 of them. Counters report megapixels
// per second of source picture where a stage works on the whole photo.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bgpack.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "photogen.h"
#include "run.h"
#include "screenimages.h"

namespace {
constexpr int kPhotoWidth = 4000, kPhotoHeight = 3000;  // 12 megapixels
constexpr int kFolderPictures = 20;
const double kPhotoPixels = double(kPhotoWidth) * kPhotoHeight;

// The input, made once: a temporary folder with 20 JPEG photos, the first
// decoded, fitted to the screens with the space between them, and its
// three screen images.
struct Input {
  QTemporaryDir dir;
  QString folder, jpeg;
  Picture picture;
  FittedScreens screens;
  TImgFile entry;

  Input() {
    SetMLType(kMLEnglish);
    folder = dir.path() + "/photos/";
    QDir().mkpath(folder);
    for (int i = 0; i < kFolderPictures; ++i)
      MakePhoto(kPhotoWidth, kPhotoHeight, kDusk, uint32_t(7 + i))
          .save(folder + QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar('0')), "JPG", 90);
    jpeg = folder + "photo00.jpg";
    LoadPicture(jpeg, picture);
    screens = FitScreens(picture, kScreenHeight + kScreenSpaceRows);
    MakeScreenImages(entry, picture, ConvertSettings());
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

void BM_JpegDecode(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) {
    Picture p;
    benchmark::DoNotOptimize(LoadPicture(in.jpeg, p));
  }
  SetMegapixels(state, kPhotoPixels);
}

// FitCover to 256 x (192 + gap); the argument is the gap.
void BM_FitCover(benchmark::State& state) {
  const Input& in = TheInput();
  for (auto _ : state) benchmark::DoNotOptimize(FitScreens(in.picture, int(state.range(0))).fitted.bgr.data());
  SetMegapixels(state, kPhotoPixels);
}

// One 256x192 screen image through the glass filter; the argument is the level.
void BM_ApplyGlass(benchmark::State& state) {
  const Input& in = TheInput();
  Picture out = MakeBlankBitmap(kScreenWidth, kScreenHeight);
  for (auto _ : state) {
    ApplyGlass(in.screens.fitted, in.screens.X, in.screens.Y, kScreenWidth, kScreenHeight, out, int(state.range(0)));
    benchmark::DoNotOptimize(out.bgr.data());
  }
}

void BM_ApplyPastel(benchmark::State& state) {
  Picture image = TheInput().entry.BottomImage;
  for (auto _ : state) {
    ApplyPastel(image, 96, kWhite);
    benchmark::DoNotOptimize(image.bgr.data());
  }
}

// The three images of an entry to 16-bit pixels; the argument switches the carry.
void BM_Encode15Bit(benchmark::State& state) {
  const TImgFile& entry = TheInput().entry;
  std::vector<uint8_t> out;
  out.reserve(kEntryBytes);
  for (auto _ : state) {
    out.clear();
    for (const Picture* image : {&entry.TopImage, &entry.TopAltImage, &entry.BottomImage})
      Encode15Bit(*image, state.range(0) != 0, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// Deflate of one entry's 294,912 bytes into its padded block.
void BM_Compress(benchmark::State& state) {
  const TImgFile& entry = TheInput().entry;
  TZLIB z;
  for (const Picture* image : {&entry.TopImage, &entry.TopAltImage, &entry.BottomImage})
    Encode15Bit(*image, true, z.SrcData);
  z.SrcSize = int32_t(kEntryBytes);
  for (auto _ : state) {
    CompressPadded(z);
    benchmark::DoNotOptimize(z.PackedData.data());
  }
}

// The three screen images of one decoded photo (fitting included); the
// argument is the glass level, pastel at 96, the space between the screens
// considered.
void BM_MakeScreenImages(benchmark::State& state) {
  const Input& in = TheInput();
  ConvertSettings s;
  s.GlassLev = int(state.range(0));
  s.TopBottomSameImageChk = false;
  s.NotUseFilterWithDesktopChk = false;
  for (auto _ : state) {
    TImgFile entry;
    benchmark::DoNotOptimize(MakeScreenImages(entry, in.picture, s));
  }
  SetMegapixels(state, kPhotoPixels);
}

// The whole run over the folder of 20 photos; the argument is the glass level.
void BM_BuildBgPack(benchmark::State& state) {
  const Input& in = TheInput();
  ConvertSettings s;
  s.GlassLev = int(state.range(0));
  s.TopBottomSameImageChk = false;
  s.NotUseFilterWithDesktopChk = false;
  RecordingMessenger messages;
  const QString pack = in.dir.path() + "/bgpack.dat", log = in.dir.path() + "/wallforge.log";
  for (auto _ : state) benchmark::DoNotOptimize(BuildBgPack({in.folder, pack, log, s}, {}, messages).written);
  SetMegapixels(state, kPhotoPixels * kFolderPictures);
}

// The same work one picture after another on one thread, as the run did
// before it decoded the next picture ahead: decode, screen images, block.
void BM_SequentialPack(benchmark::State& state) {
  const Input& in = TheInput();
  ConvertSettings s;
  s.GlassLev = int(state.range(0));
  s.TopBottomSameImageChk = false;
  s.NotUseFilterWithDesktopChk = false;
  const QStringList names = ListPictures(in.folder);
  for (auto _ : state)
    for (const QString& name : names) {
      Picture picture;
      LoadPicture(in.folder + name, picture);
      TImgFile entry;
      MakeScreenImages(entry, picture, s);
      benchmark::DoNotOptimize(EncodeEntryBlock(entry, true).PackedSize);
    }
  SetMegapixels(state, kPhotoPixels * kFolderPictures);
}

BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitCover)->Arg(0)->Arg(264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyGlass)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPastel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode15Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeScreenImages)->Arg(0)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialPack)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BuildBgPack)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
