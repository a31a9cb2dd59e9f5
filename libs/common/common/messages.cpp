// SPDX-License-Identifier: MIT
#include "common/messages.h"

#include "common/terminalprogress.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Prints application messages as lines on standard error and holds the process-wide messenger. The
// StderrMessenger methods share one print helper, which calls EndBatchProgress before it writes;
// AppMessenger hands out the installed messenger or, while none is set, a static fallback.
void PrintLine(const QString& text) {
  EndBatchProgress();
  // Messages made for Windows message boxes break lines with CR LF.
  const QByteArray utf8 = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).toUtf8();
  std::fprintf(stderr, "%s\n", utf8.constData());
  std::fflush(stderr);
}

Messenger* g_messenger = nullptr;
}  // namespace

void StderrMessenger::show(const QString& text) { PrintLine(text); }

void StderrMessenger::error(const QString& text) { PrintLine(text); }

bool StderrMessenger::ask(const QString& text, Answers) {
  PrintLine(text);
  return answer_;
}

void StderrMessenger::fatal(const QString& text) {
  PrintLine(text);
  std::exit(1);
}

Messenger& AppMessenger() {
  static StderrMessenger fallback;
  return g_messenger ? *g_messenger : fallback;
}

// Only the pointer is kept, so the messenger must outlive its time as the installed one.
void SetAppMessenger(Messenger* messenger) { g_messenger = messenger; }
