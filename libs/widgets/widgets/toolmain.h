// SPDX-License-Identifier: MIT
#pragma once
// The common main() of every tool: parses the shared command line, answers
// --help and --version, and runs either the job without a window (--batch or
// one of ToolInfo::headlessOptions) on a core application with the
// standard-error messenger, or the window on a widget application with
// message boxes. Returns the exit status. A tool's main() is one line:
//
//   int main(int argc, char** argv) { return ToolMain(argc, argv, ToolInfo(), ToolBatch, RunToolWindow); }
#include <QApplication>
#include <atomic>
#include <functional>

#include "common/cli.h"
#include "common/messages.h"

// The headless entry of a tool (its engine/batch.h): the command line, the
// messenger that prints every message on standard error, and the Ctrl-C flag
// (in --batch mode the flag of ToolMain's signal handlers; the tool's own
// headless options run to their end and are never interrupted). Checks its
// own usage (UsageError) and returns the exit status.
using BatchMain = std::function<int(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted)>;
// The window entry: shows the main window and returns app.exec().
using WindowMain = std::function<int(QApplication& app, const CommandLine& cl)>;

// The only place a program installs signal handlers: the temporary-file
// cleanup always, the Ctrl-C flag for --batch.
int ToolMain(int argc, char** argv, const ToolInfo& info, BatchMain batch, WindowMain window);
