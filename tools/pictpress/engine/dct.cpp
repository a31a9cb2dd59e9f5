// SPDX-License-Identifier: MIT
#include "dct.h"

#include <cstring>
#include <utility>

namespace {

// Fixed-point multipliers: the constant x 256, truncated.
constexpr int32_t kM0_382 = 98;    // 0.382683433
constexpr int32_t kM0_541 = 139;   // 0.541196100
constexpr int32_t kM0_707 = 181;   // 0.707106781
constexpr int32_t kM1_306 = 334;   // 1.306562965
constexpr int32_t kM1_414 = 362;   // 1.414213562
constexpr int32_t kM1_847 = 473;   // 1.847759065
constexpr int32_t kM1_082 = 277;   // 1.082392200
constexpr int32_t kM2_613 = -669;  // -2.613125930

constexpr int kFixedBits = 8;
// The inverse transform's final scale: the forward pair multiplies by 8 per pass.
constexpr int kInverseShift = 6;

// (x x m) >> 8 with an arithmetic shift, the product formed in 64 bits so that
// no input of the inverse transform (dequantised values) can overflow.
inline int32_t Mul(int32_t x, int32_t m) { return static_cast<int32_t>((static_cast<int64_t>(x) * m) >> kFixedBits); }

// Four 32-bit values side by side: the forward transform works on four rows or
// four columns at once, every lane doing the scalar arithmetic.
using Lanes = int32_t __attribute__((vector_size(16)));

// The forward transform's (x x m) >> 8 in 32 bits. For samples within 16 bits
// (as ForwardDct requires) this is the 64-bit product's result: every
// multiplied sum of the row pass is at most 8 x 32768 in magnitude and a row
// pass output at most 10.05 x 32768 + 3 (the largest sum of the absolute
// weights, plus the truncations); the column pass multiplies sums of at most
// 8 such outputs, below 2637000, by at most 669, below 2^31.
inline Lanes Mul(Lanes x, int32_t m) { return (x * m) >> kFixedBits; }

// One 8-point forward pass, value k of the eight being d[k]; lane by lane the
// outputs replace the inputs.
inline void ForwardPass(Lanes (&d)[8]) {
  const Lanes tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
  const Lanes tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
  const Lanes tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
  const Lanes tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];

  // Even part.
  Lanes tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  Lanes tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  d[0] = tmp10 + tmp11;
  d[4] = tmp10 - tmp11;
  const Lanes z1 = Mul(tmp12 + tmp13, kM0_707);
  d[2] = tmp13 + z1;
  d[6] = tmp13 - z1;

  // Odd part.
  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const Lanes z5 = Mul(tmp10 - tmp12, kM0_382);
  const Lanes z2 = Mul(tmp10, kM0_541) + z5;
  const Lanes z4 = Mul(tmp12, kM1_306) + z5;
  const Lanes z3 = Mul(tmp11, kM0_707);
  const Lanes z11 = tmp7 + z3, z13 = tmp7 - z3;
  d[5] = z13 + z2;
  d[3] = z13 - z2;
  d[1] = z11 + z4;
  d[7] = z11 - z4;
}

// Transposes the 4x4 values q[0..3] (q[i] lane j becomes q[j] lane i).
inline void Transpose4(Lanes* q) {
  const Lanes t0 = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
  const Lanes t1 = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
  const Lanes t2 = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
  const Lanes t3 = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
  q[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  q[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  q[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  q[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// An 8x8 block as two halves: left[r] holds columns 0-3 of row r, right[r]
// columns 4-7. Transposes it in place.
inline void Transpose8(Lanes (&left)[8], Lanes (&right)[8]) {
  for (int r = 0; r < 4; ++r) std::swap(left[4 + r], right[r]);
  Transpose4(left);
  Transpose4(left + 4);
  Transpose4(right);
  Transpose4(right + 4);
}

// One 8-point inverse pass from in[0], in[step], ... into out[0], out[step],
// ..., each output shifted right by shift.
inline void InversePass(const int32_t* in, int32_t* out, int step, int shift) {
  const int32_t in0 = in[0], in1 = in[step], in2 = in[2 * step], in3 = in[3 * step];
  const int32_t in4 = in[4 * step], in5 = in[5 * step], in6 = in[6 * step], in7 = in[7 * step];

  // Mostly empty blocks: a lone DC value spreads unchanged.
  if ((in1 | in2 | in3 | in4 | in5 | in6 | in7) == 0) {
    const int32_t dc = in0 >> shift;
    for (int i = 0; i < 8; ++i) out[i * step] = dc;
    return;
  }

  // Even part.
  int32_t tmp10 = in0 + in4, tmp11 = in0 - in4;
  const int32_t tmp13 = in2 + in6;
  int32_t tmp12 = Mul(in2 - in6, kM1_414) - tmp13;
  const int32_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13;
  const int32_t tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;

  // Odd part.
  const int32_t z13 = in5 + in3, z10 = in5 - in3;
  const int32_t z11 = in1 + in7, z12 = in1 - in7;
  const int32_t tmp7 = z11 + z13;
  tmp11 = Mul(z11 - z13, kM1_414);
  const int32_t z5 = Mul(z10 + z12, kM1_847);
  tmp10 = Mul(z12, kM1_082) - z5;
  tmp12 = Mul(z10, kM2_613) + z5;
  const int32_t tmp6 = tmp12 - tmp7;
  const int32_t tmp5 = tmp11 - tmp6;
  const int32_t tmp4 = tmp10 + tmp5;

  out[0] = (tmp0 + tmp7) >> shift;
  out[7 * step] = (tmp0 - tmp7) >> shift;
  out[step] = (tmp1 + tmp6) >> shift;
  out[6 * step] = (tmp1 - tmp6) >> shift;
  out[2 * step] = (tmp2 + tmp5) >> shift;
  out[5 * step] = (tmp2 - tmp5) >> shift;
  out[4 * step] = (tmp3 + tmp4) >> shift;
  out[3 * step] = (tmp3 - tmp4) >> shift;
}

}  // namespace

AVX2_CLONE void ForwardDct(int32_t* block) {
  Lanes left[8], right[8];
  for (int r = 0; r < 8; ++r) {
    std::memcpy(&left[r], block + 8 * r, sizeof(Lanes));
    std::memcpy(&right[r], block + 8 * r + 4, sizeof(Lanes));
  }
  // The row pass first, on the transposed block: lane i of left holds row i,
  // of right row 4 + i. The column pass then runs on the block turned back.
  Transpose8(left, right);
  ForwardPass(left);
  ForwardPass(right);
  Transpose8(left, right);
  ForwardPass(left);
  ForwardPass(right);
  for (int r = 0; r < 8; ++r) {
    std::memcpy(block + 8 * r, &left[r], sizeof(Lanes));
    std::memcpy(block + 8 * r + 4, &right[r], sizeof(Lanes));
  }
}

void InverseDct(int32_t* block) {
  int32_t work[kBlockSize];
  for (int col = 0; col < 8; ++col) InversePass(block + col, work + col, 8, 0);
  for (int row = 0; row < 8; ++row) InversePass(work + 8 * row, block + 8 * row, 1, kInverseShift);
}
