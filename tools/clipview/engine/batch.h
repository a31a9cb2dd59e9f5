// SPDX-License-Identifier: MIT
#pragma once
// clipview without a window:
//   clipview --info FILE.dpg                       the header information of FILE.dpg on standard output
//   clipview --frame N FILE.dpg --output OUT.png   the picture of frame N (0-based) as a PNG file
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"

// 0 when the information was printed or the picture written; 1 when the file
// is missing, unreadable or no DPG file, the frame lies outside it, or the
// picture cannot be written (said through the messenger); 2 for other
// arguments.
int ClipViewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);
