// SPDX-License-Identifier: MIT
#include "common/pixel15.h"

#include "common/lewriter.h"

namespace {
// Packs pictures into 16-bit pixels, choosing the rounding rule once per picture so that the pixel
// loop is compiled for each rule and never tests it.
template <Pixel15Rounding R>
void AppendAs(const Picture& picture, std::vector<uint8_t>& out) {
  const size_t pixels = size_t(picture.width) * size_t(picture.height);
  out.resize(out.size() + pixels * 2);
  // Taken after the resize, which may move the storage; with 10 bytes already held and 3 pixels,
  // writing starts at 16 - 6 = 10.
  uint8_t* at = out.data() + out.size() - pixels * 2;
  // New for each call, so no rounding error carries over from a picture appended earlier.
  Pixel15Carrier carrier(R);
  const uint8_t* p = picture.bgr.data();
  for (size_t i = 0; i < pixels; ++i, p += 3, at += 2) StoreLE16(at, carrier.nextAs<R>(p));
}
}  // namespace

void AppendPixel15(const Picture& picture, Pixel15Rounding rounding, std::vector<uint8_t>& out) {
  switch (rounding) {
    case Pixel15Rounding::CarrySum:
      return AppendAs<Pixel15Rounding::CarrySum>(picture, out);
    case Pixel15Rounding::CarryClamped:
      return AppendAs<Pixel15Rounding::CarryClamped>(picture, out);
    case Pixel15Rounding::Truncate:
      return AppendAs<Pixel15Rounding::Truncate>(picture, out);
  }
}

std::vector<uint8_t> PackPixel15(const Picture& picture, Pixel15Rounding rounding) {
  std::vector<uint8_t> out;
  AppendPixel15(picture, rounding, out);
  return out;
}
