// langaudit and langaudit-partner: one source, built once per edition of the
// shell (LANGAUDIT_PARTNER selects the partner edition).
//   langaudit [FILE]            the window, checking FILE or a file chosen in the open dialog
//   langaudit --report FILE     the five boxes on standard output, without a window
#include <cstdio>

#include "edition.h"
#include "langcheck.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {

#ifdef LANGAUDIT_PARTNER
constexpr Edition kEdition = Edition::Partner;
#else
constexpr Edition kEdition = Edition::Standard;
#endif

// Status of --report: 0 when no key is missing or repeated, 1 otherwise,
// 2 when the file cannot be read or the command line is wrong.
enum ReportStatus { kReportPassed = 0, kReportFailed = 1, kReportUnreadable = 2 };

void PrintError(const EditionInfo& edition, const QString& text) {
  std::fputs((edition.program + QStringLiteral(": ") + text + u'\n').toUtf8().constData(), stderr);
}

int Report(const EditionInfo& edition, const CommandLine& cl) {
  if (!cl.positional.isEmpty())
    return UsageError(edition.program, QStringLiteral("--report takes one file and no other arguments"));
  QString error;
  const auto boxes = RunCheck(cl.value(QStringLiteral("report")), edition.keys, &error);
  if (!boxes) {
    PrintError(edition, error);
    return kReportUnreadable;
  }
  const QByteArray report = FormatReport(*boxes);
  if (const QString reason = WriteToStream(stdout, report); !reason.isEmpty()) {
    PrintError(edition, QStringLiteral("Cannot write the report: ") + reason);
    return kReportUnreadable;
  }
  return PassesCheck(*boxes) ? kReportPassed : kReportFailed;
}

int Window(const EditionInfo& edition, QApplication& app, const CommandLine& cl) {
  TMain window(edition);
  if (!window.FormCreate(cl.positional)) return kExitOk;
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const EditionInfo edition = DescribeEdition(kEdition);
  ToolInfo info;
  info.program = edition.program;
  info.version = QStringLiteral(LANGAUDIT_VERSION);
  info.summary = edition.title + QStringLiteral(": checks a language file of the shell against its message keys.");
  info.usageLines = {edition.program + QStringLiteral(" [FILE]"),
                     edition.program + QStringLiteral(" --report FILE")};
  info.options = {{QStringLiteral("report"), 1, QStringLiteral("FILE"),
                   QStringLiteral("print the source, conformed, missing, ignore and duplicate lines; "
                                  "exit 0 when none is missing or duplicate, 1 otherwise, 2 when unreadable")}};
  info.hasBatch = false;
  info.hasSettings = false;
  return ToolMain(
      argc, argv, info, {QStringLiteral("report")}, [&](const CommandLine& cl) { return Report(edition, cl); },
      [&](QApplication& app, const CommandLine& cl) { return Window(edition, app, cl); });
}
