// SPDX-License-Identifier: MIT
// cardview reading and checking a card of 5,000 pictures in 50 folders, each
// folder with its package (pictpress) and thumbnail cache (thumbsmith): the
// walk, every package, cache and the caches' comparison with their folders.
// The card is made once, by the tools' own engines, from small pictures (each
// folder's 100 pictures are hard links of one file; the check reads the
// packages and caches, not the pictures).
//
//   cardview_bench [benchmark options]
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>

#include "card.h"
#include "cardview/cardfixture.h"
#include "common/messages.h"
#include "common/mltext.h"

namespace {
constexpr int kFolders = 50;
constexpr int kPicturesPerFolder = 100;

struct BenchCard {
  QTemporaryDir dir;
  QString root;
  BenchCard() {
    SetMLType(kMLEnglish);
    root = dir.filePath(QStringLiteral("card"));
    RecordingMessenger messenger;
    for (int f = 0; f < kFolders; ++f) {
      const QString folder = root + QStringLiteral("/photos/folder%1/").arg(f, 2, 10, QLatin1Char('0'));
      QDir().mkpath(folder);
      QImage picture(160, 120, QImage::Format_RGB888);
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) picture.setPixelColor(x, y, QColor((x + f) & 255, (y * 2) & 255, (x * y) & 255));
      const QString first = folder + QStringLiteral("p000.png");
      picture.save(first);
      for (int p = 1; p < kPicturesPerFolder; ++p)
        std::filesystem::create_hard_link(
            first.toStdString(), (folder + QStringLiteral("p%1.png").arg(p, 3, 10, QLatin1Char('0'))).toStdString());
      MakeThumbCache(folder, messenger);
      MakePackage(folder, root + QStringLiteral("/photos/folder%1.ipk").arg(f, 2, 10, QLatin1Char('0')), messenger);
    }
  }
};

BenchCard& Card() {
  static BenchCard card;
  return card;
}

void BM_ReadAndCheckCard(benchmark::State& state) {
  BenchCard& card = Card();
  RecordingMessenger messenger;
  for (auto _ : state) {
    const CardReport report = ScanCard({card.root, BuiltInManifest()}, {}, messenger);
    if (report.files.size() != 2 * kFolders || !report.problems.isEmpty()) state.SkipWithError("unexpected report");
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_ReadAndCheckCard)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
