// SPDX-License-Identifier: MIT
// pictpress's IPK reader: any file gives a package walk with records or a
// reason; every record the walk accepts lies inside the file, and decoding
// its picture, thumbnails and cover gives pixels of the stated size or a
// reason, never a read past the end.
#include <QBuffer>

#include "fuzzing.h"
#include "ipk.h"
#include "ipkreader.h"
#include "prepare.h"
#include "support/makepicture.h"

namespace {
QByteArray Package(uint8_t bodyFormat, bool thumb15) {
  QByteArray bytes;
  QBuffer out(&bytes);
  out.open(QIODevice::ReadWrite);
  RecordingMessenger messenger;
  PictpressSettings settings;
  settings.Thumb4864_15bit = settings.Thumb192256_15bit = thumb15;
  TImgData img;
  img.fileName = QStringLiteral("seed.png");
  img.picture = MakePicture(70, 10, [](int x, int y) { return Bgr{uint8_t(3 * x), uint8_t(20 * y), uint8_t(x * y)}; });
  img.BodyFormat = bodyFormat;
  PrepareImage(img, settings, messenger);
  WriteHeader(out);
  WriteOffsets(out, {0, 0});
  const uint32_t at = uint32_t(out.pos());
  WriteImageRecord(out, img);
  WriteOffsets(out, {0, at});
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  return {{"pixel15.ipk", Package(kBodyPixel15, false)},
          {"jpeg444.ipk", Package(kBodyJpeg444, true)},
          {"jpeg420.ipk", Package(kBodyJpeg420, false)}};
}
// Pictures larger than this are walked but not decoded: filling a huge
// picture under the sanitizers takes longer than an input may run.
constexpr int64_t kMaxFuzzPixels = int64_t(1) << 20;
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemorySource source(data, size);
  const IpkPackageInfo package = ReadIpkPackage(source);
  if (package.records.empty() && package.problem.isEmpty() && package.imageCount != 0 &&
      std::any_of(package.offsets.begin(), package.offsets.end(), [](uint32_t o) { return o != 0; }))
    std::abort();
  for (const IpkRecordInfo& record : package.records) {
    if (record.offset < 0 || record.offset >= qint64(size)) std::abort();
    for (const IpkPackedItem& tile : record.tiles)
      if (tile.dataOffset + tile.compSize > qint64(size)) std::abort();
    if (int64_t(record.width) * record.height <= kMaxFuzzPixels) {
      QString error;
      const auto picture = DecodeIpkPicture(source, record, &error);
      if (picture ? picture->pixels.size() != size_t(record.width) * size_t(record.height) : error.isEmpty())
        std::abort();
    }
    for (int t = 0; t < 4; ++t) {
      const auto thumb = DecodeIpkThumbnail(source, record, t, nullptr);
      if (thumb && thumb->pixels.size() != size_t(record.thumbs[t].width) * size_t(record.thumbs[t].height))
        std::abort();
    }
  }
  DecodeIpkCover(source, package, nullptr);
  return 0;
}
