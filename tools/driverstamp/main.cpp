// driverstamp: writes copies of the shell's program files with a DLDI disk
// driver patched in, one pair per driver of the DLDI folder.
#include <QFileInfo>
#include <cstdio>

#include "common/apppaths.h"
#include "common/messages.h"
#include "commands.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo DriverStampInfo() {
  ToolInfo info;
  info.program = QStringLiteral("driverstamp");
  info.version = QStringLiteral("1.1");
  info.summary = QStringLiteral("writes the shell's program files with a DLDI driver patched in");
  info.usageLines = {QStringLiteral("driverstamp [--app-dir DIR]                 open the window"),
                     QStringLiteral("driverstamp --batch [--app-dir DIR] [--lang en|ja]"),
                     QStringLiteral("driverstamp --patch DRIVER.dldi IMAGE.nds OUTPUT.nds")};
  info.options = {
      {QStringLiteral("app-dir"), 1, QStringLiteral("DIR"),
       QStringLiteral("work in DIR instead of the work folder (drivers in DIR/DLDI/, outputs and log in DIR)")},
      {QStringLiteral("patch"), 3, QStringLiteral("DRIVER.dldi IMAGE.nds OUTPUT.nds"),
       QStringLiteral("patch one image with one driver into OUTPUT")}};
  info.places = {{QStringLiteral("work folder"), CurrentPlaces().workDir}};
  return info;
}

QString AppDir(const CommandLine& cl) { return cl.value(QStringLiteral("app-dir"), WorkDir()); }

// Arguments the tool does not take, or a program folder that is not there,
// are usage errors.
bool UsageIsValid(const CommandLine& cl) {
  QString error;
  if (!cl.positional.isEmpty()) {
    error = QStringLiteral("unexpected argument ") + cl.positional.first();
  } else if (!QFileInfo(AppDir(cl)).isDir()) {
    error = QStringLiteral("--app-dir ") + AppDir(cl) + QStringLiteral(" is not a folder");
  }
  if (error.isEmpty()) return true;
  UsageError(QStringLiteral("driverstamp"), error);
  return false;
}

int RunHeadless(const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  StderrMessenger messenger;
  if (cl.has(QStringLiteral("patch"))) {
    const QStringList files = cl.values(QStringLiteral("patch"));
    return RunPatchCommand(files[0], files[1], files[2], messenger, stdout);
  }
  return RunCreateCommand(AppDir(cl), messenger);
}

int RunWindow(QApplication& app, const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  TMain window(AppDir(cl));
  window.show();
  return app.exec();
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, DriverStampInfo(), {QStringLiteral("patch")}, RunHeadless, RunWindow); }
