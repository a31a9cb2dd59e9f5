// SPDX-License-Identifier: MIT
// JPEG loading through LoadPicture: colour, greyscale, progressive,
// truncated files and files cut short and closed with an end marker.
#include <QImageWriter>

#include "common/pictures.h"
#include "pictureseeds.h"

namespace {
// Encode() goes through QImage::save, which takes only a format and a quality, so the progressive
// switch needs a QImageWriter of its own over the buffer.
QByteArray Progressive(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "JPEG");
  writer.setProgressiveScanWrite(true);
  writer.write(image);
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  using fuzzing::Encode;
  using fuzzing::SeedPicture;
  const QByteArray colour = Encode(SeedPicture(24, 17, QImage::Format_RGB888), "JPEG", 80);
  const QByteArray progressive = Progressive(SeedPicture(20, 12, QImage::Format_RGB888));
  const QByteArray endMarker("\xFF\xD9", 2);
  // Both cut kinds drop the tail of a valid file. The plain cut just stops, while the closed ones
  // get the end marker back: of 1000 bytes, 400 stay and 2 are added, so the data runs out
  // although the file looks finished.
  return {{"colour.jpg", colour},
          {"grey.jpg", Encode(SeedPicture(9, 9, QImage::Format_Grayscale8), "JPEG", 50)},
          {"progressive.jpg", progressive},
          {"cut.jpg", colour.left(colour.size() / 2)},
          {"cut-closed.jpg", colour.left(colour.size() * 2 / 5) + endMarker},
          {"progressive-cut-closed.jpg", progressive.left(progressive.size() * 2 / 5) + endMarker}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture picture;
  QString error;
  // A refused file passes, as the size is compared only after a successful load. Three bytes per
  // pixel are expected: 24 x 17 gives 1224.
  if (LoadPicture(fuzzing::InputFile(QStringLiteral("input.jpg"), fuzzing::Bytes(data, size)), picture, &error) &&
      picture.bgr.size() != size_t(picture.width) * size_t(picture.height) * 3)
    std::abort();
  return 0;
}
