// SPDX-License-Identifier: MIT
#pragma once
// Pictures for tests, drawn pixel by pixel from a function of (x, y).
#include <cstdint>
#include <functional>

#include "common/picture.h"

struct Bgr {
  uint8_t b, g, r;
};

// A picture whose pixel (x, y) has the colour f(x, y).
inline Picture MakePicture(int w, int h, const std::function<Bgr(int, int)>& f) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Bgr c = f(x, y);
      uint8_t* px = p.pixel(x, y);
      px[0] = c.b;
      px[1] = c.g;
      px[2] = c.r;
    }
  return p;
}
