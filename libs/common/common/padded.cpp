#include "common/padded.h"

#include <cstring>

#include "common/compress.h"

namespace {

constexpr size_t kBlockAlignment = 4;

size_t RoundUpToBlockAlignment(size_t n) {
  return (n + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

}  // namespace

void CompressPadded(TZLIB& z) {
  z.PackedSize = 0;
  z.PackedData.clear();
  if (z.SrcSize < 1) return;
  if (size_t(z.SrcSize) > z.SrcData.size())
    throw std::out_of_range("TZLIB source size exceeds its source bytes");

  int status = 0;
  std::vector<uint8_t> stream = CompressBlock(z.SrcData.data(), size_t(z.SrcSize), &status);
  if (status < 0) throw ECompressionError();
  if (stream.empty()) return;

  const size_t padded = RoundUpToBlockAlignment(stream.size());
  stream.resize(padded, 0);
  z.PackedData = std::move(stream);
  z.PackedSize = static_cast<int32_t>(padded);
}

void ByteWriter::seek(size_t pos) { pos_ = pos; }

void ByteWriter::write(const void* data, size_t n) {
  if (pos_ + n > buf_.size()) buf_.resize(pos_ + n, 0);
  if (n > 0) std::memcpy(buf_.data() + pos_, data, n);
  pos_ += n;
}

void ByteWriter::writeU8(uint32_t v) {
  const uint8_t b = static_cast<uint8_t>(v);
  write(&b, 1);
}

void ByteWriter::writeU16(uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  write(b, sizeof b);
}

void ByteWriter::writeU32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  write(b, sizeof b);
}

void ByteWriter::writeBlock(const TZLIB& z) {
  const size_t packed = z.PackedSize > 0 ? size_t(z.PackedSize) : 0;
  if (packed > z.PackedData.size())
    throw std::out_of_range("TZLIB packed size exceeds its packed bytes");
  writeU32(static_cast<uint32_t>(packed));
  write(z.PackedData.data(), packed);
  while (pos_ % kBlockAlignment != 0) writeU8(0);
}
