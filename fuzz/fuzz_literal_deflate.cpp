// SPDX-License-Identifier: MIT
// The literal-only deflate coder on any bytes: the stream inflates back to
// them through zlib. The first bytes also serve as symbol counts for the
// length-limited code builder, whose code must stay complete and within its
// limit.
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "common/compress.h"
#include "common/literaldeflate.h"
#include "fuzzing.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  QByteArray skewed;
  for (int v = 0, n = 1; v < 20; ++v, n = n * 3 / 2 + 1) skewed += QByteArray(n, char(v));
  return {{"zeros", QByteArray(300, '\0')}, {"skewed", skewed}, {"text", "a literal-only deflate block"}};
}

// The code lengths built from counts taken two bytes at a time form a
// complete code (Kraft sum exactly 1) within the limit, or give no symbol
// a length at all when there are no counts.
void CheckCodeLengths(const uint8_t* data, size_t size) {
  const int count = int(std::min<size_t>(size / 2, 288));
  if (count < 2) return;
  std::vector<uint32_t> frequencies(static_cast<size_t>(count));
  for (int s = 0; s < count; ++s) frequencies[size_t(s)] = uint32_t(data[2 * s]) << 8 | data[2 * s + 1];
  const int limit = count <= 19 ? 7 : 15;
  std::vector<uint8_t> lengths(static_cast<size_t>(count));
  LimitedCodeLengths(frequencies.data(), count, limit, lengths.data());
  uint64_t kraft = 0;
  for (int s = 0; s < count; ++s) {
    if (lengths[size_t(s)] > limit) std::abort();
    if (frequencies[size_t(s)] > 0 && lengths[size_t(s)] == 0) std::abort();
    if (lengths[size_t(s)]) kraft += uint64_t(1) << (limit - lengths[size_t(s)]);
  }
  if (kraft != uint64_t(1) << limit) std::abort();
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckCodeLengths(data, size);
  const std::vector<uint8_t> packed = CompressLiteralsBlock(data, size);
  std::vector<uint8_t> back(size + 1);
  uLongf backSize = uLongf(back.size());
  if (uncompress(back.data(), &backSize, packed.data(), uLong(packed.size())) != Z_OK || backSize != size ||
      !std::equal(data, data + size, back.begin()))
    std::abort();
  return 0;
}
