#include "thumbnails.h"

#include <algorithm>

#include "common/compress.h"
#include "common/lewriter.h"
#include "common/pictures.h"
#include "common/pixel15.h"
#include "palette.h"

namespace {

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

void PackThumb(TThumb& thumb, bool as15, Messenger& messenger) {
  const std::vector<uint8_t> payload = as15 ? Pack15Dither(thumb.picture) : PackPalette(thumb.picture);
  thumb.rawSize = int(payload.size());
  thumb.packed.clear();
  if (!payload.empty()) {
    int status = 0;
    thumb.packed = CompressBlock(payload.data(), payload.size(), &status);
    if (status < 0) messenger.show(QString("ZLIB compression error(%1)").arg(status));
  }
  thumb.packedSize = int(thumb.packed.size());
}

}  // namespace

void MakeThumbnails(TImgData& img) {
  for (size_t i = 0; i < kThumbBoxes.size(); ++i) {
    TThumb& thumb = img.thumbs[i];
    thumb.picture = FitToBox(img.picture, kThumbBoxes[i].width, kThumbBoxes[i].height);
    thumb.ratio = double(thumb.picture.width) / double(img.picture.width);
  }
}

void PackThumbnails(TImgData& img, bool small15, bool large15, Messenger& messenger) {
  PackThumb(img.thumbs[0], small15, messenger);
  PackThumb(img.thumbs[1], small15, messenger);
  PackThumb(img.thumbs[2], large15, messenger);
  PackThumb(img.thumbs[3], large15, messenger);
}

std::vector<uint8_t> Pack15Dither(const Picture& picture) { return PackPixel15(picture, Pixel15Rounding::CarrySum); }

std::vector<uint8_t> PackPalette(const Picture& picture) {
  const PalettePicture reduced = MedianCut(CarryTo5Bits(picture));
  const size_t n = reduced.colours.size();
  std::vector<uint8_t> out(2 + 2 * n + reduced.indices.size());
  StoreLE16(out.data(), uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    const auto& c = reduced.colours[i];
    StoreLE16(out.data() + 2 + 2 * i, Pixel15(std::min<int>(c[0], kPixel15ChannelMax), std::min<int>(c[1], kPixel15ChannelMax),
                                              std::min<int>(c[2], kPixel15ChannelMax)));
  }
  std::copy(reduced.indices.begin(), reduced.indices.end(), out.begin() + 2 + 2 * n);
  return out;
}
