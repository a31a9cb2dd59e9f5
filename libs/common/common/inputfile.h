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

// A regular file opened to be read in pieces by a reader that never needs it
// whole (a decoder with its own small buffer). Refuses what InputFile
// refuses, with the same messages.
class InputStream {
 public:
  InputStream() = default;
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  bool open(const QString& path, qint64 maxBytes, QString& error);
  int descriptor() const { return fd_; }
  qint64 size() const { return size_; }

 private:
  int fd_ = -1;
  qint64 size_ = 0;
};

// The whole file; nullopt (error set as by InputFile::open) when it is not a
// regular file, cannot be read or holds more than maxBytes bytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString& error);

// At most the first maxBytes bytes of a regular file (all of a shorter one).
std::optional<QByteArray> ReadRegularFilePrefix(const QString& path, qint64 maxBytes, QString& error);

// The bytes of a file that a reader walks by offset: its structure is read a
// few bytes at a time and its packed items one by one, so that a large
// package is never held whole. The readers of the console's formats take
// this, so the same code reads a file on the card and (in the fuzz targets) a
// buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual qint64 size() const = 0;
  // Reads n bytes at offset; false when not all of them are there (or the
  // system fails to read them).
  virtual bool readAt(qint64 offset, void* dst, qint64 n) const = 0;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  qint64 size() const override { return qint64(size_); }
  bool readAt(qint64 offset, void* dst, qint64 n) const override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A regular file, read with pread through a small window that keeps the last
// 64 KiB read, since a structure walk reads many short fields close together.
// Not to be shared between threads.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  // Refuses anything but a regular file, as InputFile does (error names the
  // file and the reason).
  bool open(const QString& path, QString* error);
  qint64 size() const override { return size_; }
  bool readAt(qint64 offset, void* dst, qint64 n) const override;

 private:
  int fd_ = -1;
  qint64 size_ = 0;
  mutable QByteArray window_;
  mutable qint64 windowStart_ = -1;
};
