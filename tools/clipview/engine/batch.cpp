// SPDX-License-Identifier: MIT
#include "batch.h"

#include <cstdio>

#include "dpg.h"
#include "seekindex.h"
#include "stillframe.h"

namespace {
// Runs the player's two console jobs, printing a file's header information or saving one frame as
// PNG, and turns each outcome into an exit code. ClipViewBatch picks the job from the options;
// wrong arguments go to UsageError, while failures in the work itself go through Refuse and end in
// kExitFailed.
const QString kProgram = QStringLiteral("clipview");

// Standard error has always named the program in front of the reason.
void Refuse(Messenger& messenger, const QString& text) { messenger.error(kProgram + QStringLiteral(": ") + text); }

// The GOP list's lines behind the header's: how many entries it has and
// whether seeking takes it or scans the video stream.
QString GopListLines(const QString& path) {
  TDpgHeader header;
  int64_t fileSize = 0;
  // An unreadable header yields no lines, so nothing is added to the text.
  if (ReadDpgHeader(path, header, fileSize) == 0) return {};
  const GopListVerdict verdict = CheckGopList(path, header, fileSize);
  QString text = QString::asprintf("GOPListEntries=%d\r\n", verdict.entries);
  text += verdict.agrees ? QStringLiteral("GOPListCheck=agrees with the video stream\r\n")
                         : QStringLiteral("GOPListCheck=") + verdict.why +
                               QStringLiteral(", so seeking scans the video stream\r\n");
  return text;
}

int PrintInfo(const QString& path, Messenger& messenger) {
  QString error;
  const QString text = GetDpgInfoText(path, &error);
  if (!error.isEmpty()) {
    Refuse(messenger, error);
    return kExitFailed;
  }
  TDpgHeader header;
  int64_t fileSize = 0;
  // The header is read again to tell failure from success: when it cannot be read, text holds the
  // reason rather than the information.
  if (ReadDpgHeader(path, header, fileSize) == 0) {
    // "file not found." or "Error. no DPG file."
    Refuse(messenger, path + QStringLiteral(": ") + text);
    return kExitFailed;
  }
  // An empty reason means the write succeeded; a failed write to standard output is reported and
  // changes the exit code.
  if (const QString reason = WriteToStream(stdout, (text + GopListLines(path)).toUtf8()); !reason.isEmpty()) {
    Refuse(messenger, path + QStringLiteral(": cannot write the information: ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}

int WriteStill(const CommandLine& cl, Messenger& messenger) {
  if (cl.positional.size() != 1 || !cl.has(QStringLiteral("output")))
    return UsageError(kProgram, QStringLiteral("--frame N takes one file and --output OUT.png"));
  bool number = false;
  const qlonglong frame = cl.value(QStringLiteral("frame")).toLongLong(&number);
  // Only text that is not a number is refused here; a negative or too large frame number is passed
  // on to StillFrame.
  if (!number) return UsageError(kProgram, QStringLiteral("--frame takes a frame number (0 for the first)"));
  const QString path = cl.positional.first();
  QString error;
  const std::optional<Picture> picture = StillFrame(path, frame, &error);
  if (!picture) {
    Refuse(messenger, error);
    return kExitFailed;
  }
  if (const QString reason = WritePng(*picture, cl.value(QStringLiteral("output"))); !reason.isEmpty()) {
    Refuse(messenger, cl.value(QStringLiteral("output")) + QStringLiteral(": ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}
}  // namespace

int ClipViewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>&) {
  // Tested first, because --output is valid only together with --frame; past this point it is an
  // error.
  if (cl.has(QStringLiteral("frame"))) return WriteStill(cl, messenger);
  if (cl.has(QStringLiteral("output"))) return UsageError(kProgram, QStringLiteral("--output goes with --frame N"));
  if (!cl.positional.isEmpty())
    return UsageError(kProgram, QStringLiteral("--info takes one file and no other arguments"));
  return PrintInfo(cl.value(QStringLiteral("info")), messenger);
}
