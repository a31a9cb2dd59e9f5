// SPDX-License-Identifier: MIT
#pragma once
// The run that builds a background pack from one folder: list the pictures,
// make each one's three screen images, write its block, then the header with
// the real offsets, and save the run log. The window (on a worker thread) and
// batch mode drive the same code: a BuildJob, BuildHooks and a Messenger.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>

#include "common/messages.h"
#include "common/runhooks.h"
#include "common/picture.h"
#include "settings.h"

// The pack's default file name, in the program's work folder.
inline constexpr char kBgPackFileName[] = "bgpack.dat";

// Where the run stands: position of the progress bar (six steps a picture)
// out of maximum, and the picture being worked on (index from 1).
struct BuildProgress {
  int position = 0;
  int maximum = 0;
  int index = 0;
  int count = 0;
  QString name;
};

// One pack: the folder's pictures into packFile, the run log into logFile.
struct BuildJob {
  QString folder;  // ends in "/"
  QString packFile;
  QString logFile;
  // The options of the header and, unless BuildHooks::settings is set, the
  // filters.
  ConvertSettings settings;
  // The furthest into the pack a block may start: its offset is a 32-bit
  // field. A test lowers it to reach the limit without a 4 GiB file.
  uint64_t lastBlockStart = std::numeric_limits<uint32_t>::max();
};

enum class BuildOutcome {
  Written,     // the pack is complete (pictures that failed to load are left out)
  NoPictures,  // the folder holds no picture or is no folder; nothing written
  Cancelled,   // stopped after a block; no pack left, the older one kept
  Failed,      // the pack could not be created or written; the older one kept
};

// progress: when a picture starts (position 6 * (index - 1)) and after each
// of its six steps. cancelRequested: checked after every block; true stops
// the run, deletes the unfinished pack and keeps the older one.
struct BuildHooks : RunHooks<BuildProgress> {
  // The settings a picture is made with, asked before every picture so that
  // the filter sliders and the colour can change during a run (the options
  // stay as the run started). Called on the run's thread; must be
  // thread-safe. Unset: the settings given to BuildBgPack.
  std::function<ConvertSettings()> settings;
  // The folder listed and the pack opened: the run has begun with these
  // pictures. Optional.
  std::function<void(const QStringList& names)> started;
  // Every line the run log gets, as it gets it. Optional.
  std::function<void(const QString& line)> log;
  // The unfiltered bottom crop and the finished BottomImage of each picture.
  // Optional.
  std::function<void(const Picture& sourceCrop, const Picture& bottomImage)> preview;
  // The run's outcome, as soon as it is known and before any message about
  // it (the completion message, a failure). Optional.
  std::function<void(BuildOutcome outcome)> ended;
};

struct BuildResult {
  BuildOutcome outcome = BuildOutcome::NoPictures;
  QString packFile;
  QString logFile;
  QStringList log;  // the run log's lines
  int listed = 0;   // pictures in the folder's list
  int written = 0;  // entries in the pack
  int failed = 0;   // pictures that did not load or whose names are not UTF-8 (left out of the pack)
  bool logSaved = false;
};

// The first line of the message for a picture that did not load.
inline const QString kImageLoadError = QStringLiteral("Image file load error.|画像ファイルを読み込めませんでした。");
// The message for a picture that did not load: kImageLoadError in the chosen
// language, the file's path and, when known, why.
QString ImageLoadErrorMessage(const QString& path, const QString& reason);

// The report of a written pack: its full path, the pictures in it and those
// left out, and where it goes on the card. The window shows it in its
// completion box, batch mode prints it.
QString BuildCompletionText(const BuildResult& result);

// Builds the pack of job.folder into job.packFile and saves the run log into
// job.logFile (CR LF line ends, UTF-8). Both are written under a temporary
// name in their folder and take their final name when complete. Messages (no
// pictures, a picture that failed to load, a failed write) go to the
// messenger; the completion is the caller's to report (BuildCompletionText).
BuildResult BuildBgPack(const BuildJob& job, const BuildHooks& hooks, Messenger& messenger);
