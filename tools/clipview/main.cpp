// SPDX-License-Identifier: MIT
// clipview: plays DPG video files and shows their header information.
//   clipview [--settings FILE] [FILE.dpg]   plays FILE.dpg, or a file chosen in the open dialog
//   clipview --info FILE.dpg                prints the header information of FILE.dpg
//   clipview --frame N FILE.dpg --output OUT.png   writes the picture of frame N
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
      QStringLiteral("clipview --info FILE.dpg                print the header information of FILE.dpg"),
      QStringLiteral("clipview --frame N FILE.dpg --output OUT.png   write the picture of frame N (0-based)")};
  info.windowKeys = {QStringLiteral("Space                    pause and resume"),
                     QStringLiteral("Left, Right              5 seconds back, forward"),
                     QStringLiteral("Page Up, Page Down       1 minute back, forward"),
                     QStringLiteral("Home                     the start"),
                     QStringLiteral("F, a double-click        full screen; Escape or F leaves it"),
                     QStringLiteral("Up, Down                 volume by 10 %"),
                     QStringLiteral("M                        mute"),
                     QStringLiteral("Ctrl+O, a dropped file   play another file"),
                     QStringLiteral("the position bar         click or drag to go to another place")};
  info.options = {{QStringLiteral("info"), 1, QStringLiteral("FILE.dpg"),
                   QStringLiteral("print the header information and the GOP list's check; exit 1 when the file "
                                  "is missing, unreadable or no DPG file")},
                  {QStringLiteral("frame"), 1, QStringLiteral("N"),
                   QStringLiteral("write the picture of frame N (0-based) of the file to --output as PNG; exit 1 "
                                  "when N lies outside the file")},
                  {QStringLiteral("output"), 1, QStringLiteral("OUT.png"), QStringLiteral("the PNG file of --frame")}};
  info.hasBatch = false;
  info.hasLanguage = false;  // the texts are fixed
  info.headlessOptions = {QStringLiteral("info"), QStringLiteral("frame")};
  return info;
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, ClipViewInfo(), ClipViewBatch, RunClipViewWindow); }
