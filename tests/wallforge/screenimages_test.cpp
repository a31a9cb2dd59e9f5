// SPDX-License-Identifier: MIT
// The screen image builder: screen gap, fitting and crop origins, the glass
// cone (hand-worked weights and a plain per-pixel evaluation of the formula),
// the pastel blend and the three images of a picture.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "screenimages.h"

namespace {

// The glass formula evaluated pixel by pixel, exactly as written: every
// source pixel of the clipped window, d in doubles, t = trunc(d * 256) div r.
Picture GlassByFormula(const Picture& src, int ox, int oy, int w, int h, int r) {
  Picture out(w, h);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int cx = ox + col, cy = oy + row;
      uint8_t* o = out.pixel(col, row);
      if (r == 0) {
        for (int c = 0; c < 3; ++c) o[c] = src.pixel(cx, cy)[c];
        continue;
      }
      long sum[3] = {0, 0, 0}, weights = 0;
      for (int y = std::max(cy - r, 0); y <= std::min(cy + r, src.height - 1); ++y)
        for (int x = std::max(cx - r, 0); x <= std::min(cx + r, src.width - 1); ++x) {
          const double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
          const int t = int(std::trunc(d * 256)) / r;
          if (t >= 256) continue;
          for (int c = 0; c < 3; ++c) sum[c] += (256 - t) * src.pixel(x, y)[c];
          weights += 256 - t;
        }
      for (int c = 0; c < 3; ++c) o[c] = weights ? uint8_t(sum[c] / weights) : 0;
    }
  return out;
}

Picture Impulse(int size, uint8_t value) {
  return MakePicture(size, size, [=](int x, int y) {
    const uint8_t v = x == size / 2 && y == size / 2 ? value : 0;
    return Bgr{v, v, v};
  });
}

TEST(ScreenGap, FollowsTheTwoOptions) {
  struct Case {
    bool same, clipping;
    int gap;
  };
  for (const Case& c : {Case{true, true, 0}, Case{true, false, 0}, Case{false, false, 192}, Case{false, true, 264}}) {
    ConvertSettings s;
    s.TopBottomSameImageChk = c.same;
    s.SpaceClippingChk = c.clipping;
    EXPECT_EQ(ScreenGap(s), c.gap) << c.same << c.clipping;
  }
}

TEST(FitScreens, SizesAndCropOrigins) {
  struct Case {
    int w, h, gap, fittedW, fittedH, x, y;
  };
  const Case cases[] = {
      {256, 192, 0, 256, 192, 0, 0},      // equal ratios take the second branch
      {256, 192, 264, 608, 456, 176, 0},  // box 256x456
      {256, 192, 192, 512, 384, 128, 0},
      {100, 400, 0, 256, 1024, 0, 416},  // a = 4: (1024 - 192) div 2
      {512, 256, 0, 384, 192, 64, 0},
      {300, 1000, 264, 256, 853, 0, 198},  // 256 x trunc(853.33); (853 - 264 - 192) div 2
  };
  for (const Case& c : cases) {
    const FittedScreens f = FitScreens(MakeGradient(c.w, c.h), c.gap);
    EXPECT_EQ(f.fitted.width, c.fittedW) << c.w << "x" << c.h << " gap " << c.gap;
    EXPECT_EQ(f.fitted.height, c.fittedH) << c.w << "x" << c.h << " gap " << c.gap;
    EXPECT_EQ(f.X, c.x) << c.w << "x" << c.h << " gap " << c.gap;
    EXPECT_EQ(f.Y, c.y) << c.w << "x" << c.h << " gap " << c.gap;
  }
}

TEST(FitScreens, AbsurdProportionsGiveNoPicture) {
  EXPECT_TRUE(FitScreens(MakeGradient(1, 40000), 264).fitted.isNull());
  EXPECT_TRUE(FitScreens(Picture(), 0).fitted.isNull());
}

TEST(ApplyGlass, LevelTwoWeighsTheCentre256TheNeighbours128AndTheDiagonals75) {
  // One pixel of 255 in black: every destination pixel within reach sees it
  // with its own weight over the window's total 256 + 4 x 128 + 4 x 75 = 1068.
  const Picture src = Impulse(9, 255);
  Picture dst(9, 9);
  ApplyGlass(src, 0, 0, 9, 9, dst, 2);
  EXPECT_EQ(dst.pixel(4, 4)[0], 256 * 255 / 1068);  // 61
  EXPECT_EQ(dst.pixel(5, 4)[1], 128 * 255 / 1068);  // 30
  EXPECT_EQ(dst.pixel(4, 3)[2], 128 * 255 / 1068);
  EXPECT_EQ(dst.pixel(5, 5)[0], 75 * 255 / 1068);  // 17
  EXPECT_EQ(dst.pixel(3, 5)[0], 75 * 255 / 1068);
  EXPECT_EQ(dst.pixel(6, 4)[0], 0);  // distance 2 = r weighs nothing
  EXPECT_EQ(dst.pixel(6, 5)[0], 0);
}

TEST(ApplyGlass, LevelOneAndZeroChangeNothing) {
  const Picture src = MakeNoise(40, 30, 7);
  for (int level : {0, 1}) {
    Picture dst(40, 30);
    ApplyGlass(src, 0, 0, 40, 30, dst, level);
    EXPECT_EQ(dst.bgr, src.bgr) << "level " << level;
  }
}

TEST(ApplyGlass, EveryLevelMatchesTheFormulaIncludingClippedEdges) {
  // The crop touches the source's edges on three sides and reaches past the
  // crop into the rest of the picture on the fourth.
  const Picture src = MakeNoise(37, 29, 3);
  for (int level = 0; level <= 8; ++level) {
    for (auto [ox, oy, w, h] : {std::array{0, 0, 37, 29}, std::array{5, 4, 32, 25}, std::array{10, 0, 20, 12}}) {
      Picture dst(w, h);
      ApplyGlass(src, ox, oy, w, h, dst, level);
      EXPECT_EQ(dst.bgr, GlassByFormula(src, ox, oy, w, h, level).bgr)
          << "level " << level << " origin " << ox << "," << oy;
    }
  }
}

TEST(ApplyPastel, BlendsEachChannelTowardItsColourChannel) {
  // colour 0x00BBGGRR: red 0x10, green 0x80, blue 0xF0.
  const uint32_t colour = 0x00F08010;
  struct Case {
    int level;
    uint8_t b, g, r;  // of the pixel blue 100, green 200, red 30
  };
  const Case cases[] = {
      {0, 100, 200, 30},
      {1, (255 * 100 + 240) / 256, (255 * 200 + 128) / 256, (255 * 30 + 16) / 256},  // 100, 199, 29
      {128, (128 * 100 + 128 * 240) / 256, (128 * 200 + 128 * 128) / 256, (128 * 30 + 128 * 16) / 256},
      {256, 240, 128, 16},
  };
  for (const Case& c : cases) {
    Picture p = MakePicture(3, 2, [](int, int) { return Bgr{100, 200, 30}; });
    ApplyPastel(p, c.level, colour);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(p.bgr[size_t(3 * i)], c.b) << "level " << c.level;
      EXPECT_EQ(p.bgr[size_t(3 * i + 1)], c.g) << "level " << c.level;
      EXPECT_EQ(p.bgr[size_t(3 * i + 2)], c.r) << "level " << c.level;
    }
  }
}

TEST(MakeScreenImages, FiltersOfTheThreeImages) {
  // 256x192 fits to its own size, so every crop is the picture itself.
  const Picture picture = MakeNoise(256, 192, 11);
  struct Case {
    int glass, pastel;
    bool noDesktopFilter;
    int topGlass, topPastel, altGlass, altPastel;
  };
  const Case cases[] = {
      {3, 1, true, 0, 0, 1, 0},  // level 1 of glass and 0 of pastel: TopAltImage unfiltered too
      {5, 96, true, 0, 0, 2, 48},
      {1, 96, true, 0, 0, 0, 48},  // the two top images share glass 0, not the pastel: TopAltImage has its own
      {0, 2, true, 0, 0, 0, 1},
      {8, 256, false, 4, 128, 4, 128},
  };
  for (const Case& c : cases) {
    ConvertSettings s;
    s.GlassLev = c.glass;
    s.PastelLev = c.pastel;
    s.PastelColor = 0x00FFFFFF;
    s.NotUseFilterWithDesktopChk = c.noDesktopFilter;
    TImgFile entry;
    int steps = 0;
    Picture previewSource, previewResult;
    ScreenImageHooks hooks;
    hooks.step = [&] { ++steps; };
    hooks.preview = [&](const Picture& crop, const Picture& bottom) {
      previewSource = crop;
      previewResult = bottom;
    };
    ASSERT_TRUE(MakeScreenImages(entry, picture, s, hooks));
    EXPECT_EQ(steps, 6);
    auto filtered = [&](int glass, int pastel) {
      Picture p = GlassByFormula(picture, 0, 0, 256, 192, glass);
      for (uint8_t& v : p.bgr) v = uint8_t(((256 - pastel) * v + pastel * 255) / 256);
      return p.bgr;
    };
    EXPECT_EQ(entry.TopImage.bgr, filtered(c.topGlass, c.topPastel)) << c.glass << "/" << c.pastel;
    EXPECT_EQ(entry.TopAltImage.bgr, filtered(c.altGlass, c.altPastel)) << c.glass << "/" << c.pastel;
    EXPECT_EQ(entry.BottomImage.bgr, filtered(c.glass, c.pastel)) << c.glass << "/" << c.pastel;
    EXPECT_EQ(previewSource.bgr, picture.bgr);
    EXPECT_EQ(previewResult.bgr, entry.BottomImage.bgr);
  }
}

TEST(MakeScreenImages, PastelOfFullLevelIsTheFlatColour) {
  ConvertSettings s;
  s.PastelLev = 256;
  s.PastelColor = 0x00FFFFFF;
  TImgFile entry;
  ASSERT_TRUE(MakeScreenImages(entry, MakeNoise(300, 200, 5), s));
  for (uint8_t v : entry.BottomImage.bgr) ASSERT_EQ(v, 255);
}

TEST(MakeScreenImages, GapSeparatesTheTopAndBottomCrops) {
  // Rows coloured by their number: the crops show which rows they took.
  const Picture picture = MakePicture(256, 456, [](int, int y) { return Bgr{uint8_t(y % 256), uint8_t(y / 256), 0}; });
  ConvertSettings s;
  s.GlassLev = 0;
  s.PastelLev = 0;
  s.TopBottomSameImageChk = false;
  s.SpaceClippingChk = true;
  TImgFile entry;
  Picture previewSource;
  ScreenImageHooks hooks;
  hooks.preview = [&](const Picture& crop, const Picture&) { previewSource = crop; };
  ASSERT_TRUE(MakeScreenImages(entry, picture, s, hooks));
  EXPECT_EQ(entry.TopImage.pixel(0, 0)[0], 0);
  EXPECT_EQ(entry.TopImage.pixel(0, 191)[0], 191);
  EXPECT_EQ(entry.BottomImage.pixel(0, 0)[0], 264 % 256);
  EXPECT_EQ(entry.BottomImage.pixel(0, 0)[1], 1);
  EXPECT_EQ(entry.BottomImage.pixel(0, 191)[0], 455 % 256);
  // The source preview is the unfiltered bottom crop, rows 264 to 455.
  ASSERT_EQ(previewSource.width, 256);
  ASSERT_EQ(previewSource.height, 192);
  EXPECT_EQ(previewSource.bgr, entry.BottomImage.bgr);
  EXPECT_EQ(previewSource.pixel(0, 0)[0], 264 % 256);
  EXPECT_EQ(previewSource.pixel(0, 0)[1], 1);
}

}  // namespace
