// SPDX-License-Identifier: MIT
// clipview: plays DPG video files and shows their header information.
//   clipview [--settings FILE] [FILE.dpg]   plays FILE.dpg, or a file chosen in the open dialog
//   clipview --info FILE.dpg                prints the header information of FILE.dpg
#include "batch.h"
#include "settings.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo ClipViewInfo() {
  ToolInfo info;
  info.program = QStringLiteral("clipview");
  info.version = QStringLiteral("1.1");
  info.settings = ClipViewSettingsTable().names();
  info.summary = QStringLiteral("plays DPG video files and shows their header information");
  info.usageLines = {
      QStringLiteral("clipview [--settings FILE] [FILE.dpg]   play FILE.dpg (without it, an open "
                     "dialog asks for one)"),
      QStringLiteral("clipview --info FILE.dpg                print the header information of FILE.dpg")};
  info.options = {{QStringLiteral("info"), 1, QStringLiteral("FILE.dpg"),
                   QStringLiteral("print the header information; exit 1 when the file is missing, unreadable or "
                                  "no DPG file")}};
  info.hasBatch = false;
  info.hasLanguage = false;  // the texts are fixed
  info.headlessOptions = {QStringLiteral("info")};
  return info;
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, ClipViewInfo(), ClipViewBatch, RunClipViewWindow); }
