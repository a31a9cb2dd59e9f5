// SPDX-License-Identifier: MIT
// The block compressor and the padded block form, read back with inflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <functional>
#include <random>

#include "common/compress.h"
#include "common/literaldeflate.h"
#include "common/padded.h"
#include "../support/compressionfails.h"

namespace {

// An in-memory device for the writer, with its bytes as a vector.
struct MemoryFile {
  MemoryFile() { buffer.open(QIODevice::ReadWrite); }
  std::vector<uint8_t> bytes() const { return {buffer.data().begin(), buffer.data().end()}; }
  QBuffer buffer;
};

std::vector<uint8_t> Inflate(const uint8_t* data, size_t n, size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  z_stream s{};
  EXPECT_EQ(inflateInit(&s), Z_OK);
  s.next_in = const_cast<Bytef*>(data);
  s.avail_in = uInt(n);
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = uint8_t(gen());
  return out;
}

TEST(CompressCapacity, RoundsUpToWholeBlocksOf256) {
  EXPECT_EQ(CompressCapacity(0), 256u);
  EXPECT_EQ(CompressCapacity(1), 256u);
  EXPECT_EQ(CompressCapacity(222), 256u);  // 222 + 22 + 12 = 256
  EXPECT_EQ(CompressCapacity(223), 512u);
  EXPECT_EQ(CompressCapacity(65536), 72192u);
}

TEST(CompressBlock, MakesOneLevel1ZlibStreamThatInflatesBack) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    size_t maxLength;
  };
  const std::vector<Case> cases = {
      {"8192 zeros", std::vector<uint8_t>(8192, 0), 63},
      // At most a stored block: 2 header + 5 block header + 1 + 4 Adler-32.
      {"one byte", {0x41}, 12},
      {"65536 random bytes fit the first allocation", RandomBytes(65536, 1), CompressCapacity(65536)},
      {"odd size", RandomBytes(1001, 2), CompressCapacity(1001)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> packed = CompressBlock(c.input.data(), c.input.size());
    EXPECT_LE(packed.size(), c.maxLength);
    ASSERT_GE(packed.size(), 2u);
    // CMF 0x78: deflate, 32K window. FLG 0x01: fastest level, no dictionary.
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0x01);
    EXPECT_EQ(Inflate(packed.data(), packed.size(), c.input.size()), c.input);
  }
  // Adler-32 of the one byte 0x41: s1 = 1 + 0x41, s2 = s1, big-endian.
  const uint8_t one = 0x41;
  const std::vector<uint8_t> packed = CompressBlock(&one, 1);
  ASSERT_GE(packed.size(), 6u);
  EXPECT_EQ(std::vector<uint8_t>(packed.end() - 4, packed.end()), (std::vector<uint8_t>{0x00, 0x42, 0x00, 0x42}));
}

// The one byte "a": a literal code of two symbols ('a' and the end of the
// block, one bit each), two unused one-bit distance codes, and a code length
// code of two symbols (1 and the long zero run 18, one bit each), laid out
// bit by bit from RFC 1951: header fields, 18 code length code lengths, the
// runs 18(97 zeros) 1 18(138 zeros) 18(20 zeros) 1 1 1, then 'a' and the end.
TEST(CompressLiteralsBlock, LaysOutOneByteAsWorkedOutByHand) {
  const uint8_t a = 'a';
  EXPECT_EQ(CompressLiteralsBlock(&a, 1),
            (std::vector<uint8_t>{0x78, 0x01, 0x05, 0xC1, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x90, 0x56, 0xFF, 0x13,
                                  0x10, 0x00, 0x62, 0x00, 0x62}));
}

TEST(CompressLiteralsBlock, InflatesBackToEveryKindOfInput) {
  // Bytes whose counts grow like the Fibonacci numbers make a Huffman tree
  // as deep as it has symbols, past the 15 bits a deflate code may have.
  std::vector<uint8_t> fibonacci;
  for (uint32_t v = 0, a = 1, b = 1; v < 26; ++v, b = a + b, a = b - a)
    fibonacci.insert(fibonacci.end(), a, uint8_t(v));
  std::vector<uint8_t> coefficients;  // mostly small values around zero, as quantised blocks give
  std::mt19937 gen(7);
  std::geometric_distribution<int> magnitude(0.6);
  for (int i = 0; i < 20000; ++i) coefficients.push_back(uint8_t(gen() % 2 ? magnitude(gen) : -magnitude(gen)));
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"one value many times", std::vector<uint8_t>(5000, 0x80)},
      {"a count past 16 bits", std::vector<uint8_t>(70000, 0)},
      {"two values", {0, 255, 0, 0, 255}},
      {"every value once",
       [] {
         std::vector<uint8_t> all(256);
         for (int v = 0; v < 256; ++v) all[size_t(v)] = uint8_t(v);
         return all;
       }()},
      {"Fibonacci counts", fibonacci},
      {"coefficients", coefficients},
      {"random", RandomBytes(100000, 5)},
  };
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> packed = CompressLiteralsBlock(input.data(), input.size());
    ASSERT_GE(packed.size(), 6u);
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0x01);
    EXPECT_EQ(Inflate(packed.data(), packed.size(), input.size()), input);
  }
  // Quantised coefficients code smaller this way than through the match search.
  EXPECT_LT(CompressLiteralsBlock(coefficients.data(), coefficients.size()).size(),
            CompressBlock(coefficients.data(), coefficients.size()).size());
}

TEST(LimitedCodeLengths, GivesHuffmansLengthsOrMovesLeavesUpToTheLimit) {
  struct Case {
    std::vector<uint32_t> frequencies;
    int maxLength;
    std::vector<uint8_t> lengths;
  };
  const std::vector<Case> cases = {
      {{1, 1, 2, 4}, 15, {3, 3, 2, 1}},
      {{0, 5, 0, 0}, 15, {1, 1, 0, 0}},  // one symbol: the first unused one makes the code complete
      {{0, 0, 0}, 15, {1, 1, 0}},
      {{3, 0, 3, 0}, 15, {1, 0, 1, 0}},
      // Unlimited: 1 2 3 4 5 5; at 4 bits the two deepest pairs move up.
      {{1, 1, 2, 4, 8, 16}, 4, {4, 4, 4, 4, 2, 1}},
      {{1, 1, 2, 4, 8, 16}, 3, {3, 3, 3, 3, 2, 2}},
      // Weights past 16 bits; the tie of 196608 goes to the symbol before the
      // joined node.
      {{196608, 65536, 131072, 262144}, 15, {2, 3, 3, 1}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> lengths(c.frequencies.size());
    LimitedCodeLengths(c.frequencies.data(), int(c.frequencies.size()), c.maxLength, lengths.data());
    EXPECT_EQ(lengths, c.lengths) << ::testing::PrintToString(c.frequencies) << " limit " << c.maxLength;
  }
}

TEST(CompressPadded, EmptySourcePacksNothing) {
  TZLIB z;
  z.PackedSize = 99;
  z.PackedData = {1, 2, 3};
  CompressPadded(z);
  EXPECT_EQ(z.PackedSize, 0);
  EXPECT_TRUE(z.PackedData.empty());

  MemoryFile file;
  LEWriter out(file.buffer);
  WritePaddedBlock(out, z);
  EXPECT_EQ(file.bytes(), std::vector<uint8_t>(4, 0));
}

TEST(CompressPadded, PadsTheStreamWithZerosToAMultipleOf4) {
  // Random sources of growing size give streams of every length modulo 4.
  bool sawRemainder[4] = {};
  for (size_t n = 80; n < 100; ++n) {
    SCOPED_TRACE(n);
    TZLIB z;
    z.SrcData = RandomBytes(n, unsigned(n));
    z.SrcSize = int32_t(n);
    const std::vector<uint8_t> stream = CompressBlock(z.SrcData.data(), n);
    sawRemainder[stream.size() % 4] = true;

    CompressPadded(z);
    EXPECT_EQ(size_t(z.PackedSize), (stream.size() + 3) & ~size_t(3));
    ASSERT_EQ(z.PackedData.size(), size_t(z.PackedSize));
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), z.PackedData.begin()));
    for (size_t i = stream.size(); i < z.PackedData.size(); ++i) EXPECT_EQ(z.PackedData[i], 0);
    EXPECT_EQ(Inflate(z.PackedData.data(), z.PackedData.size(), n), z.SrcData);
  }
  for (bool seen : sawRemainder) EXPECT_TRUE(seen);
}

// The compressor's working memory is the one thing that can fail on valid
// input: with no room left for it, the block and the padded block raise the
// error with zlib's Z_MEM_ERROR.
TEST(CompressBlock, AFailureIsRaisedWithZlibsStatus) {
  const std::vector<uint8_t> input = RandomBytes(64, 3);
  const auto failsWithMemError = [&](const std::function<void()>& compress) {
    try {
      compress();
    } catch (const ECompressionError& e) {
      return e.status == Z_MEM_ERROR && std::string(e.what()) == "ZLIB compress error!!";
    }
    return false;
  };
  EXPECT_TRUE(
      WhereCompressionFails([&] { return failsWithMemError([&] { CompressBlock(input.data(), input.size()); }); }));
  EXPECT_TRUE(WhereCompressionFails([&] {
    TZLIB z;
    z.SrcData = input;
    z.SrcSize = int32_t(input.size());
    return failsWithMemError([&] { CompressPadded(z); }) && z.PackedSize == 0;
  }));
  // The parent's compressor still works.
  const std::vector<uint8_t> packed = CompressBlock(input.data(), input.size());
  EXPECT_EQ(Inflate(packed.data(), packed.size(), input.size()), input);
}

TEST(CompressPadded, SizeBeyondTheBytesIsRefused) {
  TZLIB z;
  z.SrcSize = 10;
  z.SrcData = {1, 2, 3};
  EXPECT_THROW(CompressPadded(z), std::out_of_range);
}

TEST(LEWriter, WritesLittleEndianValues) {
  MemoryFile file;
  LEWriter out(file.buffer);
  out.writeU8(0x1234);
  out.writeU16(0xABCDEF);
  out.writeU32(0x01020304);
  EXPECT_EQ(file.bytes(), (std::vector<uint8_t>{0x34, 0xEF, 0xCD, 0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(out.position(), 7);

  uint8_t stored[6] = {};
  StoreLE16(stored, 0xBEEF);
  StoreLE32(stored + 2, 0xDEADBEEF);
  EXPECT_EQ(std::vector<uint8_t>(stored, stored + 6), (std::vector<uint8_t>{0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST(LEWriter, BlockIsSizeThenBytesAndKeepsFourByteAlignment) {
  MemoryFile file;
  LEWriter out(file.buffer);
  out.writeU32(7);
  TZLIB z;
  z.SrcData = RandomBytes(300, 9);
  z.SrcSize = 300;
  CompressPadded(z);
  WritePaddedBlock(out, z);
  ASSERT_EQ(out.position(), 8 + z.PackedSize);
  EXPECT_EQ(out.position() % 4, 0);
  const std::vector<uint8_t> b = file.bytes();
  const uint32_t size = b[4] | (b[5] << 8) | (b[6] << 16) | (uint32_t(b[7]) << 24);
  EXPECT_EQ(size, uint32_t(z.PackedSize));
  EXPECT_EQ(Inflate(b.data() + 8, size, 300), z.SrcData);

  // A block written at an unaligned position is followed by zeros up to
  // the next multiple of 4.
  out.writeU8(0xEE);
  WritePaddedBlock(out, z);
  EXPECT_EQ(out.position() % 4, 0);
  EXPECT_EQ(file.bytes().back(), 0);
}

TEST(LEWriter, SeekRewritesAHeaderInPlace) {
  MemoryFile file;
  LEWriter out(file.buffer);
  out.writeU32(0);
  out.writeU32(0xAAAAAAAA);
  out.seek(0);
  out.writeU32(0x11223344);
  EXPECT_EQ(out.position(), 4);
  EXPECT_EQ(file.bytes(), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0xAA, 0xAA, 0xAA, 0xAA}));
}

}  // namespace
