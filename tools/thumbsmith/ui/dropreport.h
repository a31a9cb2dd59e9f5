// SPDX-License-Identifier: MIT
#pragma once
// What one drop on the window did, folder by folder, told once the whole drop
// is done: the status line, and the completion box naming every folder that
// got its "_tsthumb.dat" (a failure earlier in the drop is not hidden by a
// later success).
#include <QList>
#include <QString>
#include <optional>

#include "run.h"
#include "widgets/completion.h"

struct DropReport {
  QList<ThumbResult> folders;  // every folder's result, in the order done
  int notFolders = 0;          // dropped paths that were no folder (each had its message)
  bool stopped = false;        // a cancel ended the drop before its next path

  bool cancelled() const;
  int writtenCount() const;
  int notWrittenCount() const;  // folders without a new file, and paths that were no folder
  QString statusLine() const;
  // The box's text and folder; none when nothing was written or the drop was
  // cancelled.
  std::optional<Completion> completion() const;
};

// The nearest folder holding every one of folders (each ends in "/"); the
// folder itself when there is one.
QString CommonFolder(const QStringList& folders);
