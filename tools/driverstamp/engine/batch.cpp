// SPDX-License-Identifier: MIT
#include "batch.h"

#include <QFileInfo>
#include <cstdio>

#include "commands.h"
#include "common/apppaths.h"

// Checks the command line, then runs one of two jobs: a single patch when that option is given,
// else the create batch in the app folder. Wrong usage is reported and ends the run before either
// job starts.
QString AppDirArgument(const CommandLine& cl) { return cl.value(QStringLiteral("app-dir"), WorkDir()); }

bool UsageIsValid(const CommandLine& cl) {
  QString error;
  if (!cl.positional.isEmpty()) {
    error = QStringLiteral("unexpected argument ") + cl.positional.first();
  } else if (!QFileInfo(AppDirArgument(cl)).isDir()) {
    error = QStringLiteral("--app-dir ") + AppDirArgument(cl) + QStringLiteral(" is not a folder");
  }
  if (error.isEmpty()) return true;
  UsageError(QStringLiteral("driverstamp"), error);
  return false;
}

int DriverstampBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (!UsageIsValid(cl)) return kExitUsage;
  if (cl.has(QStringLiteral("patch"))) {
    const QStringList files = cl.values(QStringLiteral("patch"));
    return RunPatchCommand(files[0], files[1], files[2], messenger, stdout);
  }
  // The flag is held by reference and read anew at each call, so an interrupt during the batch is
  // noticed.
  return RunCreateCommand(AppDirArgument(cl), messenger, [&interrupted] { return interrupted.load(); });
}
