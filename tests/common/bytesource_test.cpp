// SPDX-License-Identifier: MIT
// The readers' byte sources and the exact inflate: a file read by offset
// gives the same bytes as the file, across its read window and at its end,
// and refuses anything past the end; only regular files are opened; a zlib
// stream is taken only when it fills exactly the stated length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "common/compress.h"
#include "common/inflate.h"
#include "common/inputfile.h"

namespace {

QByteArray Pattern(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 977) & 0xFF);
  return bytes;
}

TEST(FileSource, ReadsTheFilesBytesAtAnyOffsetAndNothingPastTheEnd) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("package.ipk"));
  const QByteArray bytes = Pattern(200 * 1024 + 13);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  FileSource source;
  ASSERT_TRUE(source.open(path, nullptr));
  const MemorySource memory(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  ASSERT_EQ(source.size(), bytes.size());
  std::mt19937 random(7);
  // Short reads that move about (served from the window, or refilling it),
  // reads across a window's end, large reads that bypass it.
  for (int i = 0; i < 2000; ++i) {
    const qint64 n = i % 50 == 0 ? qint64(random() % 100000) : qint64(random() % 40);
    const qint64 at = qint64(random() % uint32_t(bytes.size() - n + 1));
    QByteArray got(n, '\0'), expected(n, '\0');
    ASSERT_TRUE(source.readAt(at, got.data(), n)) << at << " " << n;
    ASSERT_TRUE(memory.readAt(at, expected.data(), n));
    ASSERT_EQ(got, bytes.mid(at, n)) << at << " " << n;
    ASSERT_EQ(expected, got);
  }
  char byte;
  for (const ByteSource* s : {static_cast<const ByteSource*>(&source), static_cast<const ByteSource*>(&memory)}) {
    EXPECT_TRUE(s->readAt(bytes.size() - 1, &byte, 1));
    EXPECT_FALSE(s->readAt(bytes.size(), &byte, 1));
    EXPECT_FALSE(s->readAt(bytes.size() - 1, &byte, 2));
    EXPECT_FALSE(s->readAt(-1, &byte, 1));
    EXPECT_TRUE(s->readAt(bytes.size(), &byte, 0));
  }
}

TEST(FileSource, OpensOnlyRegularFiles) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe.ipk"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& path : {fifo, dir.path(), dir.filePath(QStringLiteral("missing.ipk"))}) {
    FileSource source;
    QString error;
    EXPECT_FALSE(source.open(path, &error)) << path.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
  }
}

TEST(InflateExactly, TakesAStreamOnlyWhenItFillsTheStatedLength) {
  const QByteArray raw = Pattern(5000);
  std::vector<uint8_t> packed = CompressBlock(reinterpret_cast<const uint8_t*>(raw.constData()), size_t(raw.size()));
  QString error;
  const auto whole = InflateExactly(packed.data(), packed.size(), 5000, &error);
  ASSERT_TRUE(whole) << error.toStdString();
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(whole->data()), 5000), raw);
  packed.insert(packed.end(), {0, 0, 0});  // the padding of a padded block is allowed
  EXPECT_TRUE(InflateExactly(packed.data(), packed.size(), 5000, nullptr));
  EXPECT_FALSE(InflateExactly(packed.data(), packed.size(), 4999, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(InflateExactly(packed.data(), packed.size(), 5001, nullptr));
  EXPECT_FALSE(InflateExactly(packed.data(), packed.size() / 2, 5000, nullptr));
  packed[packed.size() - 5] ^= 0x01;  // the Adler-32 no longer fits
  EXPECT_FALSE(InflateExactly(packed.data(), packed.size(), 5000, nullptr));
}

}  // namespace
