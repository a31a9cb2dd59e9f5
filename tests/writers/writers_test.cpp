// SPDX-License-Identifier: MIT
// Every output of every tool on a disk that misbehaves as real ones do: one
// that takes each write only in part, and one that fills up (the write that
// crosses the mark is taken in part, every later one fails with ENOSPC). The
// output must then be whole, or refused with the system's reason while the
// older file under its name stays as it was and no temporary file is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

#include "support/filebytes.h"
#include "common/atomicfile.h"
#include "common/mltext.h"
#include "writerrows.h"

namespace {

const QByteArray kOlderFile = "the older file, which the user still has";

QString PathBehind(int fd) { return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)); }

// The disk under the temporary files of one output; every other file is
// written as usual. It takes at most piece bytes a write and capacity bytes
// in all.
class TestDisk {
 public:
  TestDisk(const QString& output, qint64 capacity, size_t piece)
      : prefix_(output + u'.'),
        capacity_(capacity),
        piece_(piece),
        override_(AtomicFileCalls{
            [this](int fd, const void* data, size_t size, off_t offset) { return write(fd, data, size, offset); },
            {},
            {}}) {}
  qint64 taken() const { return taken_; }

 private:
  ssize_t write(int fd, const void* data, size_t size, off_t offset) {
    if (!PathBehind(fd).startsWith(prefix_)) return ::pwrite(fd, data, size, offset);
    std::lock_guard lock(mutex_);
    if (taken_ >= capacity_) {
      errno = ENOSPC;
      return -1;
    }
    const size_t allowed = std::min({size, piece_, size_t(capacity_ - taken_)});
    const ssize_t wrote = ::pwrite(fd, data, allowed, offset);
    if (wrote > 0) taken_ += wrote;
    return wrote;
  }

  QString prefix_;
  qint64 capacity_;
  size_t piece_;
  std::mutex mutex_;
  qint64 taken_ = 0;
  AtomicFileCallsOverride override_;
};

constexpr qint64 kRoomy = std::numeric_limits<qint64>::max();
constexpr size_t kWhole = std::numeric_limits<size_t>::max();

QStringList TemporaryFilesIn(const QString& dir) {
  QStringList found;
  QDirIterator it(dir, {QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

std::vector<WriterRow> AllRows() {
  std::vector<WriterRow> rows;
  for (auto part : {WallforgeRows, ThumbsmithRows, PictpressRows, DriverstampRows, ClippressRows})
    for (WriterRow& row : part()) rows.push_back(std::move(row));
  return rows;
}

class Writers : public ::testing::TestWithParam<WriterRow> {
 protected:
  void SetUp() override {
    SetMLType(kMLEnglish);
    ASSERT_TRUE(dir.isValid());
    output = GetParam().prepare(dir.path());
    WriteFileBytes(output, kOlderFile);
    // The output on a sound disk, and the bytes its files take there.
    TestDisk disk(output, kRoomy, kWhole);
    RecordingMessenger messenger;
    ASSERT_TRUE(run(messenger)) << messenger.shown.join(u'\n').toStdString();
    whole = ReadFileBytes(output);
    taken = disk.taken();
    ASSERT_GT(taken, 0);
    WriteFileBytes(output, kOlderFile);
  }
  bool run(Messenger& messenger) { return GetParam().run(dir.path(), output, messenger); }

  QTemporaryDir dir;
  QString output;
  QByteArray whole;
  qint64 taken = 0;
};

TEST_P(Writers, ADiskThatTakesEveryWriteInPartsGetsTheWholeFile) {
  TestDisk disk(output, kRoomy, 61);
  RecordingMessenger messenger;
  EXPECT_TRUE(run(messenger)) << messenger.shown.join(u'\n').toStdString();
  EXPECT_EQ(ReadFileBytes(output), whole);
  EXPECT_EQ(disk.taken(), taken);
}

TEST_P(Writers, AFullDiskFailsWithTheSystemsReasonAndKeepsTheOlderFile) {
  const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
  // Full at the last byte (the last block, or the header rewritten last), in
  // the middle, and from the start.
  for (const qint64 capacity : {taken - 1, taken / 2, qint64(0)}) {
    SCOPED_TRACE(capacity);
    TestDisk disk(output, capacity, kWhole);
    RecordingMessenger messenger;
    EXPECT_FALSE(run(messenger));
    const QString shown = messenger.shown.join(u'\n');
    EXPECT_TRUE(shown.contains(reason)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Unknown error"))) << shown.toStdString();
    EXPECT_EQ(ReadFileBytes(output), kOlderFile);
    EXPECT_EQ(TemporaryFilesIn(dir.path()), QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTool, Writers, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<WriterRow>& info) { return info.param.name; });

}  // namespace
