// SPDX-License-Identifier: MIT
#include "screenimages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/mltext.h"
#include "common/pictures.h"

namespace {

// One non-zero weight of the glass cone: the source pixel at (dx, dy) from
// the centre weighs w.
struct ConeTap {
  int dx, dy;
  uint32_t w;
};

// The cone of one level: d = sqrt(dx^2 + dy^2) in doubles, t = trunc(d * 256)
// div level, weight 256 - t where t < 256. Exactly the taps with d < level
// weigh anything.
std::vector<ConeTap> MakeCone(int level) {
  std::vector<ConeTap> taps;
  for (int dy = -level; dy <= level; ++dy)
    for (int dx = -level; dx <= level; ++dx) {
      const double d = std::sqrt(double(dx * dx + dy * dy));
      const int t = int(std::trunc(d * 256.0)) / level;
      if (t < 256) taps.push_back({dx, dy, uint32_t(256 - t)});
    }
  return taps;
}

// The cones of every level of the slider, made once; index 0 is unused.
const std::vector<ConeTap>& Cone(int level) {
  static const std::array<std::vector<ConeTap>, kGlassLevMax + 1> cones = [] {
    std::array<std::vector<ConeTap>, kGlassLevMax + 1> all;
    for (int level = 1; level <= kGlassLevMax; ++level) all[size_t(level)] = MakeCone(level);
    return all;
  }();
  return cones[size_t(level)];
}

void CopyArea(const Picture& source, int originX, int originY, int width, int height, Picture& destination) {
  for (int row = 0; row < height; ++row) {
    const int y = originY + row;
    if (y < 0 || y >= source.height) continue;
    for (int col = 0; col < width; ++col) {
      const int x = originX + col;
      if (x < 0 || x >= source.width) continue;
      std::memcpy(destination.pixel(col, row), source.pixel(x, y), 3);
    }
  }
}

// The cone-weighted mean, one destination row at a time: every tap adds its
// weighted source row segment to the row's sums, so the inner loops run over
// contiguous bytes. A tap adds only where its source pixel lies inside the
// picture, and the weight sums are kept per pixel, so clipped windows at the
// picture's edges come out exactly as the per-pixel formula gives them.
void ConeBlur(const Picture& source, int originX, int originY, int width, int height, Picture& destination,
              const std::vector<ConeTap>& cone) {
  std::vector<uint32_t> sums(size_t(width) * 3);
  std::vector<uint32_t> weights(static_cast<size_t>(width));
  for (int row = 0; row < height; ++row) {
    std::fill(sums.begin(), sums.end(), 0u);
    std::fill(weights.begin(), weights.end(), 0u);
    const int cy = originY + row;
    for (const ConeTap& tap : cone) {
      const int y = cy + tap.dy;
      if (y < 0 || y >= source.height) continue;
      // Destination columns whose tap pixel x = originX + col + dx is inside.
      const int shift = originX + tap.dx;
      const int first = std::max(0, -shift);
      const int last = std::min(width, source.width - shift);  // exclusive
      if (first >= last) continue;
      const uint8_t* in = source.row(y) + ptrdiff_t(shift) * 3;
      const uint32_t w = tap.w;
      uint32_t* sum = sums.data();
      for (int j = first * 3; j < last * 3; ++j) sum[j] += w * in[j];
      uint32_t* weight = weights.data();
      for (int col = first; col < last; ++col) weight[col] += w;
    }
    uint8_t* out = destination.row(row);
    for (int col = 0; col < width; ++col) {
      const uint32_t total = weights[size_t(col)];
      for (int c = 0; c < 3; ++c) out[col * 3 + c] = total ? uint8_t(sums[size_t(col) * 3 + c] / total) : 0;
    }
  }
}

uint8_t Channel(uint32_t colour, int shift) { return uint8_t((colour >> shift) & 0xFF); }

}  // namespace

int ScreenGap(const ConvertSettings& settings) {
  if (settings.TopBottomSameImageChk) return 0;
  return settings.SpaceClippingChk ? kScreenHeight + kScreenSpaceRows : kScreenHeight;
}

FittedScreens FitScreens(const Picture& picture, int gap) {
  FittedScreens f;
  f.gap = gap;
  f.fitted = FitCover(picture, kScreenWidth, kScreenHeight + gap);
  if (f.fitted.width < kScreenWidth || f.fitted.height < kScreenHeight + gap) {
    f.fitted = Picture();
    return f;
  }
  f.X = (f.fitted.width - kScreenWidth) / 2;
  f.Y = (f.fitted.height - gap - kScreenHeight) / 2;
  return f;
}

void ApplyGlass(const Picture& source, int originX, int originY, int width, int height, Picture& destination,
                int level) {
  width = std::min(width, destination.width);
  height = std::min(height, destination.height);
  if (width <= 0 || height <= 0 || source.isNull()) return;
  level = std::clamp(level, 0, kGlassLevMax);
  if (level == 0)
    CopyArea(source, originX, originY, width, height, destination);
  else
    ConeBlur(source, originX, originY, width, height, destination, Cone(level));
}

void ApplyPastel(Picture& picture, int level, uint32_t colour) {
  if (level == 0) return;
  level = std::clamp(level, kPastelLevMin, kPastelLevMax);
  // The blend of every 8-bit value, per channel in the picture's order blue,
  // green, red.
  const uint8_t target[3] = {Channel(colour, 16), Channel(colour, 8), Channel(colour, 0)};
  uint8_t blend[3][256];
  for (int c = 0; c < 3; ++c)
    for (int old = 0; old < 256; ++old) blend[c][old] = uint8_t(((256 - level) * old + level * target[c]) / 256);
  uint8_t* p = picture.bgr.data();
  const size_t n = picture.bgr.size();
  for (size_t i = 0; i + 3 <= n; i += 3) {
    p[i] = blend[0][p[i]];
    p[i + 1] = blend[1][p[i + 1]];
    p[i + 2] = blend[2][p[i + 2]];
  }
}

ScreenFilters FiltersOf(const ConvertSettings& settings) {
  const ConvertSettings s = Normalized(settings);
  ScreenFilters f;
  f.topAlt = {s.GlassLev / 2, s.PastelLev / 2};
  f.top = s.NotUseFilterWithDesktopChk ? ImageFilter{0, 0} : f.topAlt;
  f.bottom = {s.GlassLev, s.PastelLev};
  return f;
}

Picture MakeScreenImage(const Picture& fitted, int originX, int originY, const ImageFilter& filter,
                        uint32_t pastelColour) {
  Picture image = MakeBlankBitmap(kScreenWidth, kScreenHeight);
  ApplyGlass(fitted, originX, originY, kScreenWidth, kScreenHeight, image, filter.glass);
  ApplyPastel(image, filter.pastel, pastelColour);
  return image;
}

Picture CropPicture(const Picture& picture, int x, int y, int width, int height) {
  Picture crop = MakeBlankBitmap(width, height);
  CopyArea(picture, x, y, width, height, crop);
  return crop;
}

bool MakeScreenImages(TImgFile& entry, const Picture& picture, const ConvertSettings& settings,
                      const ScreenImageHooks& hooks, QString* reason) {
  auto step = [&] {
    if (hooks.step) hooks.step();
  };
  const int gap = ScreenGap(settings);
  step();
  const FittedScreens screens = FitScreens(picture, gap);
  if (screens.fitted.isNull()) {
    if (reason)
      *reason = GetMLStr(QStringLiteral("The picture (%1x%2) is too narrow or too flat to be scaled to the screens.|"
                                        "画像 (%1x%2) が細すぎるか低すぎるため、画面の大きさに合わせられません。"))
                    .arg(picture.width)
                    .arg(picture.height);
    return false;
  }
  if (hooks.fitted) hooks.fitted();
  step();

  const ScreenFilters filters = FiltersOf(settings);
  const uint32_t colour = Normalized(settings).PastelColor;
  const int bottomY = screens.Y + gap;
  entry.TopImage = MakeScreenImage(screens.fitted, screens.X, screens.Y, filters.top, colour);
  step();
  entry.TopAltImage = filters.topAlt.glass == filters.top.glass && filters.topAlt.pastel == filters.top.pastel
                          ? entry.TopImage
                          : MakeScreenImage(screens.fitted, screens.X, screens.Y, filters.topAlt, colour);
  step();
  entry.BottomImage = MakeScreenImage(screens.fitted, screens.X, bottomY, filters.bottom, colour);
  step();
  if (hooks.preview)
    hooks.preview(CropPicture(screens.fitted, screens.X, bottomY, kScreenWidth, kScreenHeight), entry.BottomImage);
  step();
  return true;
}
