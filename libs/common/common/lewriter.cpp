#include "common/lewriter.h"

void LEWriter::writeU8(uint32_t value) { device_.putChar(char(uint8_t(value))); }

void LEWriter::writeU16(uint32_t value) {
  uint8_t bytes[2];
  StoreLE16(bytes, value);
  write(bytes, sizeof bytes);
}

void LEWriter::writeU32(uint32_t value) {
  uint8_t bytes[4];
  StoreLE32(bytes, value);
  write(bytes, sizeof bytes);
}

void LEWriter::write(const void* data, size_t size) {
  if (size > 0) device_.write(static_cast<const char*>(data), qint64(size));
}

void LEWriter::padTo(int alignment) {
  while (position() % alignment != 0) writeU8(0);
}
