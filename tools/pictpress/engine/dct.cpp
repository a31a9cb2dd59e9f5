#include "dct.h"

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

// (x x m) >> 8 with an arithmetic shift. The product is formed in 64 bits so
// that no input can overflow; for every value the codec produces the result
// equals the 32-bit product.
inline int32_t Mul(int32_t x, int32_t m) {
  return static_cast<int32_t>((static_cast<int64_t>(x) * m) >> kFixedBits);
}

// One 8-point forward pass over the values at p[0], p[step], ..., p[7 x step].
inline void ForwardPass(int32_t* p, int step) {
  const int32_t d0 = p[0], d1 = p[step], d2 = p[2 * step], d3 = p[3 * step];
  const int32_t d4 = p[4 * step], d5 = p[5 * step], d6 = p[6 * step], d7 = p[7 * step];

  const int32_t tmp0 = d0 + d7, tmp7 = d0 - d7;
  const int32_t tmp1 = d1 + d6, tmp6 = d1 - d6;
  const int32_t tmp2 = d2 + d5, tmp5 = d2 - d5;
  const int32_t tmp3 = d3 + d4, tmp4 = d3 - d4;

  // Even part.
  int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
  int32_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  p[0] = tmp10 + tmp11;
  p[4 * step] = tmp10 - tmp11;
  const int32_t z1 = Mul(tmp12 + tmp13, kM0_707);
  p[2 * step] = tmp13 + z1;
  p[6 * step] = tmp13 - z1;

  // Odd part.
  tmp10 = tmp4 + tmp5;
  tmp11 = tmp5 + tmp6;
  tmp12 = tmp6 + tmp7;
  const int32_t z5 = Mul(tmp10 - tmp12, kM0_382);
  const int32_t z2 = Mul(tmp10, kM0_541) + z5;
  const int32_t z4 = Mul(tmp12, kM1_306) + z5;
  const int32_t z3 = Mul(tmp11, kM0_707);
  const int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
  p[5 * step] = z13 + z2;
  p[3 * step] = z13 - z2;
  p[step] = z11 + z4;
  p[7 * step] = z11 - z4;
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

void ForwardDct(int32_t* block) {
  for (int row = 0; row < 8; ++row) ForwardPass(block + 8 * row, 1);
  for (int col = 0; col < 8; ++col) ForwardPass(block + col, 8);
}

void InverseDct(int32_t* block) {
  int32_t work[kBlockSize];
  for (int col = 0; col < 8; ++col) InversePass(block + col, work + col, 8, 0);
  for (int row = 0; row < 8; ++row) InversePass(work + 8 * row, block + 8 * row, 1, kInverseShift);
}
