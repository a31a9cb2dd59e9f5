#include "common/compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

constexpr int kLevel = 1;

}  // namespace

size_t CompressCapacity(size_t n) {
  return (n + n / 10 + 12 + 255) & ~size_t(255);
}

// libdeflate makes the whole stream in one call (several times faster than
// zlib at the same level). Its level-1 stream is an ordinary zlib stream with
// the fastest-level header; only the encoder's choice of matches differs, and
// any conforming stream inflates to the same bytes on the console.
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n, int* zlibStatus) {
  if (zlibStatus) *zlibStatus = 0;
  const Compressor compressor(libdeflate_alloc_compressor(kLevel));
  if (!compressor) {
    if (zlibStatus) *zlibStatus = Z_MEM_ERROR;
    return {};
  }

  std::vector<uint8_t> out(CompressCapacity(n));
  size_t written = libdeflate_zlib_compress(compressor.get(), data, n, out.data(), out.size());
  // The first allocation is above the worst case; the bound is only a fallback
  // (libdeflate cannot resume a stream, so it is made again into more room).
  if (written == 0) {
    out.resize(libdeflate_zlib_compress_bound(compressor.get(), n));
    written = libdeflate_zlib_compress(compressor.get(), data, n, out.data(), out.size());
    if (written == 0) {
      if (zlibStatus) *zlibStatus = Z_BUF_ERROR;
      return {};
    }
  }
  out.resize(written);
  return out;
}
