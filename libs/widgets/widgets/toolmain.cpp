// SPDX-License-Identifier: MIT
#include "widgets/toolmain.h"

#include <QStringDecoder>
#include <cstdio>
#include <optional>

#include "common/mltext.h"
#include "common/tempfiles.h"
#include "widgets/boxmessenger.h"
#include "widgets/windowthreadmessenger.h"

namespace {
void Print(FILE* to, const QString& text) {
  std::fputs(text.toUtf8().constData(), to);
  std::fflush(to);
}

bool RunsWithoutWindow(const CommandLine& cl, const QStringList& headlessOptions) {
  if (cl.batch) return true;
  for (const QString& o : headlessOptions)
    if (cl.has(o)) return true;
  return false;
}

// File names on Linux are bytes, but a name Qt opens is UTF-8: an argument
// that is not valid UTF-8 could only turn into another name (with U+FFFD in
// it), and would be reported later as a file or folder that does not exist.
// The arguments, or nullopt with the first such argument as shown.
std::optional<QStringList> Utf8Arguments(int argc, char** argv, QString& notUtf8) {
  QStringList args;
  for (int i = 1; i < argc; ++i) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    args << utf8(QByteArrayView(argv[i]));
    if (utf8.hasError()) {
      notUtf8 = args.last();
      return std::nullopt;
    }
  }
  return args;
}

// A batch run stops at its next cancel check on Ctrl-C; a headless option
// of the tool's own runs to its end, so its flag is never set.
const std::atomic<bool>& InterruptFlag(const CommandLine& cl) {
  static const std::atomic<bool> never{false};
  return cl.batch ? InstallInterruptFlag() : never;
}

int RunHeadless(int argc, char** argv, const ToolInfo& info, const CommandLine& cl, const BatchMain& batch) {
  QCoreApplication app(argc, argv);
  app.setApplicationName(info.program);
  StderrMessenger messenger;
  SetAppMessenger(&messenger);
  ApplyBatchLanguage(cl);
  if (info.hasSettings)
    if (const QString warning = SettingsFileWarning(cl); !warning.isEmpty()) messenger.error(warning);
  const int status = batch(cl, messenger, InterruptFlag(cl));
  SetAppMessenger(nullptr);
  return status;
}
}  // namespace

int ToolMain(int argc, char** argv, const ToolInfo& info, BatchMain batch, WindowMain window) {
  QString notUtf8;
  const std::optional<QStringList> args = Utf8Arguments(argc, argv, notUtf8);
  if (!args)
    return UsageError(info.program, QStringLiteral("this argument is not valid UTF-8 (shown with U+FFFD): %1\n"
                                                   "A file or folder whose name is not UTF-8 cannot be opened; "
                                                   "rename it.")
                                        .arg(notUtf8));
  QString error;
  const auto cl = ParseCommandLine(*args, info, &error);
  if (!cl) return UsageError(info.program, error);
  if (cl->help) {
    Print(stdout, HelpText(info));
    return kExitOk;
  }
  if (cl->version) {
    Print(stdout, VersionText(info));
    return kExitOk;
  }
  ApplySettingsFile(*cl);
  // However the program ends, no temporary output file stays behind.
  InstallTemporaryFileCleanup();

  if (RunsWithoutWindow(*cl, info.headlessOptions)) return RunHeadless(argc, argv, info, *cl, batch);

  QApplication app(argc, argv);
  app.setApplicationName(info.program);
  // Process-wide reports (a fatal text error, a settings file that cannot be
  // written) may come from a run's worker too: they are shown on the window thread.
  BoxMessenger boxes;
  WindowThreadMessenger messenger(boxes, &app);
  SetAppMessenger(&messenger);
  if (cl->lang == QLatin1String("en")) SetMLType(kMLEnglish);
  if (cl->lang == QLatin1String("ja")) SetMLType(kMLJapanese);
  const int status = window(app, *cl);
  SetAppMessenger(nullptr);
  return status;
}
