// SPDX-License-Identifier: MIT
#pragma once
// The conversion run: every folder of a list to one IPK file in the output
// folder. The window (on a worker thread) and batch mode drive the same code
// from a ConversionJob, through ConversionHooks and a Messenger.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "common/messages.h"
#include "common/runhooks.h"
#include "settings.h"

// Where the run stands. pictureIndex is 0 when a folder starts and i + 1
// while the i-th picture is converted (the picture progress bar's position).
struct RunProgress {
  int folderIndex = 0;
  int folderCount = 0;
  QString folder;
  QString ipkFile;
  int pictureIndex = 0;
  int pictureCount = 0;
  QString pictureName;
};

// progress: when a folder starts and before every picture. cancelRequested:
// checked before every picture; true stops the folder and deletes its
// partial file.
struct ConversionHooks : RunHooks<RunProgress> {
  // A snapshot of the settings, taken before every picture (and once when the
  // run ends), so that changed image options apply from the next picture.
  // Called on the run's thread; must be thread-safe when the caller's
  // settings change on another thread. Unset: the defaults.
  std::function<PictpressSettings()> settings;
};

// Threads of a run: the next picture is decoded while the current one is
// converted, and the body tiles of a picture are shared among them. 1 does
// everything on the calling thread; 0: one per processor core. The package
// is the same whatever the count.
using WorkerCount = unsigned;

// One folder into its IPK file.
struct FolderJob {
  QString folder;  // ends in "/"
  QString ipkFile;
  WorkerCount workers = 0;
  int folderIndex = 0;  // its place in the run, for the progress
  int folderCount = 1;
  bool gatherUnreadable = false;  // as ConversionJob::gatherUnreadable
};

// Every folder of a list, each to IpkFileName(outputFolder, folder).
struct ConversionJob {
  QStringList folders;
  QString outputFolder;
  bool autoMode = false;  // no completion message (the command line's folder, batch mode)
  WorkerCount workers = 0;
  // A window's run: the pictures that do not load are named together in the
  // run's closing message instead of a message each, so that a folder of
  // broken files asks for one answer. Batch mode reports each as it is met.
  bool gatherUnreadable = false;
};

enum class FolderOutcome {
  Written,     // the IPK file is complete (pictures may have been skipped)
  NoPictures,  // the folder holds no picture; no file made
  Unreadable,  // the folder could not be read; no file made
  Failed,      // the file could not be created, written or compressed; nothing left under its name
  Cancelled,   // cancelled before a picture; nothing left under its name
};

// A picture left out of its package.
struct UnreadablePicture {
  QString path;
  QString reason;  // the decoder's or the file name's; may be empty
};

struct FolderResult {
  QString folder;
  QString ipkFile;
  FolderOutcome outcome = FolderOutcome::NoPictures;
  int listed = 0;                       // pictures in the folder's list (the offset table's length)
  int converted = 0;                    // pictures written
  int skipped = 0;                      // pictures that failed to load (offset 0)
  int unnamed = 0;                      // pictures left out as their names are not valid UTF-8 (each reported)
  QList<UnreadablePicture> unreadable;  // the skipped and unnamed pictures, in the order met
  // The unknown ImageOption.Format value met (the pictures were written as
  // customjpeg), if any.
  std::optional<int> unknownFormat;
  bool cover = false;  // a cover chunk was written
};

struct RunResult {
  QList<FolderResult> folders;  // the folders started, in list order
  bool cancelled = false;
};

// The folder to add to a run's list for a path the user gave: its real name
// (found as the Windows file system finds a name in another case) ending in
// "/"; empty when the list holds it already (paths compare with A-Z as
// a-z); nullopt and the message, in the chosen language, for a file, a
// missing folder or a folder without pictures.
std::optional<QString> FolderToAdd(const QString& given, const QStringList& listed, QString* error);

// Converts job.folder into job.ipkFile. The file is written under a
// temporary name in the same folder and takes its final name only when it is
// complete, so a cancelled or failed folder leaves nothing under that name.
FolderResult ConvertFolder(const FolderJob& job, const ConversionHooks& hooks, Messenger& messenger);

// Converts every folder in order; stops after a cancelled folder. Unless
// job.autoMode is set or the run was cancelled, names the packages that were
// not written, or else shows the completion message when
// ShowCompletionDialog is on; gathered unreadable pictures join that message
// (or make one of their own).
RunResult RunConversion(const ConversionJob& job, const ConversionHooks& hooks, Messenger& messenger);
