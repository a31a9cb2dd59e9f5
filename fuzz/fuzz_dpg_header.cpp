// SPDX-License-Identifier: MIT
// The DPG header reader and what the player and the information window make
// of a header: any file gives a header or a refusal, and a header the player
// accepts points only at bytes inside the file.
#include "clipview/dpgbytes.h"
#include "dpg.h"
#include "fuzzing.h"

namespace {
using dpgbytes::Words;

// A header of the given version with streams behind it, as an encoder lays it out.
QByteArray Clip(const char magic[5], std::initializer_list<int32_t> fields, qsizetype streamBytes) {
  QByteArray bytes = Words(magic, fields);
  bytes.append("THM0");
  bytes.append(streamBytes, '\x5A');
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  return {{"dpg0", Clip("DPG0", {30, 15 << 8, 22050, 0, 36, 100, 136, 200}, 300)},
          {"dpg1", Clip("DPG1", {60, 24 << 8, 32000, 3, 40, 64, 104, 128, 0}, 200)},
          {"dpg4", Clip("DPG4", {10, 30 << 8, 48000, 1, 48, 32, 80, 64, 144, 16, 3}, 160)},
          {"dpg2_gsm", Clip("DPG2", {1, 1, 8, 2, -1, 7, 0x7FFFFFFF, 1, 0, 0, 9}, 8)},
          {"short", QByteArray("DPG3\x01\x00")}};
}

bool InsideFile(int32_t start, int32_t size, int64_t fileSize) {
  return start >= 0 && size > 0 && int64_t(start) + size <= fileSize;
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzzing::InputFile(QStringLiteral("clip.dpg"), fuzzing::Bytes(data, size));
  TDpgHeader header;
  int64_t fileSize = -1;
  QString error;
  const uint32_t magic = ReadDpgHeader(path, header, fileSize, &error);
  if (fileSize != int64_t(size)) std::abort();
  // A known magic always comes with a whole header and no error.
  if (magic != 0 && (DpgHeaderLength(magic) == 0 || !error.isEmpty() || int64_t(size) < DpgHeaderLength(magic)))
    std::abort();
  QString infoError;
  const QString info = GetDpgInfoText(path, &infoError);
  if (info.isEmpty() == infoError.isEmpty()) std::abort();
  if (magic == 0) return 0;
  if (VideoProblem(header, fileSize).isEmpty() && !(header.TotalFrame > 0 && header.FramePerSec > 0 &&
                                                    InsideFile(header.MovieDataStart, header.MovieDataSize, fileSize)))
    std::abort();
  if (HasAudioStream(header) && AudioProblem(header, fileSize).isEmpty() &&
      !InsideFile(header.AudioDataStart, header.AudioDataSize, fileSize))
    std::abort();
  return 0;
}
