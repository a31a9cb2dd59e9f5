// SPDX-License-Identifier: MIT
// wallforge: the shell's background pack "bgpack.dat" from a folder of
// JPEG, PNG and BMP pictures. A window, or --batch without one.
#include "batch.h"
#include "settings.h"
#include "common/apppaths.h"
#include "common/cli.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
// Describes the program to ToolMain and starts it with two handlers, WallforgeBatch for a run
// without a window and RunWallforgeWindow for one with it. The setting names come from
// ConvertSettingsTable, so a key added there shows up here too. The places are worked out at the
// time of the call.
ToolInfo WallforgeInfo() {
  ToolInfo info;
  info.program = QStringLiteral("wallforge");
  info.version = QStringLiteral("1.1 test1");
  info.settings = ConvertSettingsTable().names();
  info.summary = QStringLiteral("a folder of pictures to the shell's background pack bgpack.dat");
  info.usageLines = {
      QStringLiteral("wallforge [FOLDER... | PICTURE]            open the window, taking the paths as a drop"),
      QStringLiteral("wallforge --batch [--settings FILE] [--set ConvertSettings.Key=Value]... "
                     "[--output FILE] [--lang en|ja] FOLDER")};
  info.options = {{QLatin1String(kOutputOption), 1, QStringLiteral("FILE"),
                   QStringLiteral("batch: the pack to write (default: bgpack.dat in the work folder); "
                                  "its log goes beside it")}};
  const ProgramPlaces places = CurrentPlaces();
  // workDir and the file name are joined without a separator, so workDir has to end in one.
  info.places = {{QStringLiteral("readme files"), places.dataDir(QStringLiteral("wallforge"))},
                 {QStringLiteral("background pack"), places.workDir + QLatin1String(kBgPackFileName)},
                 {QStringLiteral("log"), places.logFile}};
  return info;
}
}  // namespace

// WallforgeInfo runs before ToolMain is entered, so it cannot rely on anything ToolMain sets up.
int main(int argc, char** argv) { return ToolMain(argc, argv, WallforgeInfo(), WallforgeBatch, RunWallforgeWindow); }
