// SPDX-License-Identifier: MIT
// cardsetup: installs or updates the shell on a memory card from the package
// that lies next to the program.
#include "batch.h"
#include "common/apppaths.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
// Describes the program's command line as data and hands it to ToolMain together with two entry
// points, CardsetupBatch for batch mode and RunCardsetupWindow for the window. What ToolMain
// returns becomes the exit status.
ToolInfo CardSetupInfo() {
  ToolInfo info;
  info.program = QStringLiteral("cardsetup");
  info.version = QStringLiteral("1.1");
  info.summary = QStringLiteral("installs or updates the shell on a memory card");
  info.usageLines = {QStringLiteral("cardsetup [--app-dir DIR] [--manifest FILE]          open the window"),
                     QStringLiteral("cardsetup --batch --target DIR [--app-dir DIR] [--manifest FILE] [--lang en|ja] "
                                    "[--option Name=0|1]... [--no-space-check]"),
                     QStringLiteral("cardsetup --write-manifest APPDIR")};
  // The number after each name is 1 where a value follows and 0 for the bare flag, whose value
  // name is then empty. A new option belongs here and, if it changes how the program is called, in
  // usageLines too.
  info.options = {
      {QStringLiteral("target"), 1, QStringLiteral("DIR"),
       QStringLiteral("install onto DIR as the chosen card (batch mode)")},
      {QStringLiteral("app-dir"), 1, QStringLiteral("DIR"),
       QStringLiteral("the folder holding the boot files and the package folder tessaro2/ (default: the work folder)")},
      {QStringLiteral("manifest"), 1, QStringLiteral("FILE"),
       QStringLiteral("check the package against this checksum list instead of the one built in")},
      {QStringLiteral("option"), 1, QStringLiteral("Name=0|1"),
       QStringLiteral("untick (0) or tick (1) a check box by its name, e.g. SetInstallSoftMIDIChk=0 (repeatable)")},
      {QStringLiteral("no-space-check"), 0, QString(),
       QStringLiteral("install without comparing with the card's free space (batch mode; needed where the file system "
                      "tells no size)")},
      {QStringLiteral("write-manifest"), 1, QStringLiteral("APPDIR"),
       QStringLiteral("print the checksum list of the package in APPDIR, the folder --app-dir takes (the boot files "
                      "and tessaro2/), for --manifest")}};
  // Read when the description is built, so the text shows the actual folder that --app-dir falls
  // back to.
  info.places = {{QStringLiteral("work folder"), CurrentPlaces().workDir}};
  // Must be spelled as in the options table above, without the dashes.
  info.headlessOptions = {QStringLiteral("write-manifest")};
  return info;
}

}  // namespace

// CardSetupInfo() is an argument, so it runs in full before ToolMain starts and cannot rely on
// anything ToolMain sets up. The two functions are only passed here, not called.
int main(int argc, char** argv) { return ToolMain(argc, argv, CardSetupInfo(), CardsetupBatch, RunCardsetupWindow); }
