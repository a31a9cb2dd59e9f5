// SPDX-License-Identifier: MIT
#include "common/terminalprogress.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {
// Whether the line is on the terminal now; the terminal itself is process-wide.
std::atomic<bool> g_progressShown{false};
}  // namespace

void ShowBatchProgress(const QString& text) {
  if (!isatty(STDERR_FILENO)) return;
  std::fprintf(stderr, "\r\033[K%s", text.toUtf8().constData());
  std::fflush(stderr);
  g_progressShown = true;
}

void EndBatchProgress() {
  if (!g_progressShown.exchange(false)) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}
