// SPDX-License-Identifier: MIT
#pragma once
// clippress --batch [--settings FILE] [--set PressSettings.Key=Value]...
//                   [--output DIR|FILE] [options] [--lang en|ja] FILE...
// Converts each video as the window does, without any window: messages and
// one summary line per file through the messenger, a progress line on a
// terminal.
#include <QList>
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"
#include "run.h"

// The tool's own options, for ToolInfo and the parser.
QList<CliOption> ClippressOptions();

// Returns the exit status: 0 when every file was written, 1 when one failed
// or the run was interrupted (Ctrl-C; the temporary files are removed), 2
// for a usage error (no FILE, an option's value out of its range, --output
// naming a file for several videos).
int ClippressBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);

// The line that sums up one file.
QString BatchSummaryLine(const PressResult& result);
