// SPDX-License-Identifier: MIT
#pragma once
// The thumbnail run over one folder: list its pictures and picture
// subfolders, make every entry's thumbnails, write "_tsthumb.dat". The window
// (on a worker thread) and batch mode drive the same code through ThumbHooks
// and a Messenger.
#include <QString>
#include <QStringList>
#include <functional>

#include "common/messages.h"
#include "common/runhooks.h"
#include "settings.h"
#include "thumbnail.h"

// Entry index (0-based) of count, and its name, as the entry starts.
struct ThumbProgress {
  int index = 0;
  int count = 0;
  QString name;
};

// One folder's run.
struct ThumbJob {
  QString folder;  // ends in "/"
  ThumbSettings settings;
  // Threads making thumbnails ahead of the writer; 0: one per core.
  unsigned workers = 0;
  // JPEGs at a reduced DCT scale (the default) or at full scale, for comparisons.
  JpegDecode jpegDecode = JpegDecode::Reduced;
};

// progress: before every entry. cancelRequested: checked after every entry;
// true stops the run, and the file is not written (an older one stays as it
// was).
struct ThumbHooks : RunHooks<ThumbProgress> {
  // The folder's list, once it is known. Optional.
  std::function<void(const QStringList& names)> listed;
};

enum class ThumbOutcome {
  Written,     // the cache file is complete (some pictures may not have loaded)
  NoPictures,  // nothing to list; no file written
  Failed,      // the file could not be written; an older one stays as it was
  Cancelled,   // stopped on request; an older file stays as it was
};

struct ThumbResult {
  QString folder;
  QString file;  // folder + "_tsthumb.dat"
  ThumbOutcome outcome = ThumbOutcome::NoPictures;
  int entries = 0;     // listed entries
  int unloadable = 0;  // entries whose picture did not load (empty blocks)
  int unnamed = 0;     // pictures left out as their names are not valid UTF-8 (each reported)
};

// Makes job.folder + "_tsthumb.dat". The file is written under a temporary
// name in the folder and takes its name only when complete.
ThumbResult MakeThumbFile(const ThumbJob& job, const ThumbHooks& hooks, Messenger& messenger);
