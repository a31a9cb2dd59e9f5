// SPDX-License-Identifier: MIT
// What clipview reads behind a DPG header (thumbnail, picture count, GOP
// list): any file that has a header gives a thumbnail of the screen's size
// or a reason, and a list of disagreements, never a read past its end.
#include "clipview/dpgbytes.h"
#include "dpg.h"
#include "dpgcontent.h"
#include "fuzzing.h"

namespace {
using dpgbytes::Words;

fuzzing::Seeds MakeSeeds() {
  // DPG4: header (48), "THM0" and a cut thumbnail; streams and GOP list behind.
  QByteArray dpg4 = Words("DPG4", {2, 24 << 8, 32000, 0, 60, 4, 64, 16, 80, 8, 3});
  dpg4.append("THM0");
  dpg4.append(
      QByteArray::fromHex("FFFD0000"
                          "000001B800000000"
                          "0000010000000100"
                          "0000000000000000"));
  QByteArray dpg2 = Words("DPG2", {1, 15 << 8, 22050, 0, 48, 4, 52, 8, 60, 8, 0});
  dpg2.append(
      QByteArray::fromHex("00000000"
                          "FFFD0000"
                          "000001000000"
                          "0000"
                          "0000000000000000"));
  return {{"dpg4", dpg4}, {"dpg2", dpg2}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzzing::InputFile(QStringLiteral("clip.dpg"), fuzzing::Bytes(data, size));
  TDpgHeader header;
  int64_t fileSize = 0;
  const uint32_t magic = ReadDpgHeader(path, header, fileSize);
  if (magic == 0) return 0;
  const MemorySource source(data, size);
  QString error;
  const auto thumbnail = ReadDpgThumbnail(source, magic, header, &error);
  if (thumbnail && (thumbnail->width != kDpgThumbnailWidth || thumbnail->height != kDpgThumbnailHeight)) std::abort();
  if (!thumbnail && header.HasThumbnail && error.isEmpty()) std::abort();
  if (!DpgStreamDisagreements(source, magic, header)) {
    // Only a stream outside the file stops the count, and that is a disagreement of its own.
    if (VideoProblem(header, fileSize).isEmpty()) std::abort();
  }
  return 0;
}
