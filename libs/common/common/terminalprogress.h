// SPDX-License-Identifier: MIT
#pragma once
// The progress line of a batch run on standard error: one line rewritten in
// place, shown only when standard error is a terminal, and wiped before any
// other line is printed there.
#include <QString>

void ShowBatchProgress(const QString& text);
void EndBatchProgress();
