// SPDX-License-Identifier: MIT
#pragma once
// An output file that is never seen half-written. The bytes go to a new
// temporary file in the same folder, created exclusively under a fresh name
// (an entry already there, a planted symbolic link or hard link included, is
// never opened or reused); every write is taken whole or the file is marked
// failed; commit() syncs it to the disk and renames it over the final name in
// one step. Until then the final name keeps whatever it had, and a file that
// failed, is discarded, or is destroyed without a commit is removed; so is one
// whose program a signal ends (see tempfiles.h).
//
//   AtomicFile out(path);
//   if (!out.open()) return Report(out.error());
//   WriteEverything(out.device());
//   if (const QString reason = out.commit(); !reason.isEmpty()) return Report(reason);
#include <sys/types.h>

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class AtomicFileDevice;

class AtomicFile {
 public:
  explicit AtomicFile(const QString& finalPath);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for reading and writing (so headers can be
  // rewritten and read back). False with error() set when it cannot be made.
  bool open();
  // Writes either take every byte or fail (-1); after a failed write the
  // file is marked failed and can no longer be committed.
  QIODevice& device();
  // The system's reason why the file went wrong, or empty while it is sound.
  QString error() const;

  // Syncs the bytes to the disk, closes the file and gives it its final
  // name, replacing an older file of that name. On failure (an earlier
  // failed write included) returns the system's reason and removes the
  // temporary file; on success returns empty.
  QString commit();
  // Removes the temporary file; the final name is left as it was.
  void discard();

  const QString& finalPath() const { return finalPath_; }
  // Empty before open() and after the file is gone.
  const QString& temporaryPath() const { return temporaryPath_; }
  bool committed() const { return committed_; }

 private:
  QString finalPath_;
  QString temporaryPath_;
  std::unique_ptr<AtomicFileDevice> file_;
  QString error_;
  int cleanupSlot_ = -1;  // the temporary name's entry for the signal handlers
  bool committed_ = false;
};

// Writes the parts, one after another, as the whole new content of path
// through an AtomicFile. Empty on success, else the system's reason; the
// final name then keeps whatever it had.
QString WriteFileAtomically(const QString& path, const QList<QByteArray>& parts);

// The system calls through which every AtomicFile writes, syncs and names its
// temporary file, with the system's semantics (-1 and errno on failure; a
// write may take fewer bytes than asked). Tests put in their own for as long
// as an AtomicFileCallsOverride lives, to play a disk that fills, a sync that
// fails or a temporary name that is already taken; a call left empty is the
// system's own.
struct AtomicFileCalls {
  std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> write;
  std::function<int(int fd)> sync;
  std::function<quint32()> nameNumber;  // the random part of a temporary name
};

class AtomicFileCallsOverride {
 public:
  explicit AtomicFileCallsOverride(AtomicFileCalls calls);
  ~AtomicFileCallsOverride();
  AtomicFileCallsOverride(const AtomicFileCallsOverride&) = delete;
  AtomicFileCallsOverride& operator=(const AtomicFileCallsOverride&) = delete;

 private:
  AtomicFileCalls previous_;
};
