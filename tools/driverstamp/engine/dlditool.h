// SPDX-License-Identifier: MIT
#pragma once
// The Create batch of driverstamp: for every valid driver in the DLDI folder
// next to the program, a patched copy of each of the shell's two program
// files, named after the driver, plus a log of what was done. The window and
// the command line share it; messages go through a Messenger.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "common/runhooks.h"
#include "dldi.h"

class Messenger;

// The folders of one run. The program's folder (AppDir) holds the outputs
// and the log; its DLDI folder the drivers and the start blocks; the shell's
// program files lie two folder levels above it.
struct DriverStampPaths {
  QString AppDir;     // ends in "/"
  QString DriverDir;  // AppDir + "DLDI/"
  QString LogPath;    // AppDir + "driverstamp.log"
};
DriverStampPaths MakeDriverStampPaths(const QString& appDir);

// The shell files patched for every driver, in this order.
const QStringList& ShellFiles();

// A driver found valid at start-up. name is the file's base name in upper
// case: the name every later file access and output name uses.
struct TDriverEntry {
  QString name;
  QString deviceName;
};
// The line the window lists: the name, a space, the device name.
QString DriverListLine(const TDriverEntry& driver);

struct DriverList {
  QList<TDriverEntry> drivers;
  int refused = 0;  // drivers whose reading failed (each reported)
};
// Every *.dldi file of the folder, by name, that ReadDLDIInfo accepts. A
// missing folder gives an empty list and no message.
DriverList ListDrivers(const QString& driverDir, Messenger& messenger);

// The output file name of one pair: shell file, "_", driver name, "_", the
// device part (FixDeviceName when given, else DeviceName), FileExt. Made safe
// to be one file name in the program's folder: see SafeFileName.
QString OutputName(const QString& shellFile, const QString& driverName, const TDLDIInfo& info);

// Replaces every character that could make a name reach outside its folder
// or that no file name may hold ("/", "\", NUL and other control characters)
// by "_". The result is a single path component (never "", "." or "..").
QString SafeFileName(const QString& name);

// Empties the log: every run's log describes that run only.
void ClearLog(const DriverStampPaths& paths);

// One Create run: both shell files for every driver.
struct CreateJob {
  DriverStampPaths paths;
  QList<TDriverEntry> drivers;
};

// progress: each log line as it is written (the window shows it as its
// caption). cancelRequested: checked before every pair (Ctrl-C in batch
// mode); true ends the batch as a file error would.
struct CreateHooks : RunHooks<QString> {
  // Sees each log line that reports a problem. Optional.
  std::function<void(const QString&)> problemLine;
};

enum class CreateOutcome {
  Finished,  // every pair was tried (failures counts the reported problems)
  Stopped,   // a file could not be read or written, or a cancel came: the batch ended early
};

struct CreateResult {
  CreateOutcome outcome = CreateOutcome::Finished;
  QString folder;        // where the patched files went (the job's AppDir)
  QStringList log;       // the log lines, as the log file holds them
  int failures = 0;      // every reported problem
  int written = 0;       // patched files written
  int drivers = 0;       // the drivers the run was given
  QStringList problems;  // the text of each reported problem, in order
};

// The completion line of the log and of the completion message.
inline const QString kCreateDone = QStringLiteral("DLDI path complited.|DLDIパッチが完了しました。");

// Both shell files for every driver, then the completion line in the log.
// The log file is written when the batch ends, however it ends, replacing
// the one before (an entry of its name, a link included, is never written
// through). The completion message is the caller's (CreateCompletionText).
CreateResult RunCreateBatch(const CreateJob& job, const CreateHooks& hooks, Messenger& messenger);

// A finished batch's report: the completion line, the patched files written,
// their folder, where drivers are looked for when there were none, and the
// count of problems with the first of them when there were any.
QString CreateCompletionText(const CreateResult& result);
// Whether the report names problems (or the absence of drivers): the window
// shows it with the warning icon.
bool HasProblems(const CreateResult& result);
// Where drivers are looked for, for a run or a window that has none.
QString NoDriversText(const QString& driverDir);
