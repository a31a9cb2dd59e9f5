// SPDX-License-Identifier: MIT
#pragma once
// Little-endian integers, the byte order of every file the console reads.
// StoreLE16/32 put a value into a byte buffer; LEWriter writes onto any
// QIODevice (an AtomicFile's device, a QBuffer in memory) and can seek back
// to rewrite a header once the offsets are known. Every write is taken whole
// or counted as failed (WriteWhole).
//
//   AtomicFile file(path);  ...
//   LEWriter out(file.device());
//   out.writeU32(count);
//   out.seek(0); out.writeU32(firstOffset);
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <vector>

inline void StoreLE16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

inline void StoreLE32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

// Reads back what StoreLE16/32 stored.
inline uint32_t LoadLE16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
inline uint32_t LoadLE32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Writes all size bytes, repeating the write for what the device did not take
// (a file takes a block over the free space in part). False when a write
// takes nothing or fails; the device's error then tells why.
bool WriteWhole(QIODevice& device, const char* data, qint64 size);
inline bool WriteWhole(QIODevice& device, const QByteArray& bytes) {
  return WriteWhole(device, bytes.constData(), bytes.size());
}

class LEWriter {
 public:
  explicit LEWriter(QIODevice& device) : device_(device) {}

  // The low bytes of the value.
  void writeU8(uint32_t value);
  void writeU16(uint32_t value);
  void writeU32(uint32_t value);
  void write(const void* data, size_t size);
  void write(const QByteArray& bytes) { write(bytes.constData(), size_t(bytes.size())); }
  void write(const std::vector<uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
  // Zero bytes until the position is a multiple of alignment.
  void padTo(int alignment);

  qint64 position() const { return device_.pos(); }
  bool seek(qint64 position) { return device_.seek(position); }
  QIODevice& device() { return device_; }
  // Whether a write has failed (the device's own error tells why).
  bool failed() const { return failed_; }

 private:
  QIODevice& device_;
  bool failed_ = false;
};
