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
  struct Case { int32_t sample, dc; };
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

TEST(InverseDct, DcOnlyBlocksSpreadDcShiftedBySix) {
  struct Case { int32_t dc, sample; };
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
        case 0: in[i] = sample(rng); break;
        case 1: in[i] = (i / 8) * 30 + (i % 8) * 2; break;
        default: in[i] = (i % 8 < trial % 8) ? 255 : 0; break;
      }
    }
    Block b = in;
    ForwardDct(b.data());
    InverseDct(b.data());
    for (int i = 0; i < kBlockSize; ++i) ASSERT_LE(std::abs(b[i] - in[i]), 3) << "trial " << trial << " index " << i;
  }
}

}  // namespace
