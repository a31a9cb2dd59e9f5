#pragma once
// One in-memory buffer to one zlib stream (RFC 1950) at level 1: the fastest
// level's header, deflate data, Adler-32 of the input. Made by libdeflate.
#include <cstddef>
#include <cstdint>
#include <vector>

// The first output allocation for n input bytes: n + n/10 + 12 rounded up to
// a multiple of 256.
size_t CompressCapacity(size_t n);

struct libdeflate_compressor;

// A deflate state kept for many blocks in a row on one thread, so that each
// block does not allocate its own (some 270 KB). Not shared between threads.
class BlockCompressor {
 public:
  BlockCompressor();
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;
  // As CompressBlock.
  std::vector<uint8_t> compress(const uint8_t* data, size_t n, int* zlibStatus = nullptr);

 private:
  libdeflate_compressor* compressor_;
};

// Compresses n bytes. zlibStatus receives a zlib status below zero when the
// stream could not be made (0 when it was); callers report it in their own words.
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n, int* zlibStatus = nullptr);
