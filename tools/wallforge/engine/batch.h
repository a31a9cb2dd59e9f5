// SPDX-License-Identifier: MIT
#pragma once
// wallforge --batch [--settings FILE] [--set ConvertSettings.Key=Value]...
//                   [--output FILE] [--lang en|ja] FOLDER
// Builds the background pack of FOLDER as the window's run does, without any
// window: into FILE (default: bgpack.dat in the program's work folder,
// WorkDir()), with the run log beside it (FILE's path with the extension
// ".log" when --output is given, else the program's log, LogPath()).
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"

// The tool's own option naming the pack file.
inline constexpr char kOutputOption[] = "output";

// The log beside a pack given with --output: its path with the extension
// ".log" ("out/packs/summer.dat" gives "out/packs/summer.log").
QString LogPathBesidePack(const QString& packFile);

// Returns the exit status: 0 when the pack was written with every listed
// picture, 1 when the folder does not exist or had no pictures, a picture
// failed to load, the default pack's name is taken by a folder, or the run
// was cancelled or failed, 2 for usage. interrupted is the Ctrl-C
// flag, checked after every block.
int WallforgeBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);
