// SPDX-License-Identifier: MIT
#pragma once
// clipview without a window:
//   clipview --info FILE.dpg    the header information of FILE.dpg on standard output
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"

// 0 when the information was printed; 1 when the file is missing, unreadable
// or no DPG file (said through the messenger); 2 for other arguments.
int ClipViewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);
