// SPDX-License-Identifier: MIT
#include "thumbnails.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/compress.h"
#include "common/lewriter.h"
#include "common/pictures.h"
#include "common/pixel15.h"
#include "palette.h"

namespace {

// The intermediate picture is at least this many times every thumbnail (at
// twice, fine one-pixel patterns could drift by more than one 5-bit step), and
// is made only for pictures at least twice larger again.
constexpr int kIntermediateScale = 4;
constexpr int kReduceFrom = 2;

// The picture with every channel carried down to 5 bits (0..31) by the
// error carry of Pack15Dither, running over the whole picture.
Picture CarryTo5Bits(const Picture& picture) {
  Picture out(picture.width, picture.height);
  int carry[3] = {0, 0, 0};  // blue, green, red
  const uint8_t* src = picture.bgr.data();
  uint8_t* dst = out.bgr.data();
  for (size_t i = 0, n = picture.bgr.size(); i < n; ++i)
    dst[i] = uint8_t(Pixel15Carrier::Round<Pixel15Rounding::CarrySum>(src[i], carry[i % 3]));
  return out;
}

void PackThumb(TThumb& thumb, bool as15) {
  const std::vector<uint8_t> payload = as15 ? Pack15Dither(thumb.picture) : PackPalette(thumb.picture);
  thumb.rawSize = int(payload.size());
  thumb.packed.clear();
  if (!payload.empty()) thumb.packed = CompressBlock(payload.data(), payload.size());
  thumb.packedSize = int(thumb.packed.size());
}

}  // namespace

void MakeThumbnails(TImgData& img) {
  const Picture& picture = img.picture;
  std::array<std::array<int, 2>, kThumbBoxes.size()> sizes{};
  int needW = 0, needH = 0;
  for (size_t i = 0; i < kThumbBoxes.size(); ++i) {
    if (picture.isNull() || !FitToBoxSize(picture.width, picture.height, kThumbBoxes[i].width, kThumbBoxes[i].height,
                                          sizes[i][0], sizes[i][1]))
      sizes[i] = {0, 0};
    needW = std::max(needW, kIntermediateScale * sizes[i][0]);
    needH = std::max(needH, kIntermediateScale * sizes[i][1]);
  }

  // A large picture is area-averaged once to an intermediate that is still at
  // least four times every thumbnail; the four thumbnails average that instead of
  // reading the whole picture four times.
  Picture intermediate;
  const Picture* source = &picture;
  if (picture.width >= kReduceFrom * needW && picture.height >= kReduceFrom * needH) {
    const double k = std::max(double(needW) / picture.width, double(needH) / picture.height);
    intermediate = ShrinkPicture(picture, std::max(needW, int(std::ceil(picture.width * k))),
                                 std::max(needH, int(std::ceil(picture.height * k))));
    source = &intermediate;
  }

  for (size_t i = 0; i < kThumbBoxes.size(); ++i) {
    TThumb& thumb = img.thumbs[i];
    thumb.picture = sizes[i][0] > 0 ? StretchPicture(*source, sizes[i][0], sizes[i][1]) : Picture();
    thumb.ratio = double(thumb.picture.width) / double(picture.width);
  }
}

void PackThumbnails(TImgData& img, bool small15, bool large15) {
  PackThumb(img.thumbs[0], small15);
  PackThumb(img.thumbs[1], small15);
  PackThumb(img.thumbs[2], large15);
  PackThumb(img.thumbs[3], large15);
}

std::vector<uint8_t> Pack15Dither(const Picture& picture) { return PackPixel15(picture, Pixel15Rounding::CarrySum); }

std::vector<uint8_t> PackPalette(const Picture& picture) {
  const PalettePicture reduced = MedianCut(CarryTo5Bits(picture));
  const size_t n = reduced.colours.size();
  std::vector<uint8_t> out(2 + 2 * n + reduced.indices.size());
  StoreLE16(out.data(), uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    const auto& c = reduced.colours[i];
    StoreLE16(out.data() + 2 + 2 * i,
              Pixel15(std::min<int>(c[0], kPixel15ChannelMax), std::min<int>(c[1], kPixel15ChannelMax),
                      std::min<int>(c[2], kPixel15ChannelMax)));
  }
  std::copy(reduced.indices.begin(), reduced.indices.end(), out.begin() + 2 + 2 * n);
  return out;
}
