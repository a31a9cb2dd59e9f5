// SPDX-License-Identifier: MIT
#include "common/compress.h"

#include <libdeflate.h>
#include <zlib.h>

#include "common/literaldeflate.h"

namespace {
constexpr int kLevel = 1;
// The zlib header of a deflate stream with a 32 KiB window, made at the
// fastest level (RFC 1950: CMF 0x78, FLG 0x01 with FLEVEL 0).
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr int kAdlerBytes = 4;
}  // namespace

size_t CompressCapacity(size_t n) { return (n + n / 10 + 12 + 255) & ~size_t(255); }

BlockCompressor::BlockCompressor() : compressor_(libdeflate_alloc_compressor(kLevel)) {}

BlockCompressor::~BlockCompressor() { libdeflate_free_compressor(compressor_); }

// libdeflate makes the whole stream in one call (several times faster than
// zlib at the same level). Its level-1 stream is an ordinary zlib stream with
// the fastest-level header; only the encoder's choice of matches differs, and
// any conforming stream inflates to the same bytes on the console.
std::vector<uint8_t> BlockCompressor::compress(const uint8_t* data, size_t n) {
  if (!compressor_) throw ECompressionError(Z_MEM_ERROR);

  std::vector<uint8_t> out(CompressCapacity(n));
  size_t written = libdeflate_zlib_compress(compressor_, data, n, out.data(), out.size());
  // The first allocation is above the worst case; the bound is only a fallback
  // (libdeflate cannot resume a stream, so it is made again into more room).
  if (written == 0) {
    out.resize(libdeflate_zlib_compress_bound(compressor_, n));
    written = libdeflate_zlib_compress(compressor_, data, n, out.data(), out.size());
    if (written == 0) throw ECompressionError(Z_BUF_ERROR);
  }
  out.resize(written);
  return out;
}

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n) { return BlockCompressor().compress(data, n); }

std::vector<uint8_t> CompressLiteralsBlock(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out(kZlibHeader, kZlibHeader + sizeof kZlibHeader);
  DeflateLiterals(data, n, out);
  const uint32_t adler = libdeflate_adler32(1, data, n);
  for (int byte = kAdlerBytes - 1; byte >= 0; --byte) out.push_back(uint8_t(adler >> (8 * byte)));  // big-endian
  return out;
}
