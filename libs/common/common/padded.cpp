// SPDX-License-Identifier: MIT
#include "common/padded.h"

namespace {

// Compresses a TZLIB's source bytes to a zero-padded stream and writes it behind its 32-bit
// length. CompressPadded comes first: WritePaddedBlock writes what PackedSize and PackedData hold.
constexpr size_t kBlockAlignment = 4;

// The mask needs a power of two: 5 + 3 = 8 stays 8, and 8 + 3 = 11 drops to 8.
size_t RoundUpToBlockAlignment(size_t n) { return (n + kBlockAlignment - 1) & ~(kBlockAlignment - 1); }

}  // namespace

void CompressPadded(TZLIB& z) {
  z.PackedSize = 0;
  z.PackedData.clear();
  if (z.SrcSize < 1) return;
  if (size_t(z.SrcSize) > z.SrcData.size()) throw std::out_of_range("TZLIB source size exceeds its source bytes");

  std::vector<uint8_t> stream = CompressBlock(z.SrcData.data(), size_t(z.SrcSize));

  const size_t padded = RoundUpToBlockAlignment(stream.size());
  stream.resize(padded, 0);
  z.PackedData = std::move(stream);
  z.PackedSize = static_cast<int32_t>(padded);
}

void WritePaddedBlock(LEWriter& out, const TZLIB& z) {
  const size_t packed = z.PackedSize > 0 ? size_t(z.PackedSize) : 0;
  if (packed > z.PackedData.size()) throw std::out_of_range("TZLIB packed size exceeds its packed bytes");
  out.writeU32(static_cast<uint32_t>(packed));
  out.write(z.PackedData.data(), packed);
  out.padTo(int(kBlockAlignment));
}
