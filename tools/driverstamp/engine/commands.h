// SPDX-License-Identifier: MIT
#pragma once
// The window-less commands of driverstamp:
//   driverstamp --batch [--app-dir DIR]              the Create batch
//   driverstamp --patch DRIVER.dldi IMAGE OUTPUT     one image, one driver
// Both return an exit status (0 done in full, 1 something refused or failed).
#include <QString>
#include <cstdio>
#include <functional>

class Messenger;

// Lists the drivers of appDir's DLDI folder and runs the Create batch, as the
// window does. The log is emptied first. cancelRequested (Ctrl-C) is asked
// before every pair; a cancelled batch exits 1.
int RunCreateCommand(const QString& appDir, Messenger& messenger, std::function<bool()> cancelRequested = {});

// Patches a copy of the image with the driver and writes it to output (the
// input is replaced only when output names it). The output is written only
// when the patch succeeded. The result line goes to out.
int RunPatchCommand(const QString& driverPath, const QString& imagePath, const QString& outputPath,
                    Messenger& messenger, FILE* out);
