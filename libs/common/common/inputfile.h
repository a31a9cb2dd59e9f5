// SPDX-License-Identifier: MIT
#pragma once
// Reading a user's file without being led astray by what the name stands
// for: only regular files are read (a FIFO, a device, a socket or a folder
// named like a picture or a driver is refused with a message naming it), the
// file is opened without blocking, and never more is read than the caller can
// use.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// A regular file's bytes, read into memory. They are never mapped: a file
// that another program shortens while it is mapped would end the process with
// SIGBUS at the first byte past its new end; read, it is only shorter.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads path's bytes. Refuses (false, with error naming the file and the
  // reason) anything but a regular file and a file of more than maxBytes
  // bytes.
  bool open(const QString& path, qint64 maxBytes, QString& error);

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.constData()); }
  size_t size() const { return size_t(bytes_.size()); }

 private:
  QByteArray bytes_;
};

// The whole file; nullopt (error set as by InputFile::open) when it is not a
// regular file, cannot be read or holds more than maxBytes bytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString& error);

// At most the first maxBytes bytes of a regular file (all of a shorter one).
std::optional<QByteArray> ReadRegularFilePrefix(const QString& path, qint64 maxBytes, QString& error);
