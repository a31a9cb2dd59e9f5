#pragma once
// The common main() of every tool: parses the shared command line, answers
// --help and --version, and runs either the job without a window (--batch or
// one of the tool's own window-less options) on a core application with the
// standard-error messenger, or the window on a widget application with
// message boxes. Returns the exit status.
#include <QApplication>
#include <functional>

#include "common/cli.h"

using BatchMain = std::function<int(const CommandLine&)>;
using WindowMain = std::function<int(QApplication&, const CommandLine&)>;

// headlessOptions: the tool's own options that do their job without a window
// (e.g. "report", "info", "patch").
int ToolMain(int argc, char** argv, const ToolInfo& info, const QStringList& headlessOptions, BatchMain batch,
             WindowMain window);
