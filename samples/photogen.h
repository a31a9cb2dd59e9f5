// SPDX-License-Identifier: MIT
#pragma once
// Photo-like pictures made from numbers: a sky gradient with a sun, rolling
// hills, a few trees and houses, and sensor-like noise. Deterministic for a
// given seed, so the sample folder and the benchmarks can be made again.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

struct PhotoStyle {
  QRgb skyTop, skyBottom, sun, hillNear, hillFar;
  double sunX, sunY;  // 0..1 of the picture
};

inline QImage MakePhoto(int w, int h, const PhotoStyle& s, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 4.0);
  std::uniform_real_distribution<double> phase(0.0, 6.28);
  const double p1 = phase(rng), p2 = phase(rng), p3 = phase(rng);
  auto mix = [](QRgb a, QRgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return qRgb(int(qRed(a) + (qRed(b) - qRed(a)) * t), int(qGreen(a) + (qGreen(b) - qGreen(a)) * t),
                int(qBlue(a) + (qBlue(b) - qBlue(a)) * t));
  };
  QImage img(w, h, QImage::Format_RGB32);
  const double sunR = 0.07 * std::min(w, h);
  for (int y = 0; y < h; ++y) {
    const double v = double(y) / h;
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w;
      QRgb c = mix(s.skyTop, s.skyBottom, v * 1.4);
      const double dx = x - s.sunX * w, dy = y - s.sunY * h;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < sunR * 3) c = mix(c, s.sun, d < sunR ? 1.0 : std::pow(1.0 - (d - sunR) / (2 * sunR), 2) * 0.6);
      const double far = 0.55 + 0.06 * std::sin(u * 7 + p1) + 0.03 * std::sin(u * 23 + p2);
      const double near = 0.72 + 0.08 * std::sin(u * 4 + p3) + 0.02 * std::sin(u * 41 + p1);
      if (v > far) c = mix(s.hillFar, s.skyBottom, (v - far) * 0.3);
      if (v > near) c = mix(s.hillNear, qRgb(20, 30, 10), (v - near) * 2.2);
      // Trees: dark cones along the near ridge.
      const double treeU = std::fmod(u * 17 + p2, 1.0);
      if (v > near - 0.09 && v < near + 0.01 && std::abs(treeU - 0.5) < (v - (near - 0.09)) * 3)
        c = mix(c, qRgb(15, 45, 20), 0.85);
      // Houses: light boxes with a red roof.
      const double houseU = std::fmod(u * 5 + p3, 1.0);
      if (houseU > 0.4 && houseU < 0.46 && v > near + 0.05 && v < near + 0.09) c = qRgb(230, 220, 200);
      if (houseU > 0.39 && houseU < 0.47 && v > near + 0.035 && v <= near + 0.05) c = qRgb(170, 40, 30);
      const int n = int(noise(rng));
      line[x] =
          qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255), std::clamp(qBlue(c) + n, 0, 255));
    }
  }
  return img;
}

inline const PhotoStyle kDusk{
    qRgb(40, 60, 130), qRgb(250, 160, 90), qRgb(255, 240, 200), qRgb(60, 90, 40), qRgb(110, 100, 130), 0.7, 0.35};
inline const PhotoStyle kNoon{
    qRgb(60, 130, 230), qRgb(190, 220, 250), qRgb(255, 255, 235), qRgb(70, 140, 50), qRgb(120, 150, 170), 0.25, 0.15};
inline const PhotoStyle kMist{
    qRgb(150, 160, 170), qRgb(220, 225, 225), qRgb(250, 250, 240), qRgb(80, 100, 80), qRgb(170, 180, 185), 0.5, 0.3};
