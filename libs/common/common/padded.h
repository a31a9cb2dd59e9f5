#pragma once
// Padded compressed blocks and the little stream writers of the background
// pack and the thumbnail cache: a 32-bit length, then a zlib stream padded
// with zero bytes to a multiple of 4.
#include <cstdint>
#include <stdexcept>
#include <vector>

struct ECompressionError : std::runtime_error {
  ECompressionError() : std::runtime_error("ZLIB compress error!!") {}
};

struct TZLIB {
  int32_t SrcSize = 0;
  std::vector<uint8_t> SrcData;
  int32_t PackedSize = 0;  // a multiple of 4, or 0
  std::vector<uint8_t> PackedData;
};

// Fills PackedSize and PackedData from the source; throws ECompressionError
// when zlib fails.
void CompressPadded(TZLIB& z);

// A growing byte stream written front to back, with random access for
// headers written again at the end.
class ByteWriter {
 public:
  size_t position() const { return pos_; }
  void seek(size_t pos);
  void write(const void* data, size_t n);
  void writeU8(uint32_t v);
  void writeU16(uint32_t v);
  void writeU32(uint32_t v);
  // The padded block, then zero bytes until the position is a multiple of 4.
  void writeBlock(const TZLIB& z);
  const std::vector<uint8_t>& bytes() const { return buf_; }

 private:
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
};
