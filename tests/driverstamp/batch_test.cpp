// SPDX-License-Identifier: MIT
// driverstamp run as a script runs it: the command line's contract.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../support/headlessrun.h"

namespace {
HeadlessRun RunDriverstamp(const QStringList& args) {
  return RunHeadless(QStringLiteral(DRIVERSTAMP_BIN), args, 30000);
}

// driverstamp keeps no settings of its own: every --set names a key it does
// not know, which is a usage error naming the key, before anything is done.
TEST(DriverstampCommandLine, SetIsAUsageErrorNamingTheKey) {
  QTemporaryDir appDir;
  for (const char* set : {"Bogus.Key=1", "system.isJP=1"}) {
    const HeadlessRun r = RunDriverstamp({"--batch", "--app-dir", appDir.path(), "--set", set});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--set: unknown setting " + QByteArray(set).left(QByteArray(set).indexOf('='))))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(appDir.filePath("driverstamp.log"))) << "nothing was run";
  }
}
}  // namespace
