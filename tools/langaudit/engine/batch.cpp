// SPDX-License-Identifier: MIT
#include "batch.h"

#include <cstdio>

#include "langcheck.h"

namespace {
int Report(const EditionInfo& edition, const CommandLine& cl, Messenger& messenger) {
  if (!cl.positional.isEmpty())
    return UsageError(edition.program, QStringLiteral("--report takes one file and no other arguments"));
  QString error;
  const auto boxes = RunCheck(cl.value(QStringLiteral("report")), edition.keys, &error);
  if (!boxes) {
    // Standard error has always named the program in front of the reason.
    messenger.error(edition.program + QStringLiteral(": ") + error);
    return kExitFailed;
  }
  if (const QString reason = WriteToStream(stdout, FormatReport(*boxes)); !reason.isEmpty()) {
    messenger.error(edition.program + QStringLiteral(": Cannot write the report: ") + reason);
    return kExitFailed;
  }
  // The report stays as the shell sees the file; why it is empty goes beside it.
  if (boxes->noCarriageReturn)
    messenger.error(edition.program + QStringLiteral(": ") + cl.value(QStringLiteral("report")) + QStringLiteral(": ") +
                    NoCarriageReturnWarning());
  return PassesCheck(*boxes) ? kExitOk : kExitFailed;
}
}  // namespace

std::function<int(const CommandLine&, Messenger&, const std::atomic<bool>&)> LangauditBatch(
    const EditionInfo& edition) {
  return [edition](const CommandLine& cl, Messenger& messenger, const std::atomic<bool>&) {
    return Report(edition, cl, messenger);
  };
}
