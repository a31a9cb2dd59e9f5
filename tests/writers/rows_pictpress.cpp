// SPDX-License-Identifier: MIT
#include <QDir>

#include "pictpress/engine/run.h"
#include "writerrows.h"

// Supplies the one row that converts a folder of two striped pictures into a single pictures.ipk,
// which lies beside the folder and not among its inputs.
std::vector<WriterRow> PictpressRows() {
  return {{"pictpress_ipk",
           [](const QString& dir) {
             QDir(dir).mkdir(QStringLiteral("pictures"));
             WriteStripedPng(dir + QStringLiteral("/pictures/a.png"), 300, 200, 5);
             WriteStripedPng(dir + QStringLiteral("/pictures/b.png"), 130, 70, 6);
             return dir + QStringLiteral("/pictures.ipk");
           },
           [](const QString& dir, const QString& output, Messenger& messenger) {
             FolderJob job;
             job.folder = dir + QStringLiteral("/pictures/");
             job.ipkFile = output;
             job.workers = 1;
             const FolderResult result = ConvertFolder(job, ConversionHooks{}, messenger);
             // Both prepared pictures must be converted, so a file written with one of them left
             // out counts as a failure.
             return result.outcome == FolderOutcome::Written && result.converted == 2;
           }}};
}
