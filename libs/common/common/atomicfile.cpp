#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/tempfiles.h"

namespace {
// The temporary name: the final name, a random part and ".tmp", so that it
// is never taken for a picture or for the output itself by a later run.
constexpr char kTemporarySuffix[] = ".tmp";
// Fresh names tried before giving up when every one is taken.
constexpr int kNameAttempts = 100;
// Permissions of a new file before the process's umask, as for any file the
// user creates.
constexpr mode_t kNewFileMode = 0666;

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString CandidateName(const QString& finalPath) {
  const quint32 random = QRandomGenerator::global()->generate();
  return finalPath + u'.' + QString::number(random, 36) + QLatin1String(kTemporarySuffix);
}
}  // namespace

AtomicFile::AtomicFile(const QString& finalPath) : finalPath_(finalPath) {}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open() {
  error_.clear();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const QString name = CandidateName(finalPath_);
    // Registered before it is created, so that a signal arriving just after
    // the file appears still removes it. Only a signal in the instant between
    // a creation refused because the random name is taken and the line that
    // forgets it could remove that other entry.
    cleanupSlot_ = RegisterTemporaryFile(name);
    // O_EXCL with O_CREAT fails on any existing entry and never follows a
    // symbolic link, even a dangling one.
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          kNewFileMode);
    if (fd < 0) {
      const int reason = errno;
      UnregisterTemporaryFile(cleanupSlot_);
      cleanupSlot_ = -1;
      if (reason == EEXIST) continue;
      error_ = SystemReason(reason);
      return false;
    }
    temporaryPath_ = name;
    if (!file_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
      error_ = file_.errorString();
      ::close(fd);
      discard();
      return false;
    }
    return true;
  }
  error_ = SystemReason(EEXIST);
  return false;
}

QString AtomicFile::commit() {
  if (!file_.isOpen()) return error_.isEmpty() ? SystemReason(EBADF) : error_;
  QString reason = error();
  if (reason.isEmpty() && !file_.flush()) reason = file_.errorString();
  if (reason.isEmpty() && ::fsync(file_.handle()) != 0) reason = SystemReason(errno);
  file_.close();
  if (reason.isEmpty() && std::rename(QFile::encodeName(temporaryPath_).constData(),
                                      QFile::encodeName(finalPath_).constData()) != 0)
    reason = SystemReason(errno);
  if (!reason.isEmpty()) {
    error_ = reason;
    discard();
    return reason;
  }
  committed_ = true;
  UnregisterTemporaryFile(cleanupSlot_);
  cleanupSlot_ = -1;
  return {};
}

void AtomicFile::discard() {
  if (committed_ || temporaryPath_.isEmpty()) return;
  file_.close();
  ::unlink(QFile::encodeName(temporaryPath_).constData());
  UnregisterTemporaryFile(cleanupSlot_);
  cleanupSlot_ = -1;
  temporaryPath_.clear();
}

QString WriteFileAtomically(const QString& path, const QList<QByteArray>& parts) {
  AtomicFile file(path);
  if (!file.open()) return file.error();
  for (const QByteArray& part : parts)
    if (file.device().write(part) != part.size()) break;
  // A failed write has set the file's error, which commit() returns.
  return file.commit();
}
