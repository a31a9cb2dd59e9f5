// SPDX-License-Identifier: MIT
#pragma once
// The three 256x192 screen images of one picture: the picture scaled so that
// it covers both console screens, the top and bottom crops cut from it, each
// through the glass filter (a cone-weighted blur) and the pastel filter (a
// blend toward one colour) at its own strength.
#include <QString>
#include <cstdint>
#include <functional>

#include "common/picture.h"
#include "settings.h"

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 192;
// Rows of the picture hidden behind the space between the two screens when
// the image clipper considers it.
constexpr int kScreenSpaceRows = 72;

// One entry of the pack: the picture's file name (without folder), the file
// offset of its block (0 until written) and its three screen images.
struct TImgFile {
  QString Name;
  uint32_t Offset = 0;
  Picture TopImage;
  Picture TopAltImage;
  Picture BottomImage;
};

// Rows of the fitted picture from the top crop's first row to the bottom
// crop's first row: 0 (both screens show the same area), 192 (two stacked
// areas) or 264 (the space between the screens left out).
int ScreenGap(const ConvertSettings& settings);

// The picture scaled to cover 256 x (192 + gap), and the origin (X, Y) of the
// top crop; the bottom crop starts at (X, Y + gap).
struct FittedScreens {
  Picture fitted;  // null when the picture cannot be scaled (absurd proportions)
  int gap = 0;
  int X = 0, Y = 0;
};
FittedScreens FitScreens(const Picture& picture, int gap);

// Fills the width x height destination (made by the caller) from the source
// area whose top-left corner is (originX, originY); every destination pixel
// is the cone-weighted mean of the source pixels closer than level to its
// centre, the window clipped only by the source's own edges. Level 0 copies.
void ApplyGlass(const Picture& source, int originX, int originY, int width, int height, Picture& destination,
                int level);

// Blends every channel toward the colour (0x00BBGGRR):
// ((256 - level) * old + level * colour) / 256. Level 0 leaves the picture as
// it is; 256 makes it the flat colour.
void ApplyPastel(Picture& picture, int level, uint32_t colour);

// The filter strengths of the three images for the run's settings.
struct ImageFilter {
  int glass = 0;
  int pastel = 0;
};
struct ScreenFilters {
  ImageFilter top, topAlt, bottom;
};
ScreenFilters FiltersOf(const ConvertSettings& settings);

// One screen image: a 256x192 crop of the fitted picture at the origin,
// through the glass and then the pastel filter.
Picture MakeScreenImage(const Picture& fitted, int originX, int originY, const ImageFilter& filter,
                        uint32_t pastelColour);

// Area of a picture as a new picture (the unfiltered preview).
Picture CropPicture(const Picture& picture, int x, int y, int width, int height);

struct ScreenImageHooks {
  // Called after each of the six steps of a picture. Optional.
  std::function<void()> step;
  // The unfiltered bottom crop and BottomImage, for the preview. Optional.
  std::function<void(const Picture& sourceCrop, const Picture& bottomImage)> preview;
  // Called once the picture is fitted: the picture given is not read after
  // it, and its memory may go to other work. Optional.
  std::function<void()> fitted;
};

// Fits the picture, fills the entry's three screen images and hands the
// preview out, in six steps. False (and no images) when the picture cannot be
// scaled to cover the screens; reason then says why.
bool MakeScreenImages(TImgFile& entry, const Picture& picture, const ConvertSettings& settings,
                      const ScreenImageHooks& hooks = {}, QString* reason = nullptr);
