// SPDX-License-Identifier: MIT
#pragma once
// Temporary output files that must not outlive the process. An AtomicFile
// registers its temporary name while the file exists; when a signal or exit()
// ends the program before the owner could remove the file, the registered
// files are removed first. Removal is async-signal-safe (unlink on fixed
// buffers), so a signal handler may call it.
#include <QString>

// Registers path; returns a slot for UnregisterTemporaryFile, or -1 when the
// table is full or the path too long (the file is then simply not covered).
int RegisterTemporaryFile(const QString& path);
void UnregisterTemporaryFile(int slot);

// Removes every registered file. Async-signal-safe.
void RemoveRegisteredTemporaryFiles();

// For every signal that ends the program by default and that it can catch
// (hang-up, interrupt, quit, terminate, broken pipe, CPU and file size limits,
// abort): removes the registered files, then lets the signal end the program
// as it would have. Also removes them on exit(). Handlers installed later for
// some of these signals (the batch mode's Ctrl-C) take their place.
void InstallTemporaryFileCleanup();
