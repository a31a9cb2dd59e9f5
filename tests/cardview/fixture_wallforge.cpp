// SPDX-License-Identifier: MIT
// wallforge's part of the test card.
#include "../../tools/wallforge/engine/run.h"
#include "cardview/cardfixture.h"

bool MakeBgPack(const QString& folder, const QString& packFile, const QString& logFile, Messenger& messenger) {
  BuildJob job;
  job.folder = folder;
  job.packFile = packFile;
  job.logFile = logFile;
  return BuildBgPack(job, {}, messenger).outcome == BuildOutcome::Written;
}
