// SPDX-License-Identifier: MIT
// clippress: makes DPG videos for the console from any video file FFmpeg
// reads. A window, or --batch without one.
#include "batch.h"
#include "settings.h"
#include "common/cli.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo ClippressInfo() {
  ToolInfo info;
  info.program = QStringLiteral("clippress");
  info.version = QStringLiteral("1.1");
  info.settings = PressSettingsTable().names();
  info.summary = QStringLiteral("turns video files into DPG videos for the console");
  info.usageLines = {
      QStringLiteral("clippress [FILE...]                         open the window with the files queued"),
      QStringLiteral("clippress --batch [--settings FILE] [--set PressSettings.Key=Value]... "
                     "[--output DIR|FILE] [options] [--lang en|ja] FILE...")};
  info.options = ClippressOptions();
  return info;
}
}  // namespace

int main(int argc, char** argv) { return ToolMain(argc, argv, ClippressInfo(), ClippressBatch, RunClippressWindow); }
