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

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString& error) {
  return ReadFrom(path, maxBytes, true, error);
}

std::optional<QByteArray> ReadRegularFilePrefix(const QString& path, qint64 maxBytes, QString& error) {
  return ReadFrom(path, maxBytes, false, error);
}
