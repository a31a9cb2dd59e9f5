// SPDX-License-Identifier: MIT
#include "batch.h"

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"

namespace {
// Runs the thumbnail maker over the command line's folders one after another and turns each result
// into a summary line and a part of the exit code. Overrides go into the ini before the settings
// are read, and they are read once, so all folders share them. A folder that fails does not stop
// the ones after it; only the interrupt flag does.
const QString kProgram = QStringLiteral("thumbsmith");

void ShowProgress(int folderIndex, int folderCount, const ThumbProgress& p) {
  ShowBatchProgress(QStringLiteral("[%1/%2] %3/%4 %5")
                        .arg(folderIndex + 1)
                        .arg(folderCount)
                        .arg(p.index + 1)
                        .arg(p.count)
                        .arg(p.name));
}

// Written alone is not enough: a file of 10 entries with 1 unloadable picture is Written, yet
// makes the exit code a failure.
bool DoneInFull(const ThumbResult& r) {
  return r.outcome == ThumbOutcome::Written && r.unloadable == 0 && r.unnamed == 0;
}
}  // namespace

QString BatchSummaryLine(const ThumbResult& r) {
  switch (r.outcome) {
    case ThumbOutcome::Written:
      return GetMLStr(QStringLiteral("%1: written with %2 entries (%3 without a picture, as it could not be loaded).|"
                                     "%1: %2 項目で作成しました（読み込めなかった %3 項目は画像なし）。"))
          .arg(r.file)
          .arg(r.entries)
          .arg(r.unloadable);
    case ThumbOutcome::NoPictures:
      return GetMLStr(QStringLiteral(
                          "%1: no pictures, no file written.|%1: 画像が無いため、ファイルは作成されませんでした。"))
          .arg(r.folder);
    case ThumbOutcome::Failed:
      return GetMLStr(QStringLiteral(
                          "%1: failed, the file was not written.|%1: 失敗したため、ファイルは作成されませんでした。"))
          .arg(r.file);
    case ThumbOutcome::Cancelled:
      return GetMLStr(QStringLiteral(
                          "%1: stopped, the file was not written.|%1: 中止したため、ファイルは作成されませんでした。"))
          .arg(r.file);
  }
  return {};
}

int ThumbsmithBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (cl.positional.isEmpty()) return UsageError(kProgram, QStringLiteral("--batch needs at least one FOLDER"));
  IniFile ini(SettingsPath());
  if (const QString error = ThumbSettingsTable().applyOverrides(cl.sets, ini); !error.isEmpty())
    return UsageError(kProgram, error);
  const ThumbSettings settings = ThumbSettingsTable().load(ini);

  bool full = true;
  const int folderCount = int(cl.positional.size());
  // Folders not yet started when the flag is set get no summary line.
  for (int f = 0; f < folderCount && !interrupted; ++f) {
    const QString folder = WithTrailingSlash(AbsoluteArgument(cl.positional[f]));
    ThumbHooks hooks;
    hooks.progress = [f, folderCount](const ThumbProgress& p) { ShowProgress(f, folderCount, p); };
    hooks.cancelRequested = [&interrupted] { return interrupted.load(); };
    const ThumbResult result = MakeThumbFile({folder, settings}, hooks, messenger);
    EndBatchProgress();
    messenger.show(BatchSummaryLine(result));
    full = full && DoneInFull(result);
  }
  // The flag is tested again because MakeThumbFile does not ask for a stop after its last entry:
  // an interrupt there can leave every folder Written and still has to give kExitFailed.
  return full && !interrupted ? kExitOk : kExitFailed;
}
