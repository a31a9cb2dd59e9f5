// SPDX-License-Identifier: MIT
#include "common/inputfile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// What the entry is, for the message that refuses it; empty for a regular file.
QString KindOfNonRegular(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  return QStringLiteral("not a regular file");
}

QString NotRegular(const QString& path, mode_t mode) {
  return QStringLiteral("Cannot read %1: it is %2, not a regular file.").arg(path, KindOfNonRegular(mode));
}

// Reads up to size bytes from fd into buffer; false on a read error.
bool ReadUpTo(int fd, QByteArray& buffer, qint64 size) {
  buffer.resize(size);
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer.data() + done, size_t(size - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += got;
  }
  buffer.resize(done);
  return true;
}

// Opens a regular file for reading without blocking (a FIFO or a device
// swapped in after the check must not hang the open) and returns its
// descriptor and status, or -1 with error set.
int OpenRegular(const QString& path, struct stat& status, QString& error) {
  const QByteArray name = QFile::encodeName(path);
  // Checked before opening, so that opening has no effect on a device.
  if (::stat(name.constData(), &status) != 0) {
    error = QStringLiteral("Cannot open %1: %2").arg(path, SystemReason(errno));
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    error = NotRegular(path, status.st_mode);
    return -1;
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = QStringLiteral("Cannot open %1: %2").arg(path, SystemReason(errno));
    return -1;
  }
  // And again on what was opened, in case the entry changed in between.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = NotRegular(path, status.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

QString TooLarge(const QString& path, qint64 size, qint64 maxBytes) {
  return QStringLiteral("Cannot read %1: the file is too large (%2 bytes; at most %3 bytes can be used).")
      .arg(path)
      .arg(size)
      .arg(maxBytes);
}

std::optional<QByteArray> ReadFrom(const QString& path, qint64 maxBytes, bool refuseLarger, QString& error) {
  struct stat status {};
  const int fd = OpenRegular(path, status, error);
  if (fd < 0) return std::nullopt;
  if (refuseLarger && status.st_size > maxBytes) {
    ::close(fd);
    error = TooLarge(path, status.st_size, maxBytes);
    return std::nullopt;
  }
  // What the file holds, up to the bound; one byte more tells a file that
  // grew after the check.
  QByteArray bytes;
  const bool ok = ReadUpTo(fd, bytes, std::min<qint64>(status.st_size, maxBytes) + (refuseLarger ? 1 : 0));
  const int readError = errno;
  ::close(fd);
  if (!ok) {
    error = QStringLiteral("Cannot read %1: %2").arg(path, SystemReason(readError));
    return std::nullopt;
  }
  if (refuseLarger && bytes.size() > maxBytes) {
    error = TooLarge(path, bytes.size(), maxBytes);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

bool InputFile::open(const QString& path, qint64 maxBytes, QString& error) {
  std::optional<QByteArray> bytes = ReadRegularFile(path, maxBytes, error);
  bytes_ = bytes ? std::move(*bytes) : QByteArray();
  return bytes.has_value();
}

InputStream::~InputStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool InputStream::open(const QString& path, qint64 maxBytes, QString& error) {
  struct stat status {};
  const int fd = OpenRegular(path, status, error);
  if (fd < 0) return false;
  if (status.st_size > maxBytes) {
    ::close(fd);
    error = TooLarge(path, status.st_size, maxBytes);
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  size_ = status.st_size;
  return true;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString& error) {
  return ReadFrom(path, maxBytes, true, error);
}

std::optional<QByteArray> ReadRegularFilePrefix(const QString& path, qint64 maxBytes, QString& error) {
  return ReadFrom(path, maxBytes, false, error);
}

bool MemorySource::readAt(qint64 offset, void* dst, qint64 n) const {
  if (offset < 0 || n < 0 || offset > qint64(size_) || n > qint64(size_) - offset) return false;
  if (n > 0) std::memcpy(dst, data_ + offset, size_t(n));
  return true;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::open(const QString& path, QString* error) {
  struct stat status {};
  QString reason;
  fd_ = OpenRegular(path, status, reason);
  if (fd_ < 0) {
    if (error) *error = reason;
    return false;
  }
  size_ = status.st_size;
  return true;
}

namespace {
constexpr qint64 kSourceWindowBytes = 64 * 1024;

// Reads exactly n bytes at offset; false when the file ends first or fails.
bool PreadWhole(int fd, qint64 offset, char* dst, qint64 n) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, dst, size_t(n), off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    dst += got;
    offset += got;
    n -= got;
  }
  return true;
}
}  // namespace

bool FileSource::readAt(qint64 offset, void* dst, qint64 n) const {
  if (fd_ < 0 || offset < 0 || n < 0 || offset > size_ || n > size_ - offset) return false;
  if (n > kSourceWindowBytes / 2) return PreadWhole(fd_, offset, static_cast<char*>(dst), n);
  if (windowStart_ < 0 || offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
    const qint64 length = std::min(kSourceWindowBytes, size_ - offset);
    window_.resize(length);
    windowStart_ = -1;
    if (!PreadWhole(fd_, offset, window_.data(), length)) return false;
    windowStart_ = offset;
  }
  std::memcpy(dst, window_.constData() + (offset - windowStart_), size_t(n));
  return true;
}
