// SPDX-License-Identifier: MIT
#pragma once
// The install and update run: check the package, set the old installation
// aside (backup) or delete it, bring the user's soft-reset modules back,
// make the folders, copy the selected package files, adapt the language
// setting for English users, copy the boot files, flush the card.
//
// Nothing the user had is lost: before anything is touched the target is
// checked (a writable folder, enough free space); when a step fails after the
// backup was made, the partial installation is removed and the backup is put
// back where it was, boot files included.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "common/runhooks.h"
#include "package.h"
#include "selection.h"

class Messenger;

struct TInstallPaths {
  QString AppDir;      // the program's folder: the boot files, and the package below
  QString SourceDir;   // AppDir + "tessaro2/"
  QString DriveRoot;   // the chosen drive's mount point, ending in "/"
  QString InstallDir;  // DriveRoot + "tessaro2/"
};
TInstallPaths MakeInstallPaths(const QString& appDir, const QString& selectedDrive);
// An update when the card holds a tessaro2 folder.
bool IsUpdate(const TInstallPaths& paths);

inline const QStringList kBootFiles{QStringLiteral("tessaro2.nds"), QStringLiteral("tessaro2_DirectBoot.nds"),
                                    QStringLiteral("tessaro2_AltLoader_DKPr27.nds")};
inline const QStringList kBootBackupNames{QStringLiteral("tessaro2.backup.nds"),
                                          QStringLiteral("tessaro2_DirectBoot.backup.nds"),
                                          QStringLiteral("tessaro2_AltLoader_DKPr27.backup.nds")};

// DriveRoot + "tessaro2_Backup" + "yyyyMMdd-hhmmss" of the local time + "/";
// when an entry of that name is on the card already (a run within the same
// second), a counter follows: "-2", "-3", ... Empty when no name is free.
QString BackupDirFor(const QString& driveRoot, const QDateTime& localTime);

// A file-system step that failed: the file and the system's reason.
struct TFileError {
  QString path;
  QString reason;
};

// The single steps; each throws TFileError when the file system refuses.
void CopyPackageFile(const QString& sourceDir, const QString& targetDir, const QString& path);
// Moves sourceDir + name to targetDir + targetName; an entry of that name is
// never replaced (the step fails instead).
void MoveFileInto(const QString& sourceDir, const QString& targetDir, const QString& name, const QString& targetName);
// Moves the boot file into the backup folder under its backup name, or,
// when the old installation holds an entry of that name (a file the user
// kept), under the first free one with a counter ("tessaro2.backup-2.nds").
// Returns the name it got; empty when there was no such boot file.
QString BackUpBootFile(const QString& driveRoot, const QString& backupDir, const QString& name,
                       const QString& backupName);
void RestoreResetModules(const QString& backupDir, const QString& installDir);
void DeleteFolderTree(const QString& folder);
void ResetLanguageSetting(const QString& installDir);

// The target's free space and allocation unit.
struct TDiskSpace {
  uint64_t freeBytes = 0;
  uint64_t blockSize = 0;  // 0 when unknown
  // False when the file system tells no size at all (a total of 0, as some
  // FUSE drivers report): its free figure then means nothing.
  bool sizeKnown = true;
};
TDiskSpace QueryDiskSpace(const QString& driveRoot);

// The free-space check before anything is touched, and what it does when
// the file system tells no size.
enum class TSpaceCheck {
  AskWhenUnknown,     // the window: the user decides
  RefuseWhenUnknown,  // batch mode: nobody is there to decide
  Skip,               // no check at all (a failure part-way still puts the card back)
};

struct TInstallJob {
  TInstallPaths paths;
  TInstallSelection selection;
  TChecksumList checksums;
  QDateTime startTime = QDateTime::currentDateTime();  // names the backup folder
  std::function<TDiskSpace(const QString&)> diskSpace = QueryDiskSpace;
  TSpaceCheck spaceCheck = TSpaceCheck::AskWhenUnknown;
};

// The progress bar: position of maximum; maximum 0: the bar is hidden.
struct TInstallProgress {
  int position = 0;
  int maximum = 0;
};

// cancelRequested: asked between files; true stops the run and puts the card
// back as a failure would (Ctrl-C in batch mode).
struct TInstallEvents : RunHooks<TInstallProgress> {
  std::function<void(const QString& caption)> caption;  // each step's text, in the chosen language
  // The per-file captions ("Copy... 12 / 180"); caption when unset.
  std::function<void(const QString& caption)> counterCaption;
};

enum class TInstallOutcome {
  Completed,
  Refused,         // the target does not fit; nothing was touched
  PackageDamaged,  // damaged, or holding links; nothing was touched
  BackupFailed,    // the old installation is untouched
  FailedRestored,  // a step failed; the card is as it was
  FailedPartial,   // a step failed; the card holds a partial installation
};

// The space an installation of list takes on the target, counted in the
// file system's allocation unit (blockSize; 0 counts plain bytes): every
// package file and boot file rounded up to whole units, one unit per folder,
// and, when the old installation is kept as a backup, the user's modules
// that the run copies back out of it. The main window's space label shows
// this count and the run compares it with the free space, so the two agree.
uint64_t SpaceNeeded(const TInstallPaths& paths, const TInstallList& list, const TInstallOptions& options,
                     uint64_t blockSize);

// The links among the package's entries (paths below appDir, such as
// "tessaro2/launch/x.nds") and among the boot files beside it. A link could
// carry any file of this computer onto the card, so the run refuses them.
QStringList PackageLinks(const TInstallPaths& paths);

// The run; its messages go to messenger.
TInstallOutcome RunInstall(const TInstallJob& job, const TInstallEvents& events, Messenger& messenger);
