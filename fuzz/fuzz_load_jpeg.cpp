// JPEG loading through LoadPicture: colour, greyscale, progressive and
// truncated files.
#include <QImageWriter>

#include "common/pictures.h"
#include "pictureseeds.h"

namespace {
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
  return {{"colour.jpg", colour},
          {"grey.jpg", Encode(SeedPicture(9, 9, QImage::Format_Grayscale8), "JPEG", 50)},
          {"progressive.jpg", Progressive(SeedPicture(20, 12, QImage::Format_RGB888))},
          {"cut.jpg", colour.left(colour.size() / 2)}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture picture;
  QString error;
  if (LoadPicture(fuzzing::InputFile(QStringLiteral("input.jpg"), fuzzing::Bytes(data, size)), picture, &error) &&
      picture.bgr.size() != size_t(picture.width) * size_t(picture.height) * 3)
    std::abort();
  return 0;
}
