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

// DriveRoot + "tessaro2_Backup" + "yyyyMMdd-hhmmss" of the local time + "/".
QString BackupDirFor(const QString& driveRoot, const QDateTime& localTime);

// A file-system step that failed: the file and the system's reason.
struct TFileError {
  QString path;
  QString reason;
};

// The single steps; each throws TFileError when the file system refuses.
void CopyPackageFile(const QString& sourceDir, const QString& targetDir, const QString& path);
void MoveFileInto(const QString& sourceDir, const QString& targetDir, const QString& name);
void BackUpBootFile(const QString& driveRoot, const QString& backupDir, const QString& name, const QString& backupName);
void RestoreResetModules(const QString& backupDir, const QString& installDir);
void DeleteFolderTree(const QString& folder);
void ResetLanguageSetting(const QString& installDir);

// The target's free space and allocation unit.
struct TDiskSpace {
  uint64_t freeBytes = 0;
  uint64_t blockSize = 0;  // 0 when unknown
};
TDiskSpace QueryDiskSpace(const QString& driveRoot);

struct TInstallJob {
  TInstallPaths paths;
  TInstallSelection selection;
  TChecksumList checksums;
  QDateTime startTime = QDateTime::currentDateTime();  // names the backup folder
  std::function<TDiskSpace(const QString&)> diskSpace = QueryDiskSpace;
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
  PackageDamaged,  // nothing was touched
  BackupFailed,    // the old installation is untouched
  FailedRestored,  // a step failed; the card is as it was
  FailedPartial,   // a step failed; the card holds a partial installation
};

// Bytes the run will allocate on a file system with the given unit: every
// file rounded up to whole units, one unit per folder.
uint64_t SpaceNeeded(const QString& sourceDir, const QStringList& entries, const QString& appDir, uint64_t blockSize);

// The run; its messages go to messenger.
TInstallOutcome RunInstall(const TInstallJob& job, const TInstallEvents& events, Messenger& messenger);
