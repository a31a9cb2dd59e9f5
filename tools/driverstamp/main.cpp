// SPDX-License-Identifier: MIT
// driverstamp: writes copies of the shell's program files with a DLDI disk
// driver patched in, one pair per driver of the DLDI folder.
#include "batch.h"
#include "common/apppaths.h"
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
  info.headlessOptions = {QStringLiteral("patch")};
  return info;
}

}  // namespace

int main(int argc, char** argv) {
  return ToolMain(argc, argv, DriverStampInfo(), DriverstampBatch, RunDriverstampWindow);
}
