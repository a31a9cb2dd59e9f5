// SPDX-License-Identifier: MIT
// pictpress: folders of JPEG, PNG and BMP pictures to IPK image packages for
// the shell's image viewer. A window, or --batch without one.
#include "batch.h"
#include "settings.h"
#include "common/cli.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo PictpressInfo() {
  ToolInfo info;
  info.program = QStringLiteral("pictpress");
  info.version = QStringLiteral("1.1 test1");
  info.settings = PictpressSettingsTable().names();
  info.summary = QStringLiteral("image folders to IPK files for the image viewer");
  info.usageLines = {QStringLiteral("pictpress [FOLDER]"),
                     QStringLiteral("pictpress --batch [--settings FILE] [--set Section.Key=Value]... "
                                    "[--output DIR] [--jobs N] [--lang en|ja] FOLDER...")};
  info.options = {{QLatin1String(kOutputOption), 1, QStringLiteral("DIR"),
                   QStringLiteral("batch: folder of the IPK files (default: System.OutputPath)")},
                  {QLatin1String(kJobsOption), 1, QStringLiteral("N"),
                   QStringLiteral("batch: threads of the run, 1 to 256 (default: one per processor core)")}};
  info.places = {{QStringLiteral("cover tool"), CoverToolPath()}};
  return info;
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, PictpressInfo(), PictpressBatch, RunPictpressWindow); }
