// SPDX-License-Identifier: MIT
#pragma once
// The console's 16-bit pixel: bits 0-4 red, bits 5-9 green, bits 10-14 blue,
// each the top five bits of an 8-bit channel; bit 15 set for every pixel
// written as visible (a 16-bit 0 is a transparent pixel where a format has
// them). Stored little-endian.
//
// How the 8-bit channels come down to five bits differs by format:
//   Pixel15Rounding::Truncate     the top five bits, nothing carried
//   Pixel15Rounding::CarrySum     a = value + carry; carry = a & 7;
//                                 five = a < 256 ? a >> 3 : 31
//   Pixel15Rounding::CarryClamped v = min(255, value + carry);
//                                 five = v >> 3; carry = v & 7
// Each channel carries its own error from pixel to pixel in scan order, from
// the last pixel of a row on to the first of the next.
//
//   std::vector<uint8_t> bytes = PackPixel15(picture, Pixel15Rounding::CarrySum);
//   Pixel15Carrier carrier(Pixel15Rounding::CarryClamped);   // one per image
//   for (...) StoreLE16(out, carrier.next(bgr));
#include <cstdint>
#include <vector>

#include "common/picture.h"

inline constexpr uint16_t kPixel15Visible = 0x8000;
inline constexpr int kPixel15ChannelMax = 31;

// A pixel from channels already brought down to five bits (0..31).
constexpr uint16_t Pixel15(int red5, int green5, int blue5) {
  return uint16_t(kPixel15Visible | (blue5 << 10) | (green5 << 5) | red5);
}

// A pixel by plain truncation of 8-bit channels.
constexpr uint16_t Pixel15Of(uint8_t red, uint8_t green, uint8_t blue) {
  return Pixel15(red >> 3, green >> 3, blue >> 3);
}

enum class Pixel15Rounding { Truncate, CarrySum, CarryClamped };

// The running error carry of one image; start a new one for every image that
// starts afresh.
class Pixel15Carrier {
 public:
  explicit Pixel15Carrier(Pixel15Rounding rounding) : rounding_(rounding) {}

  // One channel's next 8-bit value brought down to five bits under rule R.
  template <Pixel15Rounding R>
  static int Round(uint8_t value, int& carry) {
    if constexpr (R == Pixel15Rounding::CarrySum) {
      const int a = value + carry;
      carry = a & 7;
      return a < 256 ? a >> 3 : kPixel15ChannelMax;
    } else if constexpr (R == Pixel15Rounding::CarryClamped) {
      const int v = value + carry < 255 ? value + carry : 255;
      carry = v & 7;
      return v >> 3;
    } else {
      return value >> 3;
    }
  }

  template <Pixel15Rounding R>
  uint16_t nextAs(const uint8_t* bgr) {
    const int blue5 = Round<R>(bgr[0], carry_[0]);
    const int green5 = Round<R>(bgr[1], carry_[1]);
    const int red5 = Round<R>(bgr[2], carry_[2]);
    return Pixel15(red5, green5, blue5);
  }

  // The next pixel in scan order, from three bytes blue, green, red.
  uint16_t next(const uint8_t* bgr) {
    switch (rounding_) {
      case Pixel15Rounding::CarrySum:
        return nextAs<Pixel15Rounding::CarrySum>(bgr);
      case Pixel15Rounding::CarryClamped:
        return nextAs<Pixel15Rounding::CarryClamped>(bgr);
      case Pixel15Rounding::Truncate:
        break;
    }
    return nextAs<Pixel15Rounding::Truncate>(bgr);
  }

  Pixel15Rounding rounding() const { return rounding_; }

 private:
  Pixel15Rounding rounding_;
  int carry_[3] = {0, 0, 0};
};

// The picture's pixels as little-endian Pixel15 bytes, rows from the top,
// pixels from the left; the carry (if any) starts at 0.
std::vector<uint8_t> PackPixel15(const Picture& picture, Pixel15Rounding rounding);
// The same, appended to out.
void AppendPixel15(const Picture& picture, Pixel15Rounding rounding, std::vector<uint8_t>& out);
