// SPDX-License-Identifier: MIT
// thumbsmith: writes the thumbnail cache "_tsthumb.dat" into each picture
// folder dropped on its window, or given to --batch.
#include "common/apppaths.h"
#include "common/cli.h"
#include "batch.h"
#include "settings.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo ThumbsmithInfo() {
  ToolInfo info;
  info.program = QStringLiteral("thumbsmith");
  info.version = QStringLiteral("1.1");
  info.settings = ThumbSettingsTable().names();
  info.summary = QStringLiteral("writes the thumbnail cache _tsthumb.dat into picture folders");
  info.usageLines = {
      QStringLiteral("thumbsmith [FOLDER...]                      open the window, taking the folders as a drop"),
      QStringLiteral("thumbsmith --batch [--settings FILE] [--set ConvertSettings.LargeThumb=0|1] "
                     "[--lang en|ja] FOLDER...")};
  info.places = {{QStringLiteral("readme files"), CurrentPlaces().dataDir(QStringLiteral("thumbsmith"))}};
  return info;
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, ThumbsmithInfo(), ThumbsmithBatch, RunThumbsmithWindow); }
