// SPDX-License-Identifier: MIT
// The Exif reader over a JPEG file's bytes: the texts it returns stay within
// their limits, and no read leaves the data.
#include "exif.h"
#include "fuzzing.h"

namespace {
// An APP1 Exif segment with one directory of two ASCII entries.
QByteArray ExifJpeg(bool bigEndian) {
  QByteArray tiff = bigEndian ? QByteArray("MM\x00\x2A", 4) : QByteArray("II\x2A\x00", 4);
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) tiff.append(char(v >> (bigEndian ? 8 * (n - 1 - i) : 8 * i)));
  };
  const QByteArray description("A harbour at dusk"), date("2006:05:14 10:21:08");
  put(8, 4);
  put(2, 2);
  const uint32_t textsAt = 8 + 2 + 2 * 12 + 4;
  put(270, 2), put(2, 2), put(uint32_t(description.size() + 1), 4), put(textsAt, 4);
  put(306, 2), put(2, 2), put(uint32_t(date.size() + 1), 4), put(textsAt + uint32_t(description.size() + 1), 4);
  put(0, 4);
  tiff += description + '\0' + date + '\0';
  const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
  jpeg.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF));
  return jpeg + body + QByteArray("\xFF\xD9", 2);
}

fuzzing::Seeds MakeSeeds() { return {{"little.jpg", ExifJpeg(false)}, {"big.jpg", ExifJpeg(true)}}; }
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExifTexts texts;
  // The copy has exactly the input's size, so that a read past its end is seen.
  const QByteArray bytes = fuzzing::Bytes(data, size);
  if (ParseExif(bytes, texts) && (texts.description.size() > 254 || texts.dateTime.size() > 20)) std::abort();
  return 0;
}
