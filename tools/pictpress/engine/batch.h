// SPDX-License-Identifier: MIT
#pragma once
// pictpress --batch [--settings FILE] [--set Section.Key=Value]...
//                   [--output DIR] [--jobs N] [--lang en|ja] FOLDER...
// Converts each folder as the window's run does, without any window: one IPK
// per folder in DIR (default: System.OutputPath of the settings), messages
// and a summary line per folder through the messenger.
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"
#include "run.h"

// The tool's own option naming the output folder.
inline constexpr char kOutputOption[] = "output";
// The tool's own option giving the number of threads (ConversionJob::workers).
inline constexpr char kJobsOption[] = "jobs";
inline constexpr int kMaxJobs = 256;

// Returns the exit status: 0 when every folder was written with every
// picture, 1 when a folder had no pictures, failed or was cancelled, a
// picture failed to load or could not be named, or ImageOption.Format named
// no format, 2 when no folder was given or --jobs is not a whole number from
// 1 to kMaxJobs. interrupted is the
// Ctrl-C flag, checked before every picture.
int PictpressBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);

// The line that sums up one folder of the run: the file written with the
// pictures converted and skipped, or why no file was written.
QString BatchSummaryLine(const FolderResult& result);
