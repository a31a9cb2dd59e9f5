// SPDX-License-Identifier: MIT
// Input files are read, never mapped: a picture that another program
// shortens while a tool reads it must not end the tool (a mapped file ends the
// process with SIGBUS at the first byte past its new end).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/inputfile.h"

namespace {

TEST(InputFileDeathTest, BytesStayReadableWhenTheFileIsShortenedAfterOpening) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("picture.jpg"));
  QByteArray bytes(256 * 1024, '\0');
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  // In a child process, so that a fault fails this test instead of ending
  // the whole run.
  EXPECT_EXIT(
      {
        InputFile file;
        QString error;
        if (!file.open(path, 1 << 20, error)) _exit(2);
        if (::truncate(QFile::encodeName(path).constData(), 0) != 0) _exit(3);
        const QByteArray seen(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
        _exit(seen == bytes ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
