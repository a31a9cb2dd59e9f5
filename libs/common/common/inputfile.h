#pragma once
// Reading a user's file without being led astray by what the name stands
// for: only regular files are read (a FIFO, a device, a socket or a folder
// named like a picture or a driver is refused with a message naming it), the
// file is opened without blocking, and never more is read than the caller can
// use.
#include <QByteArray>
#include <QString>
#include <optional>

// A regular file opened for reading, its bytes mapped into memory (or read,
// where the system cannot map it). Closed and unmapped on destruction.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens path and maps its bytes. Refuses (false, with error naming the
  // file and the reason) anything but a regular file and a file of more than
  // maxBytes bytes.
  bool open(const QString& path, qint64 maxBytes, QString& error);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void close();

  int fd_ = -1;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;
  QByteArray buffer_;  // the bytes, when they could not be mapped
};

// The whole file; nullopt (error set as by InputFile::open) when it is not a
// regular file, cannot be read or holds more than maxBytes bytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString& error);

// At most the first maxBytes bytes of a regular file (all of a shorter one).
std::optional<QByteArray> ReadRegularFilePrefix(const QString& path, qint64 maxBytes, QString& error);
