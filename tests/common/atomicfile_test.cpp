// The atomic output file: the final name shows either its old content or the
// whole new file, never a part of it; the temporary file is always a fresh
// entry of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/atomicfile.h"
#include "common/pictures.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class AtomicFileTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QString path(const QString& name) const { return tmp.path() + u'/' + name; }
  QStringList entries() const { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }
};

TEST_F(AtomicFileTest, FinalNameKeepsTheOldFileUntilTheCommitReplacesIt) {
  const QString target = path("pack.dat");
  Write(target, "old");
  AtomicFile out(target);
  ASSERT_TRUE(out.open()) << out.error().toStdString();
  out.device().write("new header and ");
  EXPECT_EQ(Read(target), "old");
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
  EXPECT_EQ(Read(target), "NEW header and body");
  EXPECT_EQ(entries(), QStringList{"pack.dat"});
}

TEST_F(AtomicFileTest, TemporaryNameIsNeverTakenForAPicture) {
  Write(path("a.jpg"), "");
  AtomicFile out(path("b.png"));
  ASSERT_TRUE(out.open());
  EXPECT_EQ(ListPictures(tmp.path() + u'/'), QStringList{"a.jpg"});
}

TEST_F(AtomicFileTest, DiscardOrDestructionWithoutCommitLeavesOnlyTheOldFile) {
  const QString target = path("out.ipk");
  Write(target, "old");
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
  EXPECT_EQ(Read(target), "old");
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
  Write(victim, "precious");
  ASSERT_TRUE(QFile::link(victim, path("bgpack.dat")));
  AtomicFile out(path("bgpack.dat"));
  ASSERT_TRUE(out.open());
  out.device().write("pack");
  EXPECT_EQ(out.commit(), "");
  EXPECT_EQ(Read(victim), "precious");
  EXPECT_FALSE(QFileInfo(path("bgpack.dat")).isSymLink());
  EXPECT_EQ(Read(path("bgpack.dat")), "pack");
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
  Write(target, "old");
  EXPECT_EQ(WriteFileAtomically(target, {"start block, ", "", "image"}), "");
  EXPECT_EQ(Read(target), "start block, image");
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

}  // namespace
