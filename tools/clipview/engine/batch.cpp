// SPDX-License-Identifier: MIT
#include "batch.h"

#include <cstdio>

#include "dpg.h"

namespace {
const QString kProgram = QStringLiteral("clipview");

// Standard error has always named the program in front of the reason.
void Refuse(Messenger& messenger, const QString& text) { messenger.error(kProgram + QStringLiteral(": ") + text); }
}  // namespace

int ClipViewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>&) {
  if (!cl.positional.isEmpty())
    return UsageError(kProgram, QStringLiteral("--info takes one file and no other arguments"));
  const QString path = cl.value(QStringLiteral("info"));
  QString error;
  const QString text = GetDpgInfoText(path, &error);
  if (!error.isEmpty()) {
    Refuse(messenger, error);
    return kExitFailed;
  }
  TDpgHeader header;
  int64_t fileSize = 0;
  if (ReadDpgHeader(path, header, fileSize) == 0) {
    // "file not found." or "Error. no DPG file."
    Refuse(messenger, path + QStringLiteral(": ") + text);
    return kExitFailed;
  }
  if (const QString reason = WriteToStream(stdout, text.toUtf8()); !reason.isEmpty()) {
    Refuse(messenger, path + QStringLiteral(": cannot write the information: ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}
