// SPDX-License-Identifier: MIT
// cardview: shows a memory card as the console will show it, and what will
// go wrong there, before it goes into the console.
#include "batch.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
// Describes the command line of the tool and hands it to ToolMain together with the two ways to
// run: CardviewBatch and RunCardviewWindow. The option names are declared once with their help and
// named again as headless options, so both places must agree.
ToolInfo CardviewInfo() {
  ToolInfo info;
  info.program = QStringLiteral("cardview");
  info.version = QStringLiteral("1.1");
  info.summary = QStringLiteral("shows a memory card as the console will show it, and what will go wrong there");
  info.usageLines = {
      QStringLiteral("cardview [CARD]                              open the window on CARD (or on the removable card)"),
      QStringLiteral("cardview --report [--json] [--manifest FILE] [--lang en|ja] CARD"),
      QStringLiteral("cardview --export OUTDIR [--lang en|ja] CARD")};
  // The number after each name is how many arguments the option takes: 0 for a switch, 1 for one
  // followed by OUTDIR or FILE.
  info.options = {
      {QStringLiteral("report"),
       0,
       {},
       QStringLiteral("print the card's check, one line per problem and a summary; exit 0 when nothing will go "
                      "wrong, 1 when something will")},
      {QStringLiteral("json"), 0, {}, QStringLiteral("print the check as JSON: every recognised file, every problem")},
      {QStringLiteral("export"), 1, QStringLiteral("OUTDIR"),
       QStringLiteral("write what the console would show as PNG files under OUTDIR")},
      {QStringLiteral("manifest"), 1, QStringLiteral("FILE"),
       QStringLiteral("check the shell's files against this checksum list instead of the built-in one")}};
  info.hasBatch = false;
  // "manifest" is not listed, since it only changes what a check compares with and asks for no
  // output of its own.
  info.headlessOptions = {QStringLiteral("report"), QStringLiteral("json"), QStringLiteral("export")};
  return info;
}
}  // namespace

// The result of ToolMain is the exit code of the process, which the help of --report promises to
// be 0 or 1.
int main(int argc, char** argv) { return ToolMain(argc, argv, CardviewInfo(), CardviewBatch, RunCardviewWindow); }
