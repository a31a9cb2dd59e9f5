// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "dct.h"

namespace {

using Block = std::array<int32_t, kBlockSize>;

Block Filled(int32_t v) {
  Block b;
  b.fill(v);
  return b;
}

Block DcOnly(int32_t dc) {
  Block b{};
  b[0] = dc;
  return b;
}

TEST(ForwardDct, FlatBlockHasOnlyItsSumAsDc) {
  struct Case {
    int32_t sample, dc;
  };
  for (const Case c : {Case{128, 8192}, Case{0, 0}, Case{255, 16320}, Case{-3, -192}}) {
    Block b = Filled(c.sample);
    ForwardDct(b.data());
    EXPECT_EQ(b[0], c.dc) << c.sample;
    for (int k = 1; k < kBlockSize; ++k) EXPECT_EQ(b[k], 0) << "sample " << c.sample << " index " << k;
  }
}

TEST(ForwardDct, AlternatingRowsGiveTheOddColumnCoefficients) {
  // Columns alternating +a, -a: the even part cancels; the fast factorisation
  // (without its scale factors) puts 2a on the odd outputs of every row, and
  // the column pass sums the eight equal rows.
  Block b;
  for (int i = 0; i < kBlockSize; ++i) b[i] = (i % 2 == 0) ? 10 : -10;
  ForwardDct(b.data());
  for (int k = 0; k < kBlockSize; ++k) {
    const int row = k / 8, col = k % 8;
    EXPECT_EQ(b[k], (row == 0 && col % 2 == 1) ? 160 : 0) << k;
  }
}

// The forward transform written plainly: each pass in place over p[0],
// p[step], ..., with 64-bit products.
void ReferencePass(int64_t* p, int step) {
  auto mul = [](int64_t x, int64_t m) { return (x * m) >> 8; };
  int64_t d[8];
  for (int i = 0; i < 8; ++i) d[i] = p[i * step];
  const int64_t s07 = d[0] + d[7], s16 = d[1] + d[6], s25 = d[2] + d[5], s34 = d[3] + d[4];
  const int64_t t07 = d[0] - d[7], t16 = d[1] - d[6], t25 = d[2] - d[5], t34 = d[3] - d[4];
  const int64_t even0 = s07 + s34, even1 = s16 + s25, even2 = s16 - s25, even3 = s07 - s34;
  const int64_t z1 = mul(even2 + even3, 181);
  const int64_t odd0 = t34 + t25, odd1 = t25 + t16, odd2 = t16 + t07;
  const int64_t z5 = mul(odd0 - odd2, 98);
  const int64_t z2 = mul(odd0, 139) + z5, z4 = mul(odd2, 334) + z5, z3 = mul(odd1, 181);
  const int64_t out[8] = {even0 + even1, t07 + z3 + z4, even3 + z1, t07 - z3 - z2,
                          even0 - even1, t07 - z3 + z2, even3 - z1, t07 + z3 - z4};
  for (int i = 0; i < 8; ++i) p[i * step] = out[i];
}

Block ReferenceForward(const Block& in) {
  int64_t wide[kBlockSize];
  for (int i = 0; i < kBlockSize; ++i) wide[i] = in[i];
  for (int row = 0; row < 8; ++row) ReferencePass(wide + 8 * row, 1);
  for (int col = 0; col < 8; ++col) ReferencePass(wide + col, 8);
  Block out;
  for (int i = 0; i < kBlockSize; ++i) out[i] = int32_t(wide[i]);
  return out;
}

// Every sample within 16 bits is allowed: random blocks over the whole range,
// over the pixel range, and blocks made only of the two extremes (random
// patterns, checkerboards, stripes), where the products are largest.
TEST(ForwardDct, MatchesThePlainTransformOverTheWholeSampleRange) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> any(-32768, 32767), pixel(-128, 255);
  std::bernoulli_distribution coin;
  auto check = [](const Block& in, const char* kind, int trial) {
    Block b = in;
    ForwardDct(b.data());
    ASSERT_EQ(b, ReferenceForward(in)) << kind << " " << trial;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    Block full, pix, extremes;
    for (int i = 0; i < kBlockSize; ++i) {
      full[i] = any(rng);
      pix[i] = pixel(rng);
      extremes[i] = coin(rng) ? 32767 : -32768;
    }
    check(full, "full range", trial);
    check(pix, "pixel range", trial);
    check(extremes, "extremes", trial);
  }
  for (int pattern = 0; pattern < 256; ++pattern) {
    // Each bit of the pattern picks the sign of one row (and, crossed, column).
    Block rows, crossed;
    for (int i = 0; i < kBlockSize; ++i) {
      const bool rowBit = (pattern >> (i / 8)) & 1, colBit = (pattern >> (i % 8)) & 1;
      rows[i] = rowBit ? 32767 : -32768;
      crossed[i] = (rowBit != colBit) ? 32767 : -32768;
    }
    check(rows, "row stripes", pattern);
    check(crossed, "crossed stripes", pattern);
  }
}

TEST(InverseDct, DcOnlyBlocksSpreadDcShiftedBySix) {
  struct Case {
    int32_t dc, sample;
  };
  // The arithmetic shift rounds toward minus infinity.
  for (const Case c : {Case{8192, 128}, Case{-100, -2}, Case{63, 0}, Case{-1, -1}, Case{64, 1}}) {
    Block b = DcOnly(c.dc);
    InverseDct(b.data());
    for (int k = 0; k < kBlockSize; ++k) EXPECT_EQ(b[k], c.sample) << "dc " << c.dc << " index " << k;
  }
}

TEST(DctPair, RoundTripStaysWithinThreeOfTheInput) {
  std::mt19937 rng(20240514);
  std::uniform_int_distribution<int> sample(0, 255);
  for (int trial = 0; trial < 2000; ++trial) {
    Block in;
    // Alternate noise with smooth gradients and hard edges.
    for (int i = 0; i < kBlockSize; ++i) {
      switch (trial % 3) {
        case 0:
          in[i] = sample(rng);
          break;
        case 1:
          in[i] = (i / 8) * 30 + (i % 8) * 2;
          break;
        default:
          in[i] = (i % 8 < trial % 8) ? 255 : 0;
          break;
      }
    }
    Block b = in;
    ForwardDct(b.data());
    InverseDct(b.data());
    for (int i = 0; i < kBlockSize; ++i) ASSERT_LE(std::abs(b[i] - in[i]), 3) << "trial " << trial << " index " << i;
  }
}

}  // namespace
