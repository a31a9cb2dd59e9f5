// SPDX-License-Identifier: MIT
#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/lewriter.h"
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

// Process-wide, as the system calls they stand for; replaced only by tests.
AtomicFileCalls g_calls;

ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return g_calls.write ? g_calls.write(fd, data, size, offset) : ::pwrite(fd, data, size, offset);
}

int Sync(int fd) { return g_calls.sync ? g_calls.sync(fd) : ::fsync(fd); }

quint32 NameNumber() { return g_calls.nameNumber ? g_calls.nameNumber() : QRandomGenerator::global()->generate(); }

QString CandidateName(const QString& finalPath) {
  return finalPath + u'.' + QString::number(NameNumber(), 36) + QLatin1String(kTemporarySuffix);
}
}  // namespace

// The temporary file as a device. Small writes that follow one another are
// gathered into one system call (the packages are written field by field, a
// picture's tiles as thousands of small blocks); a seek elsewhere, a read, a
// large block and the commit write them out first. A write is repeated for
// what the system did not take (a block over the free space is taken in part,
// without an error); a write that takes nothing or fails marks the file
// failed with the system's reason, and it stays failed: later writes are
// refused and the commit gives that reason.
class AtomicFileDevice : public QIODevice {
 public:
  explicit AtomicFileDevice(int fd) : fd_(fd) {
    if (fd_ >= 0) QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
  }
  ~AtomicFileDevice() override { closeDescriptor(); }

  bool isSequential() const override { return false; }
  qint64 size() const override {
    struct stat status {};
    const qint64 written = fd_ >= 0 && ::fstat(fd_, &status) == 0 ? qint64(status.st_size) : 0;
    return std::max(written, qint64(pendingAt_) + qint64(pending_.size()));
  }
  int descriptor() const { return fd_; }
  const QString& failure() const { return failure_; }
  // The first failure is the file's reason, also as the device's error
  // string for callers that hold only the QIODevice.
  void fail(int error) {
    if (!failure_.isEmpty()) return;
    failure_ = SystemReason(error);
    setErrorString(failure_);
  }
  // Writes the gathered bytes; false (the file failed) when they were not
  // all taken.
  bool writePending() {
    const bool whole = pending_.empty() || writeAll(pending_.data(), qint64(pending_.size()), pendingAt_);
    pending_.clear();
    return whole;
  }
  // Forgets the gathered bytes of a file that is being thrown away.
  void dropPending() { pending_.clear(); }
  // Closes the descriptor once, after the gathered bytes; a failed close
  // (some file systems report a failed write only there) marks the file
  // failed.
  void closeDescriptor() {
    if (fd_ < 0) return;
    writePending();
    QIODevice::close();
    if (::close(fd_) != 0 && errno != EINTR) fail(errno);
    fd_ = -1;
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    if (!writePending()) return -1;
    for (;;) {
      const ssize_t got = ::pread(fd_, data, size_t(maxSize), off_t(pos()));
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      fail(errno);
      return -1;
    }
  }
  qint64 writeData(const char* data, qint64 size) override {
    if (!failure_.isEmpty()) return -1;
    const off_t at = off_t(pos());
    if (!pending_.empty() && at != pendingAt_ + off_t(pending_.size()) && !writePending()) return -1;
    if (size >= kGatherBytes) return writePending() && writeAll(data, size, at) ? size : -1;
    if (pending_.empty()) pendingAt_ = at;
    pending_.insert(pending_.end(), data, data + size);
    if (qint64(pending_.size()) >= kGatherBytes && !writePending()) return -1;
    return size;
  }

 private:
  // Writes gathered up to this size go out as one; a larger block goes out
  // by itself, so its failure is known when it is written.
  static constexpr qint64 kGatherBytes = 16 * 1024;

  bool writeAll(const char* data, qint64 size, off_t at) {
    qint64 done = 0;
    while (done < size) {
      const ssize_t wrote = WriteAt(fd_, data + done, size_t(size - done), at + off_t(done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        // Nothing taken and no error given: the disk has no room left.
        fail(wrote < 0 ? errno : ENOSPC);
        return false;
      }
      done += wrote;
    }
    return true;
  }

  int fd_;
  QString failure_;
  std::vector<char> pending_;
  off_t pendingAt_ = 0;
};

AtomicFile::AtomicFile(const QString& finalPath) : finalPath_(finalPath) {}

AtomicFile::~AtomicFile() { discard(); }

QIODevice& AtomicFile::device() {
  // Before open() (or after a failed one) a closed device refuses every write.
  if (!file_) file_ = std::make_unique<AtomicFileDevice>(-1);
  return *file_;
}

QString AtomicFile::error() const {
  if (!error_.isEmpty() || !file_) return error_;
  return file_->failure();
}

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
    const int fd =
        ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNewFileMode);
    if (fd < 0) {
      const int reason = errno;
      UnregisterTemporaryFile(cleanupSlot_);
      cleanupSlot_ = -1;
      if (reason == EEXIST) continue;
      error_ = SystemReason(reason);
      return false;
    }
    temporaryPath_ = name;
    file_ = std::make_unique<AtomicFileDevice>(fd);
    return true;
  }
  error_ = SystemReason(EEXIST);
  return false;
}

QString AtomicFile::commit() {
  if (!file_ || file_->descriptor() < 0) return error_.isEmpty() ? SystemReason(EBADF) : error_;
  file_->writePending();
  // Synced before the rename: after a power cut the final name must show the
  // old file or the whole new one, never a renamed file whose bytes were lost.
  if (error().isEmpty() && Sync(file_->descriptor()) != 0) file_->fail(errno);
  file_->closeDescriptor();
  QString reason = error();
  if (reason.isEmpty() &&
      std::rename(QFile::encodeName(temporaryPath_).constData(), QFile::encodeName(finalPath_).constData()) != 0)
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
  if (file_) {
    file_->dropPending();
    file_->closeDescriptor();
  }
  ::unlink(QFile::encodeName(temporaryPath_).constData());
  UnregisterTemporaryFile(cleanupSlot_);
  cleanupSlot_ = -1;
  temporaryPath_.clear();
}

QString WriteFileAtomically(const QString& path, const QList<QByteArray>& parts) {
  AtomicFile file(path);
  if (!file.open()) return file.error();
  for (const QByteArray& part : parts)
    if (!WriteWhole(file.device(), part)) break;
  // A failed write has marked the file failed, which commit() returns.
  return file.commit();
}

AtomicFileCallsOverride::AtomicFileCallsOverride(AtomicFileCalls calls) : previous_(std::move(g_calls)) {
  g_calls = std::move(calls);
}

AtomicFileCallsOverride::~AtomicFileCallsOverride() { g_calls = std::move(previous_); }
