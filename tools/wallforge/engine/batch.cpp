// SPDX-License-Identifier: MIT
#include "batch.h"

#include <QDir>
#include <QFileInfo>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"
#include "run.h"
#include "settings.h"

namespace {
const QString kProgram = QStringLiteral("wallforge");

void ShowProgress(const BuildProgress& p) {
  // index is printed as it is, so a report with index 0 would read "0/N"; it is left out.
  if (p.index > 0) ShowBatchProgress(QStringLiteral("%1/%2 %3").arg(p.index).arg(p.count).arg(p.name));
}
}  // namespace

// Only the last extension is replaced: "summer.v2.dat" gives "summer.v2.log", and a name without
// one, "summer", gives "summer.log". The folder part of the path is kept.
QString LogPathBesidePack(const QString& packFile) {
  const QFileInfo info(packFile);
  const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
  return info.dir().filePath(base + QStringLiteral(".log"));
}

int WallforgeBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (cl.positional.size() != 1) return UsageError(kProgram, QStringLiteral("--batch needs exactly one FOLDER"));
  IniFile ini(SettingsPath());
  // The --set values are put into ini before the settings are loaded from it, so they win over the
  // values in the file.
  if (const QString error = ConvertSettingsTable().applyOverrides(cl.sets, ini); !error.isEmpty())
    return UsageError(kProgram, error);
  const ConvertSettings settings = LoadConvertSettings(ini);

  const bool output = cl.has(QLatin1String(kOutputOption));
  const QString packFile =
      output ? AbsoluteArgument(cl.value(QLatin1String(kOutputOption))) : WorkDir() + QLatin1String(kBgPackFileName);
  const QString logFile = output ? LogPathBesidePack(packFile) : LogPath();
  // Tested before the build starts. A folder named by --output is a usage error, while one in the
  // default pack's place is an ordinary failure with its own exit status.
  if (QFileInfo(packFile).isDir()) {
    if (output) return UsageError(kProgram, QStringLiteral("--output names a folder, not a file: %1").arg(packFile));
    // Nothing on the command line is wrong: a folder took the default pack's name.
    messenger.error(
        GetMLStr(QStringLiteral("The default background pack %1 is a folder, not a file. Name the pack to write "
                                "with --output.|既定の背景パッケージファイル %1 はファイルではなくフォルダです。"
                                "--output で書き込むファイルを指定してください。"))
            .arg(packFile));
    return kExitFailed;
  }
  // "--output run.log" would derive "run.log" for the log as well, and the pack and its log would
  // then share one file.
  if (logFile == packFile)
    return UsageError(kProgram, QStringLiteral("--output must not end in .log, the run log's name: %1").arg(packFile));

  BuildHooks hooks;
  hooks.progress = ShowProgress;
  // The flag is captured by reference and read afresh at each call, so an interrupt that comes
  // during the build is seen.
  hooks.cancelRequested = [&interrupted] { return interrupted.load(); };
  const BuildJob job{WithTrailingSlash(AbsoluteArgument(cl.positional.first())), packFile, logFile, settings};
  const BuildResult result = BuildBgPack(job, hooks, messenger);
  EndBatchProgress();
  if (result.outcome == BuildOutcome::Written) messenger.show(BuildCompletionText(result));
  // The status line the window would show at the end of a cancelled run.
  if (result.outcome == BuildOutcome::Cancelled)
    messenger.show(GetMLStr(QStringLiteral("Canceled.|キャンセルしました。")));
  // A pack can be written and its completion text shown while the exit status still says failure:
  // one picture that failed, or a log that could not be saved, is enough.
  const bool full = result.outcome == BuildOutcome::Written && result.failed == 0 && result.logSaved;
  return full ? kExitOk : kExitFailed;
}
