// SPDX-License-Identifier: MIT
#pragma once
// driverstamp without a window:
//   driverstamp --batch [--app-dir DIR] [--lang en|ja]      the Create batch
//   driverstamp --patch DRIVER.dldi IMAGE.nds OUTPUT.nds    one image, one driver
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"

// The folder the tool works in: --app-dir, else the work folder.
QString AppDirArgument(const CommandLine& cl);

// Arguments the tool does not take, or an --app-dir that is not a folder,
// are usage errors (for the window too): reported, and false.
bool UsageIsValid(const CommandLine& cl);

// The exit status: 0 done in full, 1 something was refused or failed (or
// Ctrl-C stopped the batch), 2 for usage.
int DriverstampBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);
