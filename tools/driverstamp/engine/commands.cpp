// SPDX-License-Identifier: MIT
#include "commands.h"

#include <QFileInfo>

#include "common/atomicfile.h"
#include "common/cli.h"
#include "common/inputfile.h"
#include "common/messages.h"
#include "dldi.h"
#include "dlditool.h"

namespace {
// Runs the create and patch jobs without a window and turns their outcomes into exit statuses. The
// create job clears the log, lists the drivers and passes them to the batch; the patch job reads
// both files whole, patches in memory and writes only a patched image. Errors go to the messenger,
// the patch result line to the given stream.
QString PatchResultText(int result) {
  switch (result) {
    case kDLDIPatched:
      return QStringLiteral("patched");
    case kDLDIDriverUnusable:
      return QStringLiteral("driver unusable for this image");
    default:
      return QStringLiteral("no DLDI stub in the image");
  }
}

// On failure data is left as it was, and the message tells a missing file from one that cannot be
// read.
bool ReadFile(const QString& path, qint64 maxBytes, QByteArray* data, Messenger& messenger) {
  QString reason;
  std::optional<QByteArray> bytes = ReadRegularFile(path, maxBytes, reason);
  if (!bytes) {
    messenger.error(
        path + QStringLiteral("\r\n") +
        (QFileInfo::exists(path) ? QStringLiteral("Cannot read file. ") + reason : QStringLiteral("Not found file.")));
    return false;
  }
  *data = std::move(*bytes);
  return true;
}
}  // namespace

int RunCreateCommand(const QString& appDir, Messenger& messenger, std::function<bool()> cancelRequested) {
  const DriverStampPaths paths = MakeDriverStampPaths(appDir);
  CreateHooks hooks;
  hooks.cancelRequested = std::move(cancelRequested);
  // Without a window the log's problem lines go to standard error as well.
  hooks.problemLine = [&messenger](const QString& line) { messenger.error(line); };
  ClearLog(paths);
  const DriverList list = ListDrivers(paths.DriverDir, messenger);
  const CreateResult result = RunCreateBatch({paths, list.drivers}, hooks, messenger);
  if (result.outcome == CreateOutcome::Finished) messenger.show(CreateCompletionText(result));
  // A batch that ran to its end still counts as failed if one driver was refused or one item
  // failed.
  return result.outcome == CreateOutcome::Finished && list.refused == 0 && result.failures == 0 ? kExitOk : kExitFailed;
}

int RunPatchCommand(const QString& driverPath, const QString& imagePath, const QString& outputPath,
                    Messenger& messenger, FILE* out) {
  QByteArray driver, image;
  if (!ReadFile(driverPath, kMaxDriverFileBytes, &driver, messenger) ||
      !ReadFile(imagePath, kMaxProgramImageBytes, &image, messenger))
    return kExitFailed;
  // Changes only the bytes in memory; they reach the disk through outputPath.
  const int result = PatchDLDI(image, driver);
  // The result line is printed once the output is written (or refused), so
  // that "0 patched" never precedes a failure.
  auto printResult = [&] {
    return WriteToStream(out, (QString::number(result) + u' ' + PatchResultText(result) + u'\n').toUtf8());
  };
  if (result != kDLDIPatched) {
    printResult();
    messenger.error(QStringLiteral("DLDI tool error."));
    return kExitFailed;
  }
  // An empty reason means success, here and for the result line.
  if (const QString reason = WriteFileAtomically(outputPath, {image}); !reason.isEmpty()) {
    messenger.error(outputPath + QStringLiteral("\r\nCannot write file. ") + reason);
    return kExitFailed;
  }
  if (const QString reason = printResult(); !reason.isEmpty()) {
    messenger.error(QStringLiteral("Cannot write the result line. ") + reason);
    // The output file is already written by now and stays, although the status reports failure.
    return kExitFailed;
  }
  return kExitOk;
}
