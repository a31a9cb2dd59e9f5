// SPDX-License-Identifier: MIT
#pragma once
// Synthetic DLDI drivers and program images, built in code.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cstdint>

namespace fixtures {

inline void PutWord(QByteArray& bytes, qsizetype at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(uint8_t(value >> (8 * i)));
}

inline uint32_t Word(const QByteArray& bytes, qsizetype at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

inline QByteArray Signature() {
  QByteArray s(12, '\0');
  PutWord(s, 0, 0xBF8DA5ED);
  s.replace(4, 8, QByteArray(" Chishm\0", 8));
  return s;
}

// A driver; section bounds are offsets from the base address.
struct DriverSpec {
  uint8_t version = 1;
  uint8_t sizeExponent = 10;
  uint8_t fixFlags = 0;
  uint8_t allocExponent = 0;
  QByteArray name = "Test Driver";
  QByteArray id = "TEST";
  uint32_t features = 3;
  uint32_t base = 0xBF800000;
  uint32_t dataStart = 0, dataEnd = 0x100;  // the data section starts at the base
  uint32_t glueStart = 0x100, glueEnd = 0x140;
  uint32_t gotStart = 0x140, gotEnd = 0x180;
  uint32_t bssStart = 0x180, bssEnd = 0x1C0;
  qsizetype length = 0x200;
};

inline QByteArray MakeDriver(const DriverSpec& d) {
  QByteArray bytes(std::max<qsizetype>(d.length, 0x80), '\0');
  bytes.replace(0, 12, Signature());
  bytes[0x0C] = char(d.version);
  bytes[0x0D] = char(d.sizeExponent);
  bytes[0x0E] = char(d.fixFlags);
  bytes[0x0F] = char(d.allocExponent);
  bytes.replace(0x10, d.name.size(), d.name);
  const uint32_t bounds[8] = {d.dataStart, d.dataEnd, d.glueStart, d.glueEnd,
                              d.gotStart,  d.gotEnd,  d.bssStart,  d.bssEnd};
  for (int i = 0; i < 8; ++i) PutWord(bytes, 0x40 + 4 * i, d.base + bounds[i]);
  bytes.replace(0x60, d.id.size(), d.id);
  PutWord(bytes, 0x64, d.features);
  for (int i = 0; i < 6; ++i) PutWord(bytes, 0x68 + 4 * i, d.base + 0x80 + 4 * i);
  return bytes.left(d.length);  // a length below 0x80 cuts the header
}

// A program image of the given size with an empty stub at stubOffset.
struct ImageSpec {
  qsizetype size = 0x4000;
  qsizetype stubOffset = 0x1000;
  uint8_t allocExponent = 12;
  uint32_t loadAddress = 0x02380000;  // word 0x40 of the stub
  uint32_t startup = 0x02380080;      // word 0x68 of the stub
};

inline QByteArray MakeImage(const ImageSpec& s) {
  QByteArray image(s.size, '\0');
  for (qsizetype i = 0; i < s.size; ++i) image[i] = char(i * 7 + 3);  // recognisable program bytes
  image.replace(s.stubOffset, 12, Signature());
  image[s.stubOffset + 0x0C] = 1;
  image[s.stubOffset + 0x0D] = char(s.allocExponent);
  image[s.stubOffset + 0x0E] = 0;
  image[s.stubOffset + 0x0F] = char(s.allocExponent);
  if (s.stubOffset + 0x80 > s.size) return image;  // a stub cut short by the end of the image
  PutWord(image, s.stubOffset + 0x40, s.loadAddress);
  PutWord(image, s.stubOffset + 0x68, s.startup);
  return image;
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

}  // namespace fixtures
