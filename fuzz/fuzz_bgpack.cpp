// SPDX-License-Identifier: MIT
// wallforge's background pack reader: any file gives the pack's blocks or a
// reason; every accepted block lies inside the file, and decoding it gives
// three 256x192 images or a reason.
#include <QBuffer>

#include "bgpack.h"
#include "bgpackreader.h"
#include "fuzzing.h"

namespace {
// Builds a valid pack in memory. The header needs the block offsets, which are known only once the
// blocks are written, so zeros hold its place first.
QByteArray Pack(int entries) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  LEWriter out(buffer);
  const uint32_t first = uint32_t(FirstBlockOffsetFor(size_t(entries)));
  out.write(QByteArray(qsizetype(first), '\0'));
  std::vector<uint32_t> offsets;
  for (int e = 0; e < entries; ++e) {
    TImgFile entry;
    entry.TopImage = entry.TopAltImage = entry.BottomImage = Picture(kScreenWidth, kScreenHeight);
    // Entry 0 is filled with 3 and entry 1 with 43, so the two blocks of a pack differ.
    entry.BottomImage.bgr.assign(entry.BottomImage.bgr.size(), uint8_t(40 * e + 3));
    // Taken before the write, so it is where the block starts.
    offsets.push_back(uint32_t(buffer.pos()));
    WriteEntryBlock(out, entry, true);
  }
  const std::vector<uint8_t> header = BgPackHeader(0x31, first, offsets);
  // Overwrites as many bytes as it inserts, so the recorded offsets stay right.
  bytes.replace(qsizetype(0), qsizetype(header.size()),
                QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size())));
  return bytes;
}

fuzzing::Seeds MakeSeeds() { return {{"one.dat", Pack(1)}, {"two.dat", Pack(2)}}; }
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MemorySource source(data, size);
  const BgPackInfo pack = ReadBgPack(source);
  for (const BgPackBlock& block : pack.blocks) {
    // Four bytes precede the packed data: offset 512 with packedSize 100 needs a file of at least
    // 616 bytes.
    if (block.offset + 4 + qint64(block.packedSize) > qint64(size)) std::abort();
    QString error;
    const auto images = DecodeBgPackEntry(source, block, &error);
    if (!images && error.isEmpty()) std::abort();
    if (images)
      for (const Pixel15Image& image : *images)
        if (image.width != kScreenWidth || image.height != kScreenHeight) std::abort();
  }
  return 0;
}
