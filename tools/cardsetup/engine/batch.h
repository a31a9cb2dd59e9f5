#pragma once
// cardsetup without a window:
//   cardsetup --batch --target DIR [--app-dir DIR] [--manifest FILE]
//             [--lang en|ja] [--option Name=0|1]... [--no-space-check]
//   cardsetup --write-manifest PACKAGEDIR
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "install.h"
#include "selection.h"

class Messenger;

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
// Step captions and messages go to the messenger and standard error.
// Returns the exit status: 0 completed, 1 refused or failed.
int RunBatchInstall(const TBatchRequest& request, Messenger& messenger);

// Prints the checksum list of a package folder; 1 when it is no folder.
int RunWriteManifest(const QString& packageDir, Messenger& messenger, FILE* out);
