// SPDX-License-Identifier: MIT
#pragma once
// cardview --report [--json] [--manifest FILE] [--lang en|ja] CARD
//   the card's check on standard output: one line per problem and a summary
//   (--json: the same as JSON); exit 0 when nothing will go wrong, 1 when
//   something will (or the card cannot be read), 2 for a usage error.
// cardview --export OUTDIR [--lang en|ja] CARD
//   what the console would show, as PNG files under OUTDIR; exit 1 when a
//   picture could not be read or written.
#include <atomic>

#include "common/cli.h"
#include "common/messages.h"

int CardviewBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted);
