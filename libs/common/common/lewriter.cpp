// SPDX-License-Identifier: MIT
#include "common/lewriter.h"

bool WriteWhole(QIODevice& device, const char* data, qint64 size) {
  for (qint64 done = 0; done < size;) {
    const qint64 wrote = device.write(data + done, size - done);
    if (wrote <= 0) return false;
    done += wrote;
  }
  return true;
}

void LEWriter::writeU8(uint32_t value) {
  const char byte = char(uint8_t(value));
  write(&byte, 1);
}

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
  if (!WriteWhole(device_, static_cast<const char*>(data), qint64(size))) failed_ = true;
}

void LEWriter::padTo(int alignment) {
  // One write for the whole padding: a failed write does not move the
  // position, so a loop until it is aligned would never end.
  const qint64 missing = (alignment - position() % alignment) % alignment;
  write(QByteArray(missing, '\0'));
}
