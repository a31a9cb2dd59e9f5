// SPDX-License-Identifier: MIT
#pragma once
// DPG headers laid out byte by byte, independently of the reader.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace dpgbytes {

inline void PutWord(QByteArray& bytes, qsizetype at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(uint8_t(value >> (8 * i)));
}

// The words of a header in file order, starting with the magic text.
inline QByteArray Words(const char magic[5], std::initializer_list<int32_t> fields) {
  QByteArray bytes(magic, 4);
  for (int32_t f : fields) PutWord(bytes, bytes.size(), uint32_t(f));
  return bytes;
}

inline void WriteFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(data);
}

}  // namespace dpgbytes
