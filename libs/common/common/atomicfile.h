#pragma once
// An output file that is never seen half-written. The bytes go to a new
// temporary file in the same folder, created exclusively under a fresh name
// (an entry already there, a planted symbolic link included, is never opened
// or reused); commit() flushes it to the disk and renames it over the final
// name in one step. Until then the final name keeps whatever it had, and a
// file that is discarded, or destroyed without a commit, is removed; so is
// one whose program a signal ends (see tempfiles.h).
//
//   AtomicFile out(path);
//   if (!out.open()) return Report(out.error());
//   WriteEverything(out.device());
//   if (const QString reason = out.commit(); !reason.isEmpty()) return Report(reason);
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

class AtomicFile {
 public:
  explicit AtomicFile(const QString& finalPath);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for reading and writing (so headers can be
  // rewritten and read back). False with error() set when it cannot be made.
  bool open();
  QIODevice& device() { return file_; }
  // The system's reason why the file went wrong, or empty while it is sound.
  QString error() const { return error_.isEmpty() && file_.error() != QFileDevice::NoError ? file_.errorString() : error_; }

  // Flushes the bytes to the disk, closes the file and gives it its final
  // name, replacing an older file of that name. On failure returns the
  // system's reason and removes the temporary file; on success returns empty.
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
  QFile file_;
  QString error_;
  int cleanupSlot_ = -1;  // the temporary name's entry for the signal handlers
  bool committed_ = false;
};

// Writes the parts, one after another, as the whole new content of path
// through an AtomicFile. Empty on success, else the system's reason; the
// final name then keeps whatever it had.
QString WriteFileAtomically(const QString& path, const QList<QByteArray>& parts);
