// SPDX-License-Identifier: MIT
// Area-averaging stretch, the kind of Windows' halftone stretch: every target
// pixel is the mean of the source area it covers, each source pixel weighted
// by the part of it that lies inside. Done in two separable passes with
// fixed-point weights; the same input always gives the same output.
#include <algorithm>
#include <vector>

#include "common/pictures.h"

namespace {

constexpr int kWeightBits = 16;
constexpr uint32_t kWeightOne = 1u << kWeightBits;
// The horizontal pass keeps 8 fraction bits per channel for the vertical one.
constexpr int kIntermediateFractionBits = 8;

// For each target index: the first source index it covers and the weight of
// each covered source pixel, summing to exactly kWeightOne.
struct AxisWeights {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<size_t> offset;  // into weights
  std::vector<uint32_t> weights;
};

// Target pixel t covers source [t*src/dst, (t+1)*src/dst). Measured in units
// of 1/dst source pixels the bounds are whole numbers, so coverage is exact.
AxisWeights MakeAxisWeights(int src, int dst, uint32_t weightOne = kWeightOne) {
  AxisWeights axis;
  axis.first.resize(dst);
  axis.count.resize(dst);
  axis.offset.resize(dst);
  for (int t = 0; t < dst; ++t) {
    const int64_t lo = int64_t(t) * src;
    const int64_t hi = lo + src;
    const int firstSource = int(lo / dst);
    const int lastSource = int((hi - 1) / dst);
    axis.first[t] = firstSource;
    axis.count[t] = lastSource - firstSource + 1;
    axis.offset[t] = axis.weights.size();

    // Weights from the running total of covered area: they sum to exactly
    // weightOne, so flat areas stay flat, and rounding spreads evenly.
    int64_t coveredSoFar = 0;
    uint32_t weightSoFar = 0;
    for (int s = firstSource; s <= lastSource; ++s) {
      coveredSoFar += std::min<int64_t>(hi, int64_t(s + 1) * dst) - std::max<int64_t>(lo, int64_t(s) * dst);
      const uint32_t total = uint32_t(coveredSoFar * weightOne / src);
      axis.weights.push_back(total - weightSoFar);
      weightSoFar = total;
    }
  }
  return axis;
}

}  // namespace

namespace {
// Sums one row across to w pixels with the axis weights: each output is the
// weighted sum of the input pixels it covers, rounded and shifted right by
// Shift. StretchPicture runs it on source bytes into 8.8 fixed point (a sum
// at most 255 x kWeightOne); ShrinkPicture on 8.8 values into bytes (a value
// at most 65280, so a sum with its rounding half stays below 2^32).
template <int Shift, typename In, typename Out>
void SumAcross(const In* in, const AxisWeights& across, int w, Out* out) {
  constexpr uint32_t half = 1u << (Shift - 1);
  for (int x = 0; x < w; ++x) {
    const uint32_t* wt = across.weights.data() + across.offset[x];
    const In* p = in + size_t(across.first[x]) * 3;
    uint32_t b = 0, g = 0, r = 0;
    for (int k = 0; k < across.count[x]; ++k, p += 3) {
      b += p[0] * wt[k];
      g += p[1] * wt[k];
      r += p[2] * wt[k];
    }
    out[3 * x] = Out((b + half) >> Shift);
    out[3 * x + 1] = Out((g + half) >> Shift);
    out[3 * x + 2] = Out((r + half) >> Shift);
  }
}
}  // namespace

Picture StretchPicture(const Picture& src, int w, int h) {
  if (w <= 0 || h <= 0) return Picture();
  if (src.isNull()) return MakeBlankBitmap(w, h);

  const AxisWeights across = MakeAxisWeights(src.width, w);
  const AxisWeights down = MakeAxisWeights(src.height, h);
  const size_t outRow = size_t(w) * 3;

  // Vertical pass: the covered source rows of each target row, each through
  // the horizontal pass first. Target rows cover source rows in order, so
  // only the rows of the current target row are held; a row shared with the
  // previous target row is kept rather than made again.
  Picture result(w, h);
  std::vector<uint16_t> rows;
  int rowsFirst = 0;  // source row of rows' first entry
  std::vector<uint32_t> sums(outRow);
  constexpr int shift = kWeightBits + kIntermediateFractionBits;
  constexpr uint32_t half = 1u << (shift - 1);
  for (int y = 0; y < h; ++y) {
    const int first = down.first[y], count = down.count[y];
    std::vector<uint16_t> next(outRow * size_t(count));
    for (int k = 0; k < count; ++k) {
      const int s = first + k;
      const size_t kept = size_t(s - rowsFirst);
      if (s >= rowsFirst && kept < rows.size() / outRow)
        std::copy_n(rows.data() + outRow * kept, outRow, next.data() + outRow * size_t(k));
      else
        SumAcross<kWeightBits - kIntermediateFractionBits>(src.row(s), across, w, next.data() + outRow * size_t(k));
    }
    rows = std::move(next);
    rowsFirst = first;

    std::fill(sums.begin(), sums.end(), 0u);
    const uint32_t* wt = down.weights.data() + down.offset[y];
    for (int k = 0; k < count; ++k) {
      const uint16_t* in = rows.data() + outRow * size_t(k);
      const uint32_t weight = wt[k];
      for (size_t i = 0; i < outRow; ++i) sums[i] += in[i] * weight;
    }
    uint8_t* out = result.row(y);
    for (size_t i = 0; i < outRow; ++i) out[i] = uint8_t((sums[i] + half) >> shift);
  }
  return result;
}

namespace {
// ShrinkPicture weighs rows with 15-bit weights: a weight and a byte are
// both 16-bit values, which the compiler multiplies eight at a time into
// 32-bit sums, and a sum stays far below 2^32.
constexpr int kRowWeightBits = 15;
constexpr uint32_t kRowWeightOne = 1u << kRowWeightBits;

// Sums the covered source rows of one target row along the whole width, in
// 8.8 fixed point. Where the processor has AVX2 the loop runs eight values a
// step; the sums are the same integers either way.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void SumRowsDown(const Picture& src, int first, int count, const uint32_t* weights, std::vector<uint32_t>& sums,
                 uint16_t* out) {
  const size_t n = sums.size();
  uint32_t* s = sums.data();
  // The first row sets the sums, so that they need no clearing first.
  if (count < 1) std::fill(sums.begin(), sums.end(), 0u);
  for (int k = 0; k < count; ++k) {
    const uint8_t* in = src.row(first + k);
    const uint16_t weight = uint16_t(weights[k]);
    if (k == 0) {
      for (size_t i = 0; i < n; ++i) s[i] = uint32_t(uint16_t(in[i])) * weight;
    } else {
      for (size_t i = 0; i < n; ++i) s[i] += uint32_t(uint16_t(in[i])) * weight;
    }
  }
  constexpr int shift = kRowWeightBits - kIntermediateFractionBits;
  constexpr uint32_t half = 1u << (shift - 1);
  for (size_t i = 0; i < n; ++i) out[i] = uint16_t((sums[i] + half) >> shift);
}

}  // namespace

Picture ShrinkPicture(const Picture& src, int w, int h) {
  if (w <= 0 || h <= 0) return Picture();
  if (src.isNull()) return MakeBlankBitmap(w, h);

  const AxisWeights across = MakeAxisWeights(src.width, w);
  const AxisWeights down = MakeAxisWeights(src.height, h, kRowWeightOne);
  Picture result(w, h);
  std::vector<uint32_t> sums(size_t(src.width) * 3);
  std::vector<uint16_t> summed(sums.size());
  for (int y = 0; y < h; ++y) {
    SumRowsDown(src, down.first[y], down.count[y], down.weights.data() + down.offset[y], sums, summed.data());
    SumAcross<kWeightBits + kIntermediateFractionBits>(summed.data(), across, w, result.row(y));
  }
  return result;
}
