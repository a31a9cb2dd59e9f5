// SPDX-License-Identifier: MIT
#pragma once
// thumbsmith --batch [--settings FILE] [--set ConvertSettings.LargeThumb=0|1]
//                    [--lang en|ja] FOLDER...
// Writes "_tsthumb.dat" into each folder as the window's run does, without
// any window: messages and one summary line per folder through the messenger.
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"
#include "run.h"

// 0 when every folder got its file with every entry loaded; 1 when a folder
// had no pictures, a picture failed to load or a file could not be written
// (or Ctrl-C stopped the run); 2 when no folder was given.
int ThumbsmithBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);

// The line that sums up one folder.
QString BatchSummaryLine(const ThumbResult& result);
