// SPDX-License-Identifier: MIT
#include "batch.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"
#include "outputs.h"
#include "settings.h"

namespace {
// Presses one or more videos from the command line without a window. ClippressBatch settles all
// that can be refused first: overrides and stored settings, the options on top of them, the check
// of the result, then the output paths. A problem in any of these returns a usage error before the
// first video is converted. The videos are then pressed one at a time in command-line order, each
// followed by its summary line. One table of number options feeds both the parser's list and
// ApplyOptions.
const QString kProgram = QStringLiteral("clippress");

// A whole-number option and the setting it stands for.
struct NumberOption {
  const char* name;
  const char* valueName;
  // A pointer to member lets one loop set any of these settings. The fit and mono options take a
  // word or no value, so they are handled outside the table.
  int PressSettings::*member;
  const char* help;
};
// The ranges in the help are text only. ApplyOptions checks just that a value is a whole number;
// SettingsProblem judges the finished settings.
const NumberOption kNumberOptions[] = {
    {"dpg", "0..4", &PressSettings::DpgVersion, "DPG version for older players (default 4)"},
    {"fps", "N", &PressSettings::FramesPerSecond, "frames per second, 1 to 24 (default: the source's, at most 24)"},
    {"gop", "N", &PressSettings::GopLength, "frames of a GOP (default 15)"},
    {"video-kbps", "N", &PressSettings::VideoKbps, "video bit rate, 32 to 512 (default 256)"},
    {"quality", "Q", &PressSettings::Quality, "a fixed quantiser 1 (best) to 31 in place of the bit rate"},
    {"thumb-at", "PERCENT", &PressSettings::ThumbAtPercent, "where the thumbnail is taken (default 10)"},
    {"audio-rate", "HZ", &PressSettings::AudioRate, "MP2 sample rate (default 32000)"},
    {"audio-kbps", "N", &PressSettings::AudioKbps, "MP2 bit rate (default 128)"},
};
constexpr char kOutputOption[] = "output";
constexpr char kFitOption[] = "fit";
constexpr char kMonoOption[] = "mono";

// Applies the options to the settings; a usage text on a bad value.
QString ApplyOptions(const CommandLine& cl, PressSettings& s) {
  for (const NumberOption& o : kNumberOptions) {
    // An option that is absent leaves the loaded setting as it was.
    if (!cl.has(QLatin1String(o.name))) continue;
    bool ok = false;
    // toInt clears ok for an empty value, a fraction or a number too big for int, so "--fps
    // 23.976" is refused here.
    const int value = cl.value(QLatin1String(o.name)).toInt(&ok);
    if (!ok) return QStringLiteral("--%1 needs a whole number").arg(QLatin1String(o.name));
    s.*o.member = value;
  }
  if (cl.has(QLatin1String(kFitOption))) {
    const QString fit = cl.value(QLatin1String(kFitOption));
    if (fit == QLatin1String("letterbox"))
      s.Fit = int(FitMode::Letterbox);
    else if (fit == QLatin1String("crop"))
      s.Fit = int(FitMode::Crop);
    else
      return QStringLiteral("--fit needs letterbox or crop");
  }
  if (cl.has(QLatin1String(kMonoOption))) s.Mono = true;
  // An empty text means success. After an error the settings may be partly changed, so the caller
  // must not go on with them.
  return {};
}

// Where the DPG files go: --output as a folder, or as the file itself for a
// single video; else the settings' folder, else beside each source.
std::optional<OutputRequest> RequestedOutputs(const CommandLine& cl, const PressSettings& s, QString* error) {
  const QString output = cl.value(QLatin1String(kOutputOption));
  // An existing folder wins over the ending: a folder named clips.dpg is used as a folder, while a
  // new name such as out.DPG is taken as the file.
  const bool toFile =
      !output.isEmpty() && !QFileInfo(output).isDir() && output.endsWith(QLatin1String(".dpg"), Qt::CaseInsensitive);
  if (toFile && cl.positional.size() != 1) {
    *error = QStringLiteral("--output names a file, but there are several videos");
    return std::nullopt;
  }
  // Reached by a missing folder or a name with another ending, such as out.avi. Folders are not
  // created here.
  if (!output.isEmpty() && !toFile && !QFileInfo(output).isDir()) {
    *error = QStringLiteral("--output needs a folder that exists, or a .dpg file for one video");
    return std::nullopt;
  }
  // A folder from --output replaces the settings' one; the last field is filled only when a single
  // file was named.
  return OutputRequest{cl.positional, output.isEmpty() ? s.OutputFolder : output, toFile ? output : QString()};
}

// The index counts from 0 and is shown from 1: index 0 of 3 with 50 of 200 frames gives "[1/3]
// name  50/200 (25%)".
void ShowProgress(int index, int count, const QString& name, const PressProgress& p) {
  QString text = QStringLiteral("[%1/%2] %3  %4").arg(index + 1).arg(count).arg(name).arg(p.frames);
  // Without an estimate only the frame count is shown, which also avoids dividing by zero. The
  // frames may overrun the estimate: 210 of 200 would be 105, shown as 100.
  if (p.estimated > 0)
    text += QStringLiteral("/%1 (%2%)").arg(p.estimated).arg(std::min<int64_t>(100, p.frames * 100 / p.estimated));
  ShowBatchProgress(text);
}
}  // namespace

QList<CliOption> ClippressOptions() {
  QList<CliOption> options{{QLatin1String(kOutputOption), 1, QStringLiteral("DIR|FILE"),
                            QStringLiteral("batch: folder of the DPG files, or the file for one video "
                                           "(default: PressSettings.OutputFolder, else beside each video)")}};
  for (const NumberOption& o : kNumberOptions)
    options << CliOption{QLatin1String(o.name), 1, QLatin1String(o.valueName),
                         QStringLiteral("batch: ") + QLatin1String(o.help)};
  options << CliOption{QLatin1String(kFitOption), 1, QStringLiteral("letterbox|crop"),
                       QStringLiteral("batch: black bars around the whole picture (default), or crop to fill")}
          << CliOption{QLatin1String(kMonoOption), 0, {}, QStringLiteral("batch: one sound channel")};
  return options;
}

QString BatchSummaryLine(const PressResult& r) {
  switch (r.outcome) {
    case PressOutcome::Written:
      // Both languages share one string, split by the bar. The arguments are filled in after
      // GetMLStr, so both halves need the same placeholders.
      return GetMLStr(QStringLiteral("%1: written, %2 frames at %3 frames per second.|%1: 作成しました（%2 "
                                     "フレーム、毎秒 %3 フレーム）。"))
          .arg(r.output)
          .arg(r.frames)
          .arg(r.framesPerSecond, 0, 'f', 3);
    case PressOutcome::Failed:
      return GetMLStr(QStringLiteral("%1: failed, no file written.|%1: 失敗したため、ファイルは作成されませんでした。"))
          .arg(r.output);
    case PressOutcome::Cancelled:
      return GetMLStr(
                 QStringLiteral("%1: stopped, no file written.|%1: 中止したため、ファイルは作成されませんでした。"))
          .arg(r.output);
  }
  return {};
}

int ClippressBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (cl.positional.isEmpty()) return UsageError(kProgram, QStringLiteral("--batch needs at least one FILE"));
  IniFile ini(SettingsPath());
  // Overrides go into ini before the load so that the load sees them. Options come later and win:
  // a GOP length of 12 from --set with --gop 10 gives 10.
  if (const QString error = PressSettingsTable().applyOverrides(cl.sets, ini); !error.isEmpty())
    return UsageError(kProgram, error);
  PressSettings settings = PressSettingsTable().load(ini);
  if (const QString error = ApplyOptions(cl, settings); !error.isEmpty()) return UsageError(kProgram, error);
  if (const QString problem = SettingsProblem(settings); !problem.isEmpty()) return UsageError(kProgram, problem);
  QString error;
  const std::optional<OutputRequest> request = RequestedOutputs(cl, settings, &error);
  if (!request) return UsageError(kProgram, error);
  // The outputs are planned for all videos at once, and the loop relies on plan.outputs having the
  // order of cl.positional.
  const OutputPlan plan = PlanOutputs(*request, messenger);
  if (!plan.refusal.isEmpty()) return UsageError(kProgram, plan.refusal);

  bool full = true;
  const int count = int(cl.positional.size());
  for (int i = 0; i < count && !interrupted; ++i) {
    const QString source = cl.positional[i];
    PressHooks hooks;
    hooks.progress = [&](const PressProgress& p) { ShowProgress(i, count, QFileInfo(source).fileName(), p); };
    // The loop condition sees an interrupt only between videos; this hook lets PressClip ask
    // during one.
    hooks.cancelRequested = [&interrupted] { return interrupted.load(); };
    const PressResult result = PressClip({source, plan.outputs[size_t(i)].path, settings}, hooks, messenger);
    EndBatchProgress();
    messenger.show(BatchSummaryLine(result));
    // A failed video does not end the batch; the later ones are still pressed and the exit status
    // remembers the failure.
    full = full && result.outcome == PressOutcome::Written;
  }
  // The interrupt is tested again because one that arrives between videos leaves full true
  // although some were never started.
  return full && !interrupted ? kExitOk : kExitFailed;
}
