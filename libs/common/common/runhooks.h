// SPDX-License-Identifier: MIT
#pragma once
// The run contract every engine keeps:
//
//   Result RunTheJob(const Job& job, const RunHooks<Progress>& hooks, Messenger& messenger);
//
// job: what to do and how (folders, files, settings, thread counts, limits):
//   everything that configures the run, and nothing that calls back.
// hooks: how the caller follows the run (progress) and stops it (cancel
//   request). Both optional; a tool whose run reports more (a list, a log
//   line, a preview) extends the record with those observers only.
// messenger: every message of the run goes there, where it happens (message
//   boxes in a window, standard error in batch mode, a recorder in tests).
// Result: a record of the tool's own whose `outcome` is an enum of the
//   tool's own (Written, NoPictures, Failed, Cancelled, ...), so that the
//   window and batch mode decide from the same value (batch mode: exit 1
//   unless the job was done in full).
#include <functional>

template <typename Progress>
struct RunHooks {
  // Where the run stands, called on the run's thread. Optional.
  std::function<void(const Progress&)> progress;
  // Checked where the run can stop cleanly; true stops it. Optional.
  std::function<bool()> cancelRequested;

  void report(const Progress& p) const {
    if (progress) progress(p);
  }
  bool stopRequested() const { return cancelRequested && cancelRequested(); }
};
