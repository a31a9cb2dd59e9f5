// SPDX-License-Identifier: MIT
// PNG loading through LoadPicture: colour types, bit depths, transparency,
// the background blend and the ancillary chunks the loader skips.
#include "common/pictures.h"
#include "pictureseeds.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  using fuzzing::Encode;
  using fuzzing::SeedPicture;
  QImage withText = SeedPicture(6, 5, QImage::Format_RGB888);
  // Qt's PNG writer stores an image's text entries as text chunks, which gives the loader an
  // ancillary chunk to step over.
  withText.setText(QStringLiteral("Description"), QStringLiteral("a picture with a text chunk"));
  // The sizes reach row edges as well as formats: 17 one-bit pixels take two full bytes and one
  // bit of a third. Grayscale16 and RGBA64 bring in 16-bit channels.
  return {{"text.png", Encode(withText, "PNG")},
          {"rgb.png", Encode(SeedPicture(7, 5, QImage::Format_RGB888), "PNG")},
          {"rgba.png", Encode(SeedPicture(5, 4, QImage::Format_ARGB32), "PNG")},
          {"grey.png", Encode(SeedPicture(6, 6, QImage::Format_Grayscale8), "PNG")},
          {"grey16.png", Encode(SeedPicture(3, 2, QImage::Format_Grayscale16), "PNG")},
          {"rgba64.png", Encode(SeedPicture(3, 3, QImage::Format_RGBA64), "PNG")},
          {"indexed.png", Encode(SeedPicture(9, 4, QImage::Format_Indexed8), "PNG")},
          {"mono.png", Encode(SeedPicture(17, 3, QImage::Format_Mono), "PNG")}};
}
}  // namespace

// MakeSeeds is handed over as a function and runs only for a "--write-seeds DIR" call, so ordinary
// fuzzing never encodes these pictures.
TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Picture picture;
  QString error;
  // The factors are widened to size_t before multiplying, so the product is not formed in int. A 7
  // x 5 picture must hold 105 bytes.
  if (LoadPicture(fuzzing::InputFile(QStringLiteral("input.png"), fuzzing::Bytes(data, size)), picture, &error) &&
      picture.bgr.size() != size_t(picture.width) * size_t(picture.height) * 3)
    std::abort();
  return 0;
}
