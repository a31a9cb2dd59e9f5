#include "engine/commands.h"

#include <QFile>
#include <QSaveFile>

#include "common/cli.h"
#include "common/messages.h"
#include "engine/dldi.h"
#include "engine/dlditool.h"

namespace {
QString PatchResultText(int result) {
  switch (result) {
    case kDLDIPatched: return QStringLiteral("patched");
    case kDLDIDriverUnusable: return QStringLiteral("driver unusable for this image");
    default: return QStringLiteral("no DLDI stub in the image");
  }
}

bool ReadFile(const QString& path, QByteArray* data, Messenger& messenger) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    messenger.show(path + QStringLiteral("\r\n") +
                   (file.exists() ? QStringLiteral("Cannot read file.") : QStringLiteral("Not found file.")));
    return false;
  }
  *data = file.readAll();
  return true;
}
}  // namespace

int RunCreateCommand(const QString& appDir, Messenger& messenger) {
  CreateRun run;
  run.paths = MakeDriverStampPaths(appDir);
  run.messenger = &messenger;
  ClearLog(run.paths);
  const DriverList list = ListDrivers(run.paths.DriverDir, messenger);
  const bool finished = RunCreateBatch(run, list.drivers);
  return finished && list.refused == 0 && run.failures == 0 ? kExitOk : kExitFailed;
}

int RunPatchCommand(const QString& driverPath, const QString& imagePath, const QString& outputPath,
                    Messenger& messenger, FILE* out) {
  QByteArray driver, image;
  if (!ReadFile(driverPath, &driver, messenger) || !ReadFile(imagePath, &image, messenger)) return kExitFailed;
  const int result = PatchDLDI(image, driver);
  std::fprintf(out, "%d %s\n", result, PatchResultText(result).toUtf8().constData());
  std::fflush(out);
  if (result != kDLDIPatched) {
    messenger.show(QStringLiteral("DLDI tool error."));
    return kExitFailed;
  }
  QSaveFile file(outputPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
    messenger.show(outputPath + QStringLiteral("\r\nCannot write file. ") + file.errorString());
    return kExitFailed;
  }
  return kExitOk;
}
