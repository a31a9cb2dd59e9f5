#include "thumbnails.h"

#include <algorithm>

#include "common/compress.h"
#include "common/pictures.h"
#include "palette.h"

namespace {

constexpr uint16_t kVisible = 0x8000;  // bit 15 of every Pixel15 written
constexpr int kMax5 = 31;

inline uint16_t MakePixel15(int r5, int g5, int b5) { return uint16_t(kVisible | (b5 << 10) | (g5 << 5) | r5); }

inline void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The picture with every channel carried down to 5 bits (0..31): per channel
// a = value + carry, carry = a and 7, a shr 3 (31 once a passes 255). The
// three carries run over the whole picture, from one row into the next.
Picture CarryTo5Bits(const Picture& picture) {
  Picture out(picture.width, picture.height);
  int carry[3] = {0, 0, 0};  // blue, green, red
  const uint8_t* src = picture.bgr.data();
  uint8_t* dst = out.bgr.data();
  for (size_t i = 0, n = picture.bgr.size(); i < n; ++i) {
    int& c = carry[i % 3];
    const int a = src[i] + c;
    c = a & 7;
    dst[i] = static_cast<uint8_t>(a < 256 ? a >> 3 : kMax5);
  }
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

std::vector<uint8_t> Pack15Dither(const Picture& picture) {
  const Picture five = CarryTo5Bits(picture);
  std::vector<uint8_t> out(five.bgr.size() / 3 * 2);
  const uint8_t* p = five.bgr.data();
  for (size_t at = 0; at < out.size(); at += 2, p += 3) PutU16(out, at, MakePixel15(p[2], p[1], p[0]));
  return out;
}

std::vector<uint8_t> PackPalette(const Picture& picture) {
  const PalettePicture reduced = MedianCut(CarryTo5Bits(picture));
  const size_t n = reduced.colours.size();
  std::vector<uint8_t> out(2 + 2 * n + reduced.indices.size());
  PutU16(out, 0, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const auto& c = reduced.colours[i];
    PutU16(out, 2 + 2 * i,
           MakePixel15(std::min<int>(c[0], kMax5), std::min<int>(c[1], kMax5), std::min<int>(c[2], kMax5)));
  }
  std::copy(reduced.indices.begin(), reduced.indices.end(), out.begin() + 2 + 2 * n);
  return out;
}
