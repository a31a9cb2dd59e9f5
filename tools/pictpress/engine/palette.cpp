// SPDX-License-Identifier: MIT
#include "palette.h"

#include <algorithm>

namespace {

constexpr int kLevels = 32;  // values of a 5-bit channel
constexpr int kColourSpace = kLevels * kLevels * kLevels;
enum Channel { kRed = 0, kGreen = 1, kBlue = 2 };

inline int Key(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

// A cell of the colour space: inclusive bounds per channel, shrunk to the
// colours present, and the number of pixels inside.
struct Cell {
  int lo[3], hi[3];
  int64_t pixels = 0;

  bool singleColour() const { return lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]; }
  int widestChannel() const {
    int best = kRed;
    for (int c = kGreen; c <= kBlue; ++c)
      if (hi[c] - lo[c] > hi[best] - lo[best]) best = c;
    return best;
  }
};

class Histogram {
 public:
  explicit Histogram(const Picture& picture) : counts_(kColourSpace, 0) {
    const uint8_t* p = picture.bgr.data();
    for (size_t i = 0, n = size_t(picture.width) * size_t(picture.height); i < n; ++i, p += 3)
      ++counts_[Key(Level(p[2]), Level(p[1]), Level(p[0]))];
  }

  static int Level(uint8_t v) { return std::min<int>(v, kLevels - 1); }
  int count(int r, int g, int b) const { return counts_[Key(r, g, b)]; }

  // Calls f(r, g, b, count) for every present colour inside the bounds.
  template <typename F>
  void forEach(const int* lo, const int* hi, F f) const {
    for (int r = lo[kRed]; r <= hi[kRed]; ++r)
      for (int g = lo[kGreen]; g <= hi[kGreen]; ++g)
        for (int b = lo[kBlue]; b <= hi[kBlue]; ++b)
          if (const int n = count(r, g, b)) f(r, g, b, n);
  }

  // The cell of the present colours within the bounds.
  Cell shrink(const int* lo, const int* hi) const {
    Cell cell{{kLevels, kLevels, kLevels}, {-1, -1, -1}};
    forEach(lo, hi, [&](int r, int g, int b, int n) {
      const int v[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) {
        cell.lo[c] = std::min(cell.lo[c], v[c]);
        cell.hi[c] = std::max(cell.hi[c], v[c]);
      }
      cell.pixels += n;
    });
    return cell;
  }

 private:
  std::vector<int> counts_;
};

// Cuts a cell of several colours in two at the pixel median of its widest
// channel; both halves keep at least one colour.
std::pair<Cell, Cell> Split(const Histogram& hist, const Cell& cell) {
  const int channel = cell.widestChannel();
  int64_t perLevel[kLevels] = {};
  hist.forEach(cell.lo, cell.hi, [&](int r, int g, int b, int n) {
    const int v[3] = {r, g, b};
    perLevel[v[channel]] += n;
  });
  int cut = cell.lo[channel];
  for (int64_t below = perLevel[cut]; 2 * below < cell.pixels; below += perLevel[++cut]) {}
  if (cut == cell.hi[channel]) --cut;

  int lowHi[3] = {cell.hi[0], cell.hi[1], cell.hi[2]};
  int highLo[3] = {cell.lo[0], cell.lo[1], cell.lo[2]};
  lowHi[channel] = cut;
  highLo[channel] = cut + 1;
  return {hist.shrink(cell.lo, lowHi), hist.shrink(highLo, cell.hi)};
}

std::array<uint8_t, 3> MeanColour(const Histogram& hist, const Cell& cell) {
  int64_t sum[3] = {};
  hist.forEach(cell.lo, cell.hi, [&](int r, int g, int b, int n) {
    sum[kRed] += int64_t(r) * n;
    sum[kGreen] += int64_t(g) * n;
    sum[kBlue] += int64_t(b) * n;
  });
  std::array<uint8_t, 3> colour{};
  for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>((sum[c] + cell.pixels / 2) / cell.pixels);
  return colour;
}

}  // namespace

PalettePicture MedianCut(const Picture& picture, int maxColours) {
  PalettePicture result;
  if (picture.isNull()) return result;
  maxColours = std::clamp(maxColours, 1, 256);

  const Histogram hist(picture);
  const int fullLo[3] = {0, 0, 0}, fullHi[3] = {kLevels - 1, kLevels - 1, kLevels - 1};
  std::vector<Cell> cells{hist.shrink(fullLo, fullHi)};
  while (int(cells.size()) < maxColours) {
    // The most populous cell that still holds more than one colour.
    int pick = -1;
    for (int i = 0; i < int(cells.size()); ++i)
      if (!cells[i].singleColour() && (pick < 0 || cells[i].pixels > cells[pick].pixels)) pick = i;
    if (pick < 0) break;
    auto [low, high] = Split(hist, cells[pick]);
    cells[pick] = low;
    cells.push_back(high);
  }

  std::vector<uint8_t> indexOf(kColourSpace, 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    result.colours.push_back(MeanColour(hist, cells[i]));
    hist.forEach(cells[i].lo, cells[i].hi,
                 [&](int r, int g, int b, int) { indexOf[Key(r, g, b)] = static_cast<uint8_t>(i); });
  }

  const size_t n = size_t(picture.width) * size_t(picture.height);
  result.indices.resize(n);
  const uint8_t* p = picture.bgr.data();
  for (size_t i = 0; i < n; ++i, p += 3)
    result.indices[i] = indexOf[Key(Histogram::Level(p[2]), Histogram::Level(p[1]), Histogram::Level(p[0]))];
  return result;
}
