// SPDX-License-Identifier: MIT
#pragma once
// One in-memory buffer to one zlib stream (RFC 1950) at level 1: the fastest
// level's header, deflate data, Adler-32 of the input. Made by libdeflate.
//
// A compression failure is raised as ECompressionError from here, the one
// place it happens; the run that called for the block catches it, reports it
// through its Messenger in its own words and records it in its result (the
// output is not written, batch mode exits 1).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

struct ECompressionError : std::runtime_error {
  explicit ECompressionError(int zlibStatus) : std::runtime_error("ZLIB compress error!!"), status(zlibStatus) {}
  int status;  // zlib's status, below zero
};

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
  // As CompressBlock; a state that could not be allocated fails here.
  std::vector<uint8_t> compress(const uint8_t* data, size_t n);

 private:
  libdeflate_compressor* compressor_;
};

// Compresses n bytes; throws ECompressionError when the stream cannot be made.
std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n);

// The same kind of stream (the fastest level's header, Adler-32 at the end)
// with every byte coded as a literal: for data with almost no repeats, such
// as quantised transform coefficients, smaller than the match search makes
// and several times faster. It cannot fail.
std::vector<uint8_t> CompressLiteralsBlock(const uint8_t* data, size_t n);
