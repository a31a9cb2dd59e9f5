// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>

#include "wallforge/engine/run.h"
#include "writerrows.h"

namespace {
QString PrepareFolder(const QString& dir, bool withDamagedPicture) {
  QDir(dir).mkdir(QStringLiteral("pictures"));
  WriteStripedPng(dir + QStringLiteral("/pictures/a.png"), 320, 240, 1);
  WriteStripedPng(dir + QStringLiteral("/pictures/b.png"), 200, 300, 2);
  if (withDamagedPicture) {
    QFile damaged(dir + QStringLiteral("/pictures/c.png"));
    if (damaged.open(QIODevice::WriteOnly)) damaged.write("\x89PNG\r\n\x1a\n but nothing after the signature");
  }
  return dir + QStringLiteral("/bgpack.dat");
}

bool Build(const QString& dir, const QString& output, Messenger& messenger) {
  BuildJob job;
  job.folder = dir + QStringLiteral("/pictures/");
  job.packFile = output;
  job.logFile = dir + QStringLiteral("/bgpack.log");
  const BuildResult result = BuildBgPack(job, BuildHooks{}, messenger);
  return result.outcome == BuildOutcome::Written && result.written == 2;
}
}  // namespace

std::vector<WriterRow> WallforgeRows() {
  return {
      {"wallforge_pack", [](const QString& dir) { return PrepareFolder(dir, false); }, Build},
      // A picture that does not load leaves a gap in the offset table: the
      // blocks are copied into a second file behind a shorter table.
      {"wallforge_pack_copied_behind_a_shorter_table", [](const QString& dir) { return PrepareFolder(dir, true); },
       Build},
  };
}
