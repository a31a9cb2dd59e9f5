// SPDX-License-Identifier: MIT
#pragma once
// cardsetup without a window:
//   cardsetup --batch --target DIR [--app-dir DIR] [--manifest FILE]
//             [--lang en|ja] [--option Name=0|1]... [--no-space-check]
//   cardsetup --write-manifest APPDIR
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdio>
#include <optional>

#include "common/cli.h"
#include "common/messages.h"
#include "install.h"
#include "package.h"
#include "selection.h"

// The folder holding the boot files and the package: --app-dir, else the
// work folder; ends in "/".
QString AppDirArgument(const CommandLine& cl);

// Arguments the tool does not take, an --app-dir that is not a folder, and
// options that belong to the other mode are usage errors (for the window
// too): reported, and false.
bool UsageIsValid(const CommandLine& cl);

// The checksum list of --manifest, else the built-in one; nullopt when the
// file cannot be read (reported).
std::optional<TChecksumList> ChecksumsArgument(const CommandLine& cl, Messenger& messenger);

// The exit status: 0 installed (or the list printed), 1 refused or failed
// (or Ctrl-C stopped the run and put the card back), 2 for usage.
int CardsetupBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);

struct TBatchRequest {
  QString target;        // the folder that plays the chosen drive
  QString appDir;        // the boot files and the package folder tessaro2/ below it
  QString manifestFile;  // empty: the list carried inside the program
  QStringList options;   // "Name=0" or "Name=1", applied in order
  // Installs without comparing with the free space; without it a target
  // whose file system tells no size is refused.
  bool noSpaceCheck = false;
  std::function<TDiskSpace(const QString&)> diskSpace = QueryDiskSpace;
};

// The check boxes as the window would show them for this target and
// language, with the options on top. nullopt and error for an option that
// is not "Name=0" or "Name=1" with a known name.
std::optional<TInstallOptions> BatchOptions(const QString& targetRoot, int language, const QStringList& options,
                                            QString* error);

// Installs as the window's OK would, without drive window or confirmation.
// Step captions and messages go to the messenger, the per-file counters to
// the batch progress line; interrupted is asked between files. Returns the
// exit status: 0 completed, 1 refused or failed.
int RunBatchInstall(const TBatchRequest& request, Messenger& messenger, const std::atomic<bool>& interrupted);

// Prints the checksum list of the package in appDir (the folder --app-dir
// takes: the boot files and tessaro2/ below it), which --manifest then
// checks that package against; 1 when appDir is no folder or holds no
// tessaro2/ folder.
int RunWriteManifest(const QString& appDir, Messenger& messenger, FILE* out);
