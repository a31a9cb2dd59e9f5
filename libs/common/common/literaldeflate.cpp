// SPDX-License-Identifier: MIT
#include "common/literaldeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace {

constexpr int kLiteralCodes = 257;  // the 256 bytes and the end of the block
constexpr int kEndOfBlock = 256;
constexpr int kDistanceCodes = 2;
constexpr int kMaxCodeLength = 15;
constexpr int kCodeLengthCodes = 19;
constexpr int kMaxCodeLengthCodeLength = 7;
constexpr int kMinCodeLengthCodesSent = 4;
// The order in which the code length codes' own lengths are sent.
constexpr std::array<int, kCodeLengthCodes> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
// Code length codes: 16 repeats the last length 3 to 6 times (2 extra bits),
// 17 a zero 3 to 10 times (3), 18 a zero 11 to 138 times (7).
constexpr int kRepeatLast = 16, kRepeatZero = 17, kRepeatZeroLong = 18;
constexpr int kMinRepeat = 3, kMaxRepeatLast = 6, kMinRepeatZeroLong = 11, kMaxRepeatZeroLong = 138;
// The final flag, the block type and the three counts.
constexpr int kBlockHeaderBits = 1 + 2 + 5 + 5 + 4;
constexpr int kCodeLengthLengthBits = 3;
constexpr int kMaxSymbols = 288;  // the largest deflate alphabet
constexpr int kSymbolBits = 9;    // a symbol below kMaxSymbols
// Codes gathered before the writer stores: three of 15 bits and 7 bits left
// over fit its 64.
constexpr size_t kCodesPerFlush = 3;
constexpr size_t kWriterSlack = 8;

// Bits go out from the lowest up. Up to 52 bits are gathered (three codes of
// 15 bits and what is left of a byte), then the whole bytes are stored at
// once: the output needs room for 8 bytes past the last byte written.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void add(uint64_t value, int n) {
    buffer_ |= value << count_;
    count_ += n;
  }
  void flush() {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &buffer_, sizeof buffer_);
    } else {
      for (int i = 0; i < 8; ++i) out_[i] = uint8_t(buffer_ >> (8 * i));
    }
    out_ += count_ >> 3;
    buffer_ >>= count_ & ~7;
    count_ &= 7;
  }
  void put(uint32_t value, int n) {
    add(value, n);
    flush();
  }
  // Ends the last byte with zero bits; returns where the output ends.
  uint8_t* finish() {
    flush();
    return out_ + (count_ > 0 ? 1 : 0);
  }

 private:
  uint8_t* out_;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

// Each byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) table[size_t(v)] |= uint8_t(0x80 >> b);
  return table;
}();

unsigned ReversedBits16(unsigned v) {
  return unsigned(kReversedBytes[v & 0xFF]) << 8 | kReversedBytes[(v >> 8) & 0xFF];
}

// Canonical codes (RFC 1951, 3.2.2) of count lengths, bit-reversed, since
// deflate sends a code from its first bit while the writer fills from the
// lowest bit.
void CanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes) {
  std::array<uint16_t, kMaxCodeLength + 1> perLength{};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  std::array<uint16_t, kMaxCodeLength + 1> next{};
  uint16_t code = 0;
  for (int bits = 1; bits <= kMaxCodeLength; ++bits) {
    code = uint16_t((code + perLength[size_t(bits - 1)]) << 1);
    next[size_t(bits)] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int length = lengths[s];
    codes[s] = length ? uint16_t(ReversedBits16(next[size_t(length)]++) >> (16 - length)) : 0;
  }
}

// One code length code with its extra bits.
struct LengthSymbol {
  uint8_t symbol;
  uint8_t extra;
};

// The code lengths in run-length form, into symbols (room for one a length);
// the count of symbols.
int RunLengths(const uint8_t* lengths, int count, LengthSymbol* symbols) {
  int n = 0;
  for (int i = 0; i < count;) {
    const uint8_t length = lengths[i];
    int run = 1;
    while (i + run < count && lengths[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= kMinRepeatZeroLong; run -= std::min(run, kMaxRepeatZeroLong))
        symbols[n++] = {kRepeatZeroLong, uint8_t(std::min(run, kMaxRepeatZeroLong) - kMinRepeatZeroLong)};
      if (run >= kMinRepeat) {
        symbols[n++] = {kRepeatZero, uint8_t(run - kMinRepeat)};
        run = 0;
      }
    } else {
      symbols[n++] = {length, 0};
      --run;
      for (; run >= kMinRepeat; run -= std::min(run, kMaxRepeatLast))
        symbols[n++] = {kRepeatLast, uint8_t(std::min(run, kMaxRepeatLast) - kMinRepeat)};
    }
    for (; run > 0; --run) symbols[n++] = {length, 0};
  }
  return n;
}

int ExtraBitsOf(int codeLengthSymbol) {
  switch (codeLengthSymbol) {
    case kRepeatLast:
      return 2;
    case kRepeatZero:
      return 3;
    case kRepeatZeroLong:
      return 7;
    default:
      return 0;
  }
}

// How often each byte occurs, and the end of the block once. Counted in
// four tables by turns: a run of one byte value (the zeros of coefficient
// data) would otherwise wait on its own last increment at every byte.
std::array<uint32_t, kLiteralCodes> ByteFrequencies(const uint8_t* data, size_t n) {
  constexpr size_t kTables = 4;
  std::array<std::array<uint32_t, 256>, kTables> partial{};
  size_t i = 0;
  for (; i + kTables <= n; i += kTables)
    for (size_t t = 0; t < kTables; ++t) ++partial[t][data[i + t]];
  for (; i < n; ++i) ++partial[0][data[i]];
  std::array<uint32_t, kLiteralCodes> frequencies{};
  for (size_t v = 0; v < 256; ++v) frequencies[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  frequencies[kEndOfBlock] = 1;
  return frequencies;
}

// Sorts n keys of weight and symbol that come in rising symbol order. Most
// symbols of a tile are rare: keys of a weight below kLightWeights are
// placed by counting (stably, so that equal weights stay in symbol order, as
// the keys themselves order them), and only the few heavier ones are compared.
void SortKeys(uint64_t* keys, int n) {
  constexpr uint64_t kLightWeights = 64;
  std::array<int, kLightWeights + 1> start{};
  std::array<uint64_t, kMaxSymbols> heavyKeys;
  int heavy = 0;
  for (int i = 0; i < n; ++i) {
    const uint64_t weight = keys[i] >> kSymbolBits;
    if (weight < kLightWeights)
      ++start[weight + 1];
    else
      heavyKeys[size_t(heavy++)] = keys[i];
  }
  for (size_t w = 1; w < start.size(); ++w) start[w] += start[w - 1];
  std::array<uint64_t, kMaxSymbols> lightKeys;
  for (int i = 0; i < n; ++i)
    if (const uint64_t weight = keys[i] >> kSymbolBits; weight < kLightWeights)
      lightKeys[size_t(start[weight]++)] = keys[i];
  const int light = n - heavy;
  std::sort(heavyKeys.begin(), heavyKeys.begin() + heavy);
  std::copy(lightKeys.begin(), lightKeys.begin() + light, keys);
  std::copy(heavyKeys.begin(), heavyKeys.begin() + heavy, keys + light);
}

}  // namespace

void LimitedCodeLengths(const uint32_t* frequencies, int count, int maxLength, uint8_t* lengths) {
  if (count <= 0) return;
  // The symbols that take part, lightest first (ties by symbol), as weight
  // and symbol in one key. A code needs two symbols to be complete: the
  // first unused ones stand in, with weight 1.
  // The working arrays are written before they are read; only the counts
  // need clearing.
  std::array<uint64_t, kMaxSymbols> keys;
  int standIns = 2 - int(std::count_if(frequencies, frequencies + count, [](uint32_t f) { return f > 0; }));
  int used = 0;
  for (int s = 0; s < count; ++s) {
    if (frequencies[s] > 0)
      keys[size_t(used++)] = uint64_t(frequencies[s]) << kSymbolBits | unsigned(s);
    else if (standIns-- > 0)
      keys[size_t(used++)] = uint64_t(1) << kSymbolBits | unsigned(s);
  }
  std::fill(lengths, lengths + count, uint8_t(0));
  if (used < 2) return;
  SortKeys(keys.data(), used);
  auto weightOf = [](uint64_t key) { return key >> kSymbolBits; };
  auto symbolOf = [](uint64_t key) { return int(key & ((1u << kSymbolBits) - 1)); };

  // Huffman's construction by two queues: the leaves in rising weight, and
  // the joined nodes, which are made in rising weight too. Nodes 0..used-1
  // are the leaves, used.. the joined nodes.
  const int leaves = used;
  std::array<uint64_t, kMaxSymbols> joinedWeight;
  std::array<int, 2 * kMaxSymbols> parent;
  int leaf = 0, joined = 0;
  auto takeLightest = [&](int made) -> std::pair<int, uint64_t> {
    if (leaf < leaves && (joined == made || weightOf(keys[size_t(leaf)]) <= joinedWeight[size_t(joined)])) {
      const uint64_t w = weightOf(keys[size_t(leaf)]);
      return {leaf++, w};
    }
    const uint64_t w = joinedWeight[size_t(joined)];
    return {leaves + joined++, w};
  };
  for (int made = 0; made < leaves - 1; ++made) {
    const auto [a, wa] = takeLightest(made);
    const auto [b, wb] = takeLightest(made);
    joinedWeight[size_t(made)] = wa + wb;
    parent[size_t(a)] = parent[size_t(b)] = leaves + made;
  }
  // Depths from the root (the last node made) down; a child's number is
  // always below its parent's.
  std::array<int, 2 * kMaxSymbols> depth;
  depth[size_t(2 * leaves - 2)] = 0;
  for (int node = 2 * leaves - 2; node-- > 0;) depth[size_t(node)] = depth[size_t(parent[size_t(node)])] + 1;

  // Leaves deeper than the limit: the procedure of ITU-T T.81 Annex K.3 moves
  // them up a pair at a time while the code stays complete.
  std::array<int, kMaxSymbols + 1> perLength{};
  int deepest = 0;
  for (int i = 0; i < leaves; ++i) {
    ++perLength[size_t(depth[size_t(i)])];
    deepest = std::max(deepest, depth[size_t(i)]);
  }
  for (int bits = deepest; bits > maxLength; --bits) {
    while (perLength[size_t(bits)] > 0) {
      int shorter = bits - 2;
      while (perLength[size_t(shorter)] == 0) --shorter;
      perLength[size_t(bits)] -= 2;
      perLength[size_t(bits - 1)] += 1;
      perLength[size_t(shorter + 1)] += 2;
      perLength[size_t(shorter)] -= 1;
    }
  }
  // The shortest lengths to the heaviest symbols.
  int heaviest = leaves - 1;
  for (int bits = 1; bits <= maxLength; ++bits)
    for (int k = 0; k < perLength[size_t(bits)]; ++k) lengths[symbolOf(keys[size_t(heaviest--)])] = uint8_t(bits);
}

void DeflateLiterals(const uint8_t* data, size_t n, std::vector<uint8_t>& out) {
  // The lengths of both codes as one sequence: the literals', then two
  // distance codes of one bit that no symbol uses.
  const std::array<uint32_t, kLiteralCodes> frequencies = ByteFrequencies(data, n);
  std::array<uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
  LimitedCodeLengths(frequencies.data(), kLiteralCodes, kMaxCodeLength, lengths.data());
  std::fill(lengths.begin() + kLiteralCodes, lengths.end(), uint8_t(1));
  std::array<uint16_t, kLiteralCodes> codes{};
  CanonicalCodes(lengths.data(), kLiteralCodes, codes.data());

  std::array<LengthSymbol, kLiteralCodes + kDistanceCodes> runSymbols;
  const std::span<const LengthSymbol> runs(runSymbols.data(),
                                           size_t(RunLengths(lengths.data(), int(lengths.size()), runSymbols.data())));
  std::array<uint32_t, kCodeLengthCodes> runFrequencies{};
  for (const LengthSymbol& r : runs) ++runFrequencies[r.symbol];
  std::array<uint8_t, kCodeLengthCodes> runLengths{};
  LimitedCodeLengths(runFrequencies.data(), kCodeLengthCodes, kMaxCodeLengthCodeLength, runLengths.data());
  std::array<uint16_t, kCodeLengthCodes> runCodes{};
  CanonicalCodes(runLengths.data(), kCodeLengthCodes, runCodes.data());
  int sent = kCodeLengthCodes;
  while (sent > kMinCodeLengthCodesSent && runLengths[size_t(kCodeLengthOrder[size_t(sent - 1)])] == 0) --sent;

  // The block's exact size, so that the output is sized once.
  uint64_t bitCount = kBlockHeaderBits + uint64_t(kCodeLengthLengthBits) * unsigned(sent);
  for (const LengthSymbol& r : runs) bitCount += unsigned(runLengths[r.symbol] + ExtraBitsOf(r.symbol));
  for (int s = 0; s < kLiteralCodes; ++s) bitCount += uint64_t(frequencies[size_t(s)]) * lengths[size_t(s)];
  const size_t start = out.size(), bytes = size_t((bitCount + 7) / 8);
  out.resize(start + bytes + kWriterSlack);

  BitWriter bits(out.data() + start);
  bits.add(1, 1);  // the final block
  bits.add(2, 2);  // dynamic Huffman codes
  bits.add(kLiteralCodes - 257, 5);
  bits.add(kDistanceCodes - 1, 5);
  bits.put(uint32_t(sent - kMinCodeLengthCodesSent), 4);
  for (int i = 0; i < sent; ++i) bits.put(runLengths[size_t(kCodeLengthOrder[size_t(i)])], kCodeLengthLengthBits);
  for (const LengthSymbol& r : runs) {
    bits.add(runCodes[r.symbol], runLengths[r.symbol]);
    bits.put(r.extra, ExtraBitsOf(r.symbol));
  }
  // Three codes are joined before they go to the writer, so that each does
  // not wait on the writer's count from the one before.
  std::array<uint32_t, kLiteralCodes> entries{};  // code | length << 16
  for (int v = 0; v < kLiteralCodes; ++v) entries[size_t(v)] = codes[size_t(v)] | uint32_t(lengths[size_t(v)]) << 16;
  size_t i = 0;
  for (; i + kCodesPerFlush <= n; i += kCodesPerFlush) {
    const uint32_t e0 = entries[data[i]], e1 = entries[data[i + 1]], e2 = entries[data[i + 2]];
    const int l0 = int(e0 >> 16), l1 = int(e1 >> 16), l2 = int(e2 >> 16);
    bits.add(uint64_t(e0 & 0xFFFF) | uint64_t(e1 & 0xFFFF) << l0 | uint64_t(e2 & 0xFFFF) << (l0 + l1), l0 + l1 + l2);
    bits.flush();
  }
  for (; i < n; ++i) bits.put(codes[data[i]], lengths[data[i]]);
  bits.put(codes[kEndOfBlock], lengths[kEndOfBlock]);
  out.resize(size_t(bits.finish() - out.data()));
}
