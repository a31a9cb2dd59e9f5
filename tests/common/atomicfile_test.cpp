// SPDX-License-Identifier: MIT
// The atomic output file: the final name shows either its old content or the
// whole new file, never a part of it; the temporary file is always a fresh
// entry of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "../support/filebytes.h"
#include "common/atomicfile.h"
#include "common/lewriter.h"
#include "common/pictures.h"

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

class AtomicFileTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.path() + u'/' + name; }
  QStringList entries() const {
    return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

TEST_F(AtomicFileTest, FinalNameKeepsTheOldFileUntilTheCommitReplacesIt) {
  const QString target = path("pack.dat");
  WriteFileBytes(target, "old");
  AtomicFile out(target);
  ASSERT_TRUE(out.open()) << out.error().toStdString();
  out.device().write("new header and ");
  EXPECT_EQ(ReadFileBytes(target), "old");
  // A header rewritten in place once its offsets are known.
  out.device().write("body");
  out.device().seek(0);
  out.device().write("NEW");

  // The temporary file sits beside the final name, is no picture, and is
  // not yet listed as one.
  const QString temporary = out.temporaryPath();
  EXPECT_EQ(QFileInfo(temporary).absolutePath(), QFileInfo(target).absolutePath());
  EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith("pack.dat."));
  EXPECT_TRUE(temporary.endsWith(".tmp"));
  EXPECT_EQ(entries().size(), 2);

  EXPECT_EQ(out.commit(), "");
  EXPECT_TRUE(out.committed());
  EXPECT_EQ(ReadFileBytes(target), "NEW header and body");
  EXPECT_EQ(entries(), QStringList{"pack.dat"});
}

TEST_F(AtomicFileTest, TemporaryNameIsNeverTakenForAPicture) {
  WriteFileBytes(path("a.jpg"), "");
  AtomicFile out(path("b.png"));
  ASSERT_TRUE(out.open());
  EXPECT_EQ(ListPictures(tmp.path() + u'/'), QStringList{"a.jpg"});
}

TEST_F(AtomicFileTest, DiscardOrDestructionWithoutCommitLeavesOnlyTheOldFile) {
  const QString target = path("out.ipk");
  WriteFileBytes(target, "old");
  {
    AtomicFile out(target);
    ASSERT_TRUE(out.open());
    out.device().write("half");
  }
  EXPECT_EQ(entries(), QStringList{"out.ipk"});
  AtomicFile out(target);
  ASSERT_TRUE(out.open());
  out.device().write("half");
  out.discard();
  EXPECT_EQ(entries(), QStringList{"out.ipk"});
  EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST_F(AtomicFileTest, TemporaryFileIsAFreshRegularFileOfItsOwn) {
  // Several at once never share a name, and none is a link to anything.
  std::vector<std::unique_ptr<AtomicFile>> files;
  QStringList names;
  for (int i = 0; i < 20; ++i) {
    files.push_back(std::make_unique<AtomicFile>(path("same.dat")));
    ASSERT_TRUE(files.back()->open());
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(files.back()->temporaryPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_size, 0);
    names << files.back()->temporaryPath();
  }
  names.removeDuplicates();
  EXPECT_EQ(names.size(), 20);
}

TEST_F(AtomicFileTest, ALinkUnderTheFinalNameIsReplacedNotFollowed) {
  const QString victim = path("victim.txt");
  WriteFileBytes(victim, "precious");
  ASSERT_TRUE(QFile::link(victim, path("bgpack.dat")));
  AtomicFile out(path("bgpack.dat"));
  ASSERT_TRUE(out.open());
  out.device().write("pack");
  EXPECT_EQ(out.commit(), "");
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_FALSE(QFileInfo(path("bgpack.dat")).isSymLink());
  EXPECT_EQ(ReadFileBytes(path("bgpack.dat")), "pack");
}

TEST_F(AtomicFileTest, FailuresGiveTheSystemsReasonAndLeaveNothing) {
  // No such folder: open() fails with the system's reason.
  AtomicFile missing(path("no/such/folder/out.dat"));
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.error(), QString::fromLocal8Bit(strerror(ENOENT)));
  EXPECT_EQ(missing.commit(), QString::fromLocal8Bit(strerror(ENOENT)));

  // A folder under the final name cannot be replaced by a file.
  ASSERT_TRUE(QDir(tmp.path()).mkdir("taken"));
  AtomicFile out(path("taken"));
  ASSERT_TRUE(out.open());
  out.device().write("data");
  EXPECT_EQ(out.commit(), QString::fromLocal8Bit(strerror(EISDIR)));
  EXPECT_FALSE(out.committed());
  EXPECT_EQ(entries(), QStringList{"taken"});
  EXPECT_TRUE(QFileInfo(path("taken")).isDir());
}

// The whole-file form: the parts in order under the final name, or the
// system's reason with the old entry left as it was.
TEST_F(AtomicFileTest, WriteFileAtomicallyWritesThePartsOrGivesTheReason) {
  const QString target = path("out.nds");
  WriteFileBytes(target, "old");
  EXPECT_EQ(WriteFileAtomically(target, {"start block, ", "", "image"}), "");
  EXPECT_EQ(ReadFileBytes(target), "start block, image");
  EXPECT_EQ(entries(), QStringList{"out.nds"});

  ASSERT_TRUE(QDir(tmp.path()).mkdir("taken"));
  EXPECT_EQ(WriteFileAtomically(path("taken"), {"data"}), QString::fromLocal8Bit(strerror(EISDIR)));
  EXPECT_EQ(WriteFileAtomically(path("no/such/out.nds"), {"data"}), QString::fromLocal8Bit(strerror(ENOENT)));
  EXPECT_EQ(entries(), (QStringList{"out.nds", "taken"}));
}

TEST_F(AtomicFileTest, ReadOnlyFolderIsReportedAtOpen) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  ASSERT_TRUE(QDir(tmp.path()).mkdir("locked"));
  ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0555), 0);
  AtomicFile out(path("locked/out.dat"));
  EXPECT_FALSE(out.open());
  EXPECT_EQ(out.error(), QString::fromLocal8Bit(strerror(EACCES)));
  ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
}

// How a disk answers once it is full: the system gives an error, or (as a
// driver may) a count of nothing.
struct FullDisk {
  const char* name;
  ssize_t answer;  // what a write returns once the room is used up
  int error;       // errno with it
  int reason;      // the error the file reports
};

class AtomicFileOnAFullDisk : public ::testing::TestWithParam<FullDisk> {
 protected:
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.path() + u'/' + name; }
  QStringList entries() const {
    return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  // A disk with room for capacity bytes: the write that crosses the mark is
  // taken in part, with no error, as the system does.
  AtomicFileCalls disk(qint64 capacity) {
    return {[this, capacity](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
              if (taken >= capacity) {
                errno = GetParam().error;
                return GetParam().answer;
              }
              const ssize_t wrote = ::pwrite(fd, data, std::min(size, size_t(capacity - taken)), offset);
              if (wrote > 0) taken += wrote;
              return wrote;
            },
            {},
            {}};
  }
  qint64 taken = 0;
};

TEST_P(AtomicFileOnAFullDisk, APartWrittenFileIsNeverCommitted) {
  const QString target = path("bgpack.dat");
  WriteFileBytes(target, "older pack");
  const QByteArray block(40000, 'b');  // larger than any buffer in between
  // Through the little-endian writer, as the packs are written.
  {
    AtomicFileCallsOverride full(disk(30000));
    AtomicFile out(target);
    ASSERT_TRUE(out.open());
    LEWriter writer(out.device());
    writer.writeU32(7);
    writer.write(block);
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(out.error(), Reason(GetParam().reason));
    // Later writes that fit (a header rewritten at the start) do not make
    // the file whole again.
    writer.seek(0);
    writer.writeU32(8);
    EXPECT_EQ(out.commit(), Reason(GetParam().reason));
  }
  EXPECT_EQ(ReadFileBytes(target), "older pack");
  EXPECT_EQ(entries(), QStringList{"bgpack.dat"});

  // And the whole-file form: full in the last part.
  taken = 0;
  AtomicFileCallsOverride full(disk(30000));
  EXPECT_EQ(WriteFileAtomically(target, {"start block", block}), Reason(GetParam().reason));
  EXPECT_EQ(ReadFileBytes(target), "older pack");
  EXPECT_EQ(entries(), QStringList{"bgpack.dat"});
}

INSTANTIATE_TEST_SUITE_P(Answers, AtomicFileOnAFullDisk,
                         ::testing::Values(FullDisk{"NoSpaceError", -1, ENOSPC, ENOSPC},
                                           FullDisk{"NothingTaken", 0, 0, ENOSPC},
                                           FullDisk{"InputOutputError", -1, EIO, EIO}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, WritesTakenInPiecesAreRepeatedUntilWhole) {
  AtomicFileCallsOverride narrow({[](int fd, const void* data, size_t size, off_t offset) {
                                    return ::pwrite(fd, data, std::min<size_t>(size, 3), offset);
                                  },
                                  {},
                                  {}});
  QByteArray bytes;
  for (int i = 0; i < 1000; ++i) bytes += char(i * 13);
  const QString target = path("out.nds");
  EXPECT_EQ(WriteFileAtomically(target, {"head", bytes}), "");
  EXPECT_EQ(ReadFileBytes(target), "head" + bytes);
  // A caller that writes to the device itself gets every byte in one call.
  AtomicFile out(path("out.ipk"));
  ASSERT_TRUE(out.open());
  EXPECT_EQ(out.device().write(bytes), bytes.size());
  EXPECT_EQ(out.commit(), "");
  EXPECT_EQ(ReadFileBytes(path("out.ipk")), bytes);
}

// The bytes reach the disk before the new file takes the final name: a sync
// happens while the final name still shows the older file, and a sync that
// fails keeps the older file and gives the system's reason.
TEST_F(AtomicFileTest, TheFileIsSyncedBeforeItsRenameAndAFailedSyncIsReported) {
  const QString target = path("tsthumb.dat");
  WriteFileBytes(target, "older");
  QList<QByteArray> finalNameAtSync;
  for (const int failure : {0, EIO, ENOSPC}) {
    SCOPED_TRACE(failure);
    finalNameAtSync.clear();
    AtomicFileCallsOverride calls({{},
                                   [&](int fd) {
                                     finalNameAtSync << ReadFileBytes(target);
                                     if (failure == 0) return ::fsync(fd);
                                     errno = failure;
                                     return -1;
                                   },
                                   {}});
    AtomicFile out(target);
    ASSERT_TRUE(out.open());
    out.device().write("newer");
    const QString reason = out.commit();
    EXPECT_EQ(finalNameAtSync, QList<QByteArray>{"older"});
    if (failure == 0) {
      EXPECT_EQ(reason, "");
      EXPECT_EQ(ReadFileBytes(target), "newer");
      WriteFileBytes(target, "older");
    } else {
      EXPECT_EQ(reason, Reason(failure));
      EXPECT_FALSE(out.committed());
      EXPECT_EQ(ReadFileBytes(target), "older");
    }
    EXPECT_EQ(entries(), QStringList{"tsthumb.dat"});
  }
}

// Whatever already sits at a temporary name, a file of its own or a link
// to another file, is never opened: the file is made under the next fresh
// name and the planted entry and what it points at stay as they were.
TEST_F(AtomicFileTest, AnEntryPlantedAtTheTemporaryNameIsNeitherWrittenNorRenamed) {
  const QString victim = path("victim.txt");
  const QString target = path("pack.dat");
  const QString planted = target + ".a.tmp";  // the name made from the number 10
  struct Plant {
    const char* what;
    std::function<bool()> make;
  };
  const std::vector<Plant> plants = {
      {"a file",
       [&] {
         WriteFileBytes(planted, "planted entry, longer than the new file");
         return true;
       }},
      {"a hard link",
       [&] { return ::link(QFile::encodeName(victim).constData(), QFile::encodeName(planted).constData()) == 0; }},
      {"a symbolic link", [&] { return QFile::link(victim, planted); }},
      {"a dangling symbolic link", [&] { return QFile::link(path("nowhere"), planted); }},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.what);
    WriteFileBytes(victim, "the user's own file");
    ASSERT_TRUE(plant.make());
    const QByteArray plantedBytes = ReadFileBytes(planted);
    quint32 next = 10;  // the planted name first, then fresh ones
    AtomicFileCallsOverride names({{}, {}, [&] { return next++; }});
    AtomicFile out(target);
    ASSERT_TRUE(out.open()) << out.error().toStdString();
    EXPECT_NE(out.temporaryPath(), planted);
    out.device().write("new");
    EXPECT_EQ(out.commit(), "");
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(ReadFileBytes(victim), "the user's own file");
    EXPECT_EQ(ReadFileBytes(planted), plantedBytes);
    EXPECT_TRUE(QFileInfo(planted).isSymLink() || QFileInfo(planted).exists());
    ASSERT_TRUE(QFile::remove(planted));
    ASSERT_TRUE(QFile::remove(target));
  }
}

// The little-endian writer on any device: pieces taken in part are
// repeated; a device that stops taking bytes marks the writer failed, and
// padding on it ends.
class NarrowDevice : public QIODevice {
 public:
  NarrowDevice(qint64 piece, qint64 capacity) : piece_(piece), capacity_(capacity) { open(QIODevice::WriteOnly); }
  QByteArray bytes;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    const qint64 taken = std::min({size, piece_, capacity_ - qint64(bytes.size())});
    bytes.append(data, taken);
    return taken;
  }

 private:
  qint64 piece_, capacity_;
};

TEST(LEWriterOnNarrowDevices, PiecesAreRepeatedAndAFullDeviceIsAFailure) {
  NarrowDevice narrow(2, 1 << 20);
  LEWriter out(narrow);
  out.writeU8(1);
  out.writeU32(0x05040302);
  out.write(QByteArray("abcdef"));
  out.padTo(4);
  EXPECT_FALSE(out.failed());
  EXPECT_EQ(narrow.bytes, QByteArray("\x01\x02\x03\x04\x05"
                                     "abcdef\0",
                                     12));

  NarrowDevice full(1000, 6);
  LEWriter cut(full);
  cut.write(QByteArray("abcde"));
  EXPECT_FALSE(cut.failed());
  cut.writeU16(0x0201);
  EXPECT_TRUE(cut.failed());
  cut.padTo(4);  // returns, though the position cannot move
  EXPECT_EQ(full.bytes, QByteArray("abcde\x01"));
}

}  // namespace
