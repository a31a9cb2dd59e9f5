// SPDX-License-Identifier: MIT
#include "batch.h"

#include <cstdio>

#include "card.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"
#include "pictures.h"
#include "report.h"

namespace {
// Runs cardview without a window: it checks the command line, scans one card, then prints the
// report or exports the pictures. CardviewBatch sets the order, and a step that fails ends the run
// with its exit code. The interrupted flag is polled by the scan and by the export.
const QString kProgram = QStringLiteral("cardview");

// An empty result means that the reason has already gone to the messenger, so the caller only has
// to return the exit code.
std::optional<TChecksumList> ChecksumsFor(const CommandLine& cl, Messenger& messenger) {
  if (!cl.has(QStringLiteral("manifest"))) return BuiltInManifest();
  QString error;
  auto list = ReadManifestFile(cl.value(QStringLiteral("manifest")), &error);
  if (!list) messenger.error(error);
  return list;
}

int Report(const CardReport& report, bool json, Messenger& messenger) {
  const QByteArray text = json ? FormatJsonReport(report) : FormatTextReport(report);
  if (const QString reason = WriteToStream(stdout, text); !reason.isEmpty()) {
    messenger.error(GetMLStr(QStringLiteral("Cannot write the report: |報告を書き出せません：")) + reason);
    return kExitFailed;
  }
  // A report that was written in full still ends with kExitFailed when it lists a problem or the
  // scan was cancelled.
  return report.problems.isEmpty() && !report.cancelled ? kExitOk : kExitFailed;
}

int Export(const CardReport& report, const QString& outDir, Messenger& messenger,
           const std::atomic<bool>& interrupted) {
  const QStringList failures = ExportCard(report, outDir, [&interrupted] { return interrupted.load(); });
  for (const QString& line : failures) messenger.error(line);
  // An interrupted export counts as failed even if no picture did.
  return failures.isEmpty() && !interrupted ? kExitOk : kExitFailed;
}
}  // namespace

int CardviewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  const bool exporting = cl.has(QStringLiteral("export"));
  const bool reporting = cl.has(QStringLiteral("report")) || cl.has(QStringLiteral("json"));
  // Equal flags mean that both modes were asked for or neither was; --json alone counts as
  // reporting.
  if (exporting == reporting)
    return UsageError(kProgram, QStringLiteral("give either --report (or --json) or --export OUTDIR"));
  if (cl.positional.size() != 1) return UsageError(kProgram, QStringLiteral("give exactly one CARD folder"));
  const auto checksums = ChecksumsFor(cl, messenger);
  if (!checksums) return kExitFailed;
  RunHooks<CardProgress> hooks;
  hooks.cancelRequested = [&interrupted] { return interrupted.load(); };
  hooks.progress = [](const CardProgress& p) {
    // The index starts at 0, so the first of 12 files shows as 1/12. The file name is filled in
    // last, so a %1 inside it is not taken for a placeholder.
    ShowBatchProgress(QStringLiteral("%1/%2 %3").arg(p.index + 1).arg(p.count).arg(p.file));
  };
  const CardReport report = ScanCard({AbsoluteArgument(cl.positional.first()), *checksums}, hooks, messenger);
  EndBatchProgress();
  if (report.folders.isEmpty()) return kExitFailed;  // the card could not be read; the messenger said why
  if (exporting) return Export(report, AbsoluteArgument(cl.value(QStringLiteral("export"))), messenger, interrupted);
  return Report(report, cl.has(QStringLiteral("json")), messenger);
}
