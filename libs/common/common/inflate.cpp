// SPDX-License-Identifier: MIT
#include "common/inflate.h"

#include <libdeflate.h>

#include <memory>

namespace {
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread: it is some 30 KB, and the readers call this
// once per tile.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  return d.get();
}
}  // namespace

std::optional<std::vector<uint8_t>> InflateExactly(const uint8_t* packed, size_t packedSize, size_t rawSize,
                                                   QString* error) {
  libdeflate_decompressor* d = ThreadDecompressor();
  if (!d) {
    if (error) *error = QStringLiteral("no memory to inflate the data");
    return std::nullopt;
  }
  std::vector<uint8_t> out(rawSize);
  size_t consumed = 0;
  // Given actual_out, libdeflate accepts a stream that ends before the buffer
  // is full; the length is compared below. Without it, a stream that would
  // write more than rawSize bytes fails as short of space.
  size_t produced = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(d, packed, packedSize, out.data(), rawSize, &consumed, &produced);
  if (result == LIBDEFLATE_SUCCESS && produced == rawSize) return out;
  if (error) {
    if (result == LIBDEFLATE_SUCCESS)
      *error = QStringLiteral("the data inflates to %1 bytes instead of %2").arg(produced).arg(rawSize);
    else if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
      *error = QStringLiteral("the data inflates to more than %1 bytes").arg(rawSize);
    else
      *error = QStringLiteral("the packed data is damaged");
  }
  return std::nullopt;
}
