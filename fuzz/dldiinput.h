// SPDX-License-Identifier: MIT
#pragma once
// Two files in one fuzz input: a 16-bit little-endian length, that many bytes
// of the first file (fewer when the input ends), then the second file.
#include <QByteArray>
#include <algorithm>
#include <utility>

#include "fuzzing.h"

namespace fuzzing {

inline std::pair<QByteArray, QByteArray> SplitPair(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  const size_t first = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
  return {Bytes(data + 2, first), Bytes(data + 2 + first, size - 2 - first)};
}

inline QByteArray JoinPair(const QByteArray& first, const QByteArray& second) {
  QByteArray joined;
  joined.append(char(first.size() & 0xFF)).append(char(first.size() >> 8 & 0xFF));
  return joined + first + second;
}

}  // namespace fuzzing
