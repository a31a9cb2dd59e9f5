// SPDX-License-Identifier: MIT
// langaudit and langaudit-partner: one source, built once per edition of the
// shell (LANGAUDIT_PARTNER selects the partner edition).
//   langaudit [FILE]            the window, checking FILE or a file chosen in the open dialog
//   langaudit --report FILE     the five boxes on standard output, without a window
#include "batch.h"
#include "edition.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
#ifdef LANGAUDIT_PARTNER
const EditionInfo kEdition = DescribeEdition(Edition::Partner);
#else
const EditionInfo kEdition = DescribeEdition(Edition::Standard);
#endif

ToolInfo LangauditInfo() {
  ToolInfo info;
  info.program = kEdition.program;
  info.version = QStringLiteral(LANGAUDIT_VERSION);
  info.summary = kEdition.title + QStringLiteral(": checks a language file of the shell against its message keys.");
  info.usageLines = {kEdition.program + QStringLiteral(" [FILE]"), kEdition.program + QStringLiteral(" --report FILE")};
  info.options = {
      {QStringLiteral("report"), 1, QStringLiteral("FILE"),
       QStringLiteral("print the source, conformed, missing, ignore and duplicate lines; "
                      "exit 0 when none is missing or duplicate, 1 otherwise or when FILE cannot be read")}};
  info.hasBatch = false;
  info.hasSettings = false;
  info.hasLanguage = false;
  info.headlessOptions = {QStringLiteral("report")};
  return info;
}
}  // namespace

int main(int argc, char** argv) {
  return ToolMain(argc, argv, LangauditInfo(), LangauditBatch(kEdition), LangauditWindow(kEdition));
}
