// SPDX-License-Identifier: MIT
#include <QDir>

#include "thumbsmith/engine/run.h"
#include "thumbsmith/engine/thumbcache.h"
#include "writerrows.h"

// Supplies the one row that builds a thumbnail file for a folder of two striped pictures, written
// into that same folder.
std::vector<WriterRow> ThumbsmithRows() {
  return {{"thumbsmith_cache",
           [](const QString& dir) {
             QDir(dir).mkdir(QStringLiteral("pictures"));
             WriteStripedPng(dir + QStringLiteral("/pictures/a.png"), 300, 200, 3);
             WriteStripedPng(dir + QStringLiteral("/pictures/b.png"), 90, 160, 4);
             return dir + QStringLiteral("/pictures/") + QLatin1String(kThumbFileName);
           },
           [](const QString& dir, const QString&, Messenger& messenger) {
             // The job takes only a folder and no output path, so the path returned by prepare
             // must end in kThumbFileName for the test to look at the right file.
             ThumbJob job;
             job.folder = dir + QStringLiteral("/pictures/");
             job.workers = 1;
             return MakeThumbFile(job, ThumbHooks{}, messenger).outcome == ThumbOutcome::Written;
           }}};
}
