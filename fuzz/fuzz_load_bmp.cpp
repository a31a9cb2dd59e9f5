// SPDX-License-Identifier: MIT
// BMP loading through LoadPicture: every header form, bit depth and
// run-length coding the loader takes.
#include <cstdlib>

#include "common/pictures.h"
#include "pictureseeds.h"

namespace {
// A 4 x 2 eight-bit run-length picture: a run, a literal, a skip and the ends.
QByteArray Rle8Bmp() {
  QByteArray b("BM", 2);
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.append(char(v >> (8 * i)));
  };
  const QByteArray pixels("\x02\x01\x00\x03\x02\x00\x01\x00\x00\x00\x02\x01\x00\x01", 14);
  put(14 + 40 + 8 + pixels.size(), 4);
  put(0, 4);
  put(14 + 40 + 8, 4);
  put(40, 4), put(4, 4), put(2, 4), put(1, 2), put(8, 2), put(1, 4), put(pixels.size(), 4);
  put(0, 4), put(0, 4), put(2, 4), put(0, 4);
  put(0x0000FF, 4), put(0x00FF00, 4);
  return b + pixels;
}

fuzzing::Seeds MakeSeeds() {
  using fuzzing::Encode;
  using fuzzing::SeedPicture;
  return {{"rgb24.bmp", Encode(SeedPicture(7, 5, QImage::Format_RGB888), "BMP")},
          {"rgb32.bmp", Encode(SeedPicture(6, 3, QImage::Format_RGB32), "BMP")},
          {"argb32.bmp", Encode(SeedPicture(3, 3, QImage::Format_ARGB32), "BMP")},
          {"indexed8.bmp", Encode(SeedPicture(9, 4, QImage::Format_Indexed8), "BMP")},
          {"mono.bmp", Encode(SeedPicture(17, 3, QImage::Format_Mono), "BMP")},
          {"rle8.bmp", Rle8Bmp()}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

namespace {
// A few bytes of run-length data may legally declare a picture of the
// loader's full size, whose background alone takes longer to fill under the
// sanitizers than an input may run: such inputs are passed over here.
bool DeclaresHugePicture(const uint8_t* data, size_t size) {
  constexpr size_t kInfoHeaderSize = 14, kWidth = 18, kHeight = 22;
  constexpr int64_t kMaxFuzzPixels = int64_t(1) << 22;
  auto i32 = [data](size_t at) {
    return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                   uint32_t(data[at + 3]) << 24);
  };
  if (size < kHeight + 4 || i32(kInfoHeaderSize) < 40) return false;
  return std::abs(int64_t(i32(kWidth))) * std::abs(int64_t(i32(kHeight))) > kMaxFuzzPixels;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (DeclaresHugePicture(data, size)) return 0;
  Picture picture;
  QString error;
  if (LoadPicture(fuzzing::InputFile(QStringLiteral("input.bmp"), fuzzing::Bytes(data, size)), picture, &error) &&
      picture.bgr.size() != size_t(picture.width) * size_t(picture.height) * 3)
    std::abort();
  return 0;
}
