// SPDX-License-Identifier: MIT
#include "batch.h"

#include <QFileInfo>
#include <optional>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"
#include "heap.h"
#include "ipk.h"
#include "run.h"
#include "settings.h"

namespace {
// Runs a batch conversion from the command line and turns its outcome into messages and an exit
// status. PictpressBatch checks the arguments first, returning a usage error before any conversion
// starts, then loads the settings, makes the paths absolute and passes RunConversion a set of
// hooks for settings, progress and cancelling. The FolderResults that come back feed both the
// summary lines and the exit status.
const QString kProgram = QStringLiteral("pictpress");

// folderIndex counts from 0, so 1 is added for display: index 0 of 3 folders shows as [1/3].
// pictureIndex is printed as it comes.
void ShowProgress(const RunProgress& p) {
  ShowBatchProgress(QStringLiteral("[%1/%2] %3  %4/%5 %6")
                        .arg(p.folderIndex + 1)
                        .arg(p.folderCount)
                        .arg(QFileInfo(p.ipkFile).fileName())
                        .arg(p.pictureIndex)
                        .arg(p.pictureCount)
                        .arg(p.pictureName));
}

// The --jobs value: a whole number from 1 to kMaxJobs; 0 (one per core)
// without the option, nullopt for anything else.
std::optional<unsigned> JobsArgument(const CommandLine& cl) {
  if (!cl.has(QLatin1String(kJobsOption))) return 0u;
  bool ok = false;
  const int jobs = cl.value(QLatin1String(kJobsOption)).toInt(&ok);
  if (!ok || jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return unsigned(jobs);
}

// A written file alone is not enough: one skipped or unnamed picture, or an unknown format, makes
// the whole batch return kExitFailed.
bool DoneInFull(const FolderResult& r) {
  return r.outcome == FolderOutcome::Written && r.skipped == 0 && r.unnamed == 0 && !r.unknownFormat;
}
}  // namespace

QString BatchSummaryLine(const FolderResult& r) {
  switch (r.outcome) {
    case FolderOutcome::Written: {
      // Unnamed pictures are counted apart from listed, so they are added to both the total and
      // the skipped number: listed 10, converted 9, skipped 1, unnamed 1 reads "9 of 11 pictures
      // converted, 2 skipped".
      QString line = GetMLStr(QStringLiteral("%1: %2 of %3 pictures converted, %4 skipped.|"
                                             "%1: %3 枚中 %2 枚を変換、%4 枚をスキップしました。"))
                         .arg(r.ipkFile)
                         .arg(r.converted)
                         .arg(r.listed + r.unnamed)
                         .arg(r.skipped + r.unnamed);
      if (QFileInfo(r.ipkFile).fileName() == QLatin1String(kIpkExtension))
        line +=
            GetMLStr(QStringLiteral(" (the folder's name is empty, so the file is named \".ipk\")|"
                                    "（フォルダ名が空のため、ファイル名は \".ipk\" です）"));
      return line;
    }
    case FolderOutcome::NoPictures:
      return GetMLStr(QStringLiteral(
                          "%1: no pictures, no file written.|%1: 画像が無いため、ファイルは作成されませんでした。"))
          .arg(r.folder);
    case FolderOutcome::Unreadable:
      return GetMLStr(QStringLiteral("%1: folder not readable, no file written.|%1: "
                                     "フォルダを読めないため、ファイルは作成されませんでした。"))
          .arg(r.folder);
    case FolderOutcome::Failed:
      return GetMLStr(QStringLiteral("%1: failed, no file written.|%1: 失敗したため、ファイルは作成されませんでした。"))
          .arg(r.ipkFile);
    case FolderOutcome::Cancelled:
      return GetMLStr(
                 QStringLiteral("%1: cancelled, no file written.|%1: 中止したため、ファイルは作成されませんでした。"))
          .arg(r.ipkFile);
  }
  return {};
}

int PictpressBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (cl.positional.isEmpty()) return UsageError(kProgram, QStringLiteral("--batch needs at least one FOLDER"));
  const std::optional<unsigned> jobs = JobsArgument(cl);
  if (!jobs) return UsageError(kProgram, QStringLiteral("--jobs needs a whole number from 1 to %1").arg(kMaxJobs));
  IniFile ini(SettingsPath());
  // The overrides must go into ini before LoadSettings reads it, or the settings would lack them.
  if (const QString error = PictpressSettingsTable().applyOverrides(cl.sets, ini); !error.isEmpty())
    return UsageError(kProgram, error);
  const PictpressSettings settings = LoadSettings(ini);
  // The command line's folder wins over OutputPath; a relative one is resolved against the current
  // directory.
  const QString outputFolder =
      WithTrailingSlash(QFileInfo(cl.value(QLatin1String(kOutputOption), settings.OutputPath)).absoluteFilePath());

  QStringList folders;
  for (const QString& argument : cl.positional) folders << WithTrailingSlash(AbsoluteArgument(argument));

  ConversionHooks hooks;
  // The hook hands out a copy of the same settings at each call, while cancelRequested below holds
  // a reference, so interrupted must outlive the run.
  hooks.settings = [settings] { return settings; };
  hooks.progress = ShowProgress;
  hooks.cancelRequested = [&interrupted] { return interrupted.load(); };
  KeepHeapForRun();
  const RunResult run = RunConversion({folders, outputFolder, /*autoMode=*/true, *jobs}, hooks, messenger);
  EndBatchProgress();

  // Comparing the counts catches folders without a result, which the loop cannot see: 3 folders
  // with 2 complete results still fail.
  bool full = !run.cancelled && run.folders.size() == folders.size();
  for (const FolderResult& r : run.folders) {
    messenger.show(BatchSummaryLine(r));
    full = full && DoneInFull(r);
  }
  return full ? kExitOk : kExitFailed;
}
