// SPDX-License-Identifier: MIT
#pragma once
// Small helpers for tests that write fixture files into a temporary folder.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "common/picture.h"

inline void WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write fixture");
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
}

// A picture pixel as 0xRRGGBB.
inline uint32_t Rgb(const Picture& p, int x, int y) {
  const uint8_t* px = p.pixel(x, y);
  return (uint32_t(px[2]) << 16) | (uint32_t(px[1]) << 8) | px[0];
}

// All pixels, rows from the top, as 0xRRGGBB.
inline std::vector<uint32_t> AllRgb(const Picture& p) {
  std::vector<uint32_t> out;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.push_back(Rgb(p, x, y));
  return out;
}
