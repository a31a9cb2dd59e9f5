// SPDX-License-Identifier: MIT
// thumbsmith per stage and end to end on photo-like JPEGs made here: one
// entry's thumbnails with the JPEG decoded at full and at reduced DCT scale,
// MakeThumbnail and the pixel conversion alone, and whole folders of 200
// photos of 12 and of 2 megapixels.
//
//   thumbsmith_bench [benchmark options]
//   thumbsmith_bench --compare FOLDER...   the largest difference per 5-bit
//       channel between the thumbnails of reduced and of full decoding, for
//       every .jpg under the folders
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "common/mltext.h"
#include "common/pictures.h"
#include "photogen.h"
#include "run.h"
#include "thumbcache.h"
#include "thumbnail.h"

namespace {
constexpr int kFolderPictures = 200;
// The files numbered 0 to 3 are encoded photos; a higher number links to its remainder by this, so
// photo005.jpg is photo001.jpg under another name.
constexpr int kDistinctPhotos = 4;

struct PhotoSize {
  int width, height;
  const char* label;
};
// The position here is the benchmarks' first argument and the index Folder takes, so the order
// ties together the folders, the labels and the registrations at the end.
constexpr PhotoSize kSizes[] = {{4000, 3000, "12 MP"}, {1632, 1224, "2 MP"}};

// A folder of 200 JPEGs: four distinct photos, each linked 50 times (the
// decoder reads every file anew; the links only spare disk space).
struct PhotoFolder {
  QTemporaryDir dir;
  QString folder;
  // The path keeps its trailing slash because file names are appended to it directly, here and in
  // the benchmarks.
  explicit PhotoFolder(const PhotoSize& size) {
    folder = dir.path() + QStringLiteral("/photos/");
    QDir().mkpath(folder);
    // Photos 0 and 3 share a style; the last number given to MakePhoto, 11 against 14, is what
    // tells them apart.
    const PhotoStyle* styles[] = {&kDusk, &kNoon, &kMist, &kDusk};
    for (int i = 0; i < kDistinctPhotos; ++i)
      MakePhoto(size.width, size.height, *styles[i], uint32_t(11 + i))
          .save(folder + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QChar(u'0')), "JPG", 90);
    // Must follow the loop above, as a link needs its target to exist; create_hard_link throws
    // when it fails.
    for (int i = kDistinctPhotos; i < kFolderPictures; ++i)
      std::filesystem::create_hard_link(
          (folder + QStringLiteral("photo%1.jpg").arg(i % kDistinctPhotos, 3, 10, QChar(u'0'))).toStdString(),
          (folder + QStringLiteral("photo%1.jpg").arg(i, 3, 10, QChar(u'0'))).toStdString());
  }
};

// The folders are built on first use and kept until the program exits, when QTemporaryDir removes
// them. Callers ask for theirs before the timed loop, so that making photos is not measured. Every
// index but 0 gives the 2 MP folder.
PhotoFolder& Folder(int sizeIndex) {
  static PhotoFolder large(kSizes[0]);
  if (sizeIndex == 0) return large;
  static PhotoFolder small(kSizes[1]);
  return small;
}

JpegDecode DecodeOf(int64_t arg) { return arg != 0 ? JpegDecode::Reduced : JpegDecode::Full; }
const char* DecodeName(JpegDecode d) { return d == JpegDecode::Reduced ? "reduced DCT decode" : "full decode"; }

void BM_EntryThumbs(benchmark::State& state) {
  const int size = int(state.range(0));
  const JpegDecode decode = DecodeOf(state.range(1));
  const QString folder = Folder(size).folder;
  for (auto _ : state) benchmark::DoNotOptimize(MakeEntryThumbs(folder, QStringLiteral("photo000.jpg"), true, decode));
  state.SetLabel(std::string(kSizes[size].label) + ", " + DecodeName(decode));
}

// The photo is decoded once before the loop, so an iteration costs two scalings, one for each box,
// and no JPEG work.
void BM_MakeThumbnail(benchmark::State& state) {
  Picture picture;
  LoadPicture(Folder(int(state.range(0))).folder + QStringLiteral("photo000.jpg"), picture);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MakeThumbnail(picture, kSmallThumbWidth, kSmallThumbHeight));
    benchmark::DoNotOptimize(MakeThumbnail(picture, kLargeThumbWidth, kLargeThumbHeight));
  }
  state.SetLabel(std::string(kSizes[state.range(0)].label) + " decoded picture, both boxes");
}

// The scaled thumbnail is made before the loop; 1632x1224 and 64x48 are both 4:3.
void BM_PixelConversion(benchmark::State& state) {
  Picture picture;
  LoadPicture(Folder(1).folder + QStringLiteral("photo000.jpg"), picture);
  const Picture thumb = MakeThumbnail(picture, kLargeThumbWidth, kLargeThumbHeight);
  for (auto _ : state) benchmark::DoNotOptimize(PackThumbnail(thumb));
  state.SetLabel("64x48 thumbnail to pixels and packed block");
}

// The arguments are the position in kSizes, the decoding (0 full, otherwise reduced) and the
// number of workers.
void BM_FolderRun(benchmark::State& state) {
  SetMLType(kMLEnglish);
  const int size = int(state.range(0));
  RecordingMessenger messenger;
  ThumbJob job{Folder(size).folder, ThumbSettings{true}};
  job.jpegDecode = DecodeOf(state.range(1));
  job.workers = unsigned(state.range(2));
  for (auto _ : state) MakeThumbFile(job, {}, messenger);
  state.SetLabel(QStringLiteral("200 x %1, %2, %3 worker(s)")
                     .arg(QLatin1String(kSizes[size].label), QLatin1String(DecodeName(job.jpegDecode)))
                     .arg(job.workers)
                     .toStdString());
}

// The thumbnail blocks as pixels again.
std::vector<uint16_t> Pixels(const TZLIB& block, size_t count) {
  std::vector<uint8_t> bytes(count * 2);
  // In and out for uncompress: the room in the buffer before the call, the bytes written after it.
  uLongf size = uLongf(bytes.size());
  uncompress(bytes.data(), &size, block.PackedData.data(), uLong(block.PackedData.size()));
  std::vector<uint16_t> px(count);
  // The low byte comes first: bytes 0x34 0x12 give 0x1234.
  for (size_t i = 0; i < count; ++i) px[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return px;
}

// Makes each picture's thumbnails twice, by reduced and by full decoding, unpacks both and
// compares them channel by channel. The exit status is 0 however large the differences are.
int Compare(const QStringList& folders) {
  // Two 5-bit values differ by 0 to 31, hence 32 counters.
  std::array<long, 32> histogram{};
  int worstOverall = 0, files = 0;
  for (const QString& root : folders) {
    QDirIterator it(root, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString folder = QFileInfo(path).absolutePath() + u'/';
      const QString name = QFileInfo(path).fileName();
      const EntryThumbs reduced = MakeEntryThumbs(folder, name, true, JpegDecode::Reduced);
      const EntryThumbs full = MakeEntryThumbs(folder, name, true, JpegDecode::Full);
      // A picture that fails to load either way is neither printed nor counted.
      if (!reduced.loaded || !full.loaded) continue;
      int worst = 0;
      // The pixel counts size the buffers in Pixels. Each file adds (1536 + 3072) x 3 = 13,824
      // values to the histogram.
      for (auto [a, b, n] : {std::tuple{&reduced.small, &full.small, size_t(48 * 32)},
                             std::tuple{&reduced.large, &full.large, size_t(64 * 48)}}) {
        const auto pa = Pixels(*a, n), pb = Pixels(*b, n);
        for (size_t i = 0; i < n; ++i)
          for (int shift : {0, 5, 10}) {
            // Pixels 0x7FFF and 0x7BFF differ only at shift 10, 31 against 30, which gives 1. The
            // mask drops the top bit.
            const int d = std::abs(((pa[i] >> shift) & 31) - ((pb[i] >> shift) & 31));
            ++histogram[size_t(d)];
            worst = std::max(worst, d);
          }
      }
      // Loaded once more only to print the source's dimensions.
      Picture probe;
      LoadPicture(path, probe);
      std::printf("%-60s %5dx%-5d largest difference %d\n", qPrintable(path), probe.width, probe.height, worst);
      worstOverall = std::max(worstOverall, worst);
      ++files;
    }
  }
  std::printf("%d files, largest difference per 5-bit channel: %d\n", files, worstOverall);
  for (int d = 0; d <= worstOverall; ++d) std::printf("  difference %d: %ld channel values\n", d, histogram[size_t(d)]);
  return 0;
}
}  // namespace

BENCHMARK(BM_EntryThumbs)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeThumbnail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelConversion)->Unit(benchmark::kMicrosecond);
// Wall-clock time is reported because the benchmark's CPU time covers the calling thread alone,
// not other workers. One iteration already handles 200 photos.
BENCHMARK(BM_FolderRun)
    ->Args({0, 1, 2})
    ->Args({0, 1, 1})
    ->Args({0, 0, 2})
    ->Args({1, 1, 2})
    ->Args({1, 0, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The comparison is chosen before the benchmark library reads the arguments, and needs at least
// one folder after the option.
int main(int argc, char** argv) {
  if (argc >= 3 && QLatin1String(argv[1]) == QLatin1String("--compare")) {
    QStringList folders;
    for (int i = 2; i < argc; ++i) folders << QString::fromLocal8Bit(argv[i]);
    return Compare(folders);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
