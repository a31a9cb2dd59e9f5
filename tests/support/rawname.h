// SPDX-License-Identifier: MIT
#pragma once
// A file whose name is raw bytes that need not be valid UTF-8: Qt cannot make
// (QFile::encodeName is lossy) or remove such a file, so it is created with
// open() and removed by the destructor.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

class RawNamedFile {
 public:
  RawNamedFile(const QString& folder, const QByteArray& rawName, const QByteArray& bytes)
      : path_(QFile::encodeName(folder) + '/' + rawName) {
    const int fd = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ok_ = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0) ::close(fd);
  }
  ~RawNamedFile() { ::unlink(path_.constData()); }
  RawNamedFile(const RawNamedFile&) = delete;
  RawNamedFile& operator=(const RawNamedFile&) = delete;

  bool ok() const { return ok_; }

 private:
  QByteArray path_;
  bool ok_ = false;
};
