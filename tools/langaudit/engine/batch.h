// SPDX-License-Identifier: MIT
#pragma once
// langaudit without a window:
//   langaudit --report FILE    the five boxes on standard output
#include <atomic>
#include <functional>

#include "common/cli.h"
#include "common/messages.h"
#include "edition.h"

// The headless entry of one edition: 0 when no key is missing or repeated, 1
// when one is or the file cannot be read (the reason through the messenger),
// 2 for other arguments.
std::function<int(const CommandLine&, Messenger&, const std::atomic<bool>&)> LangauditBatch(const EditionInfo& edition);
