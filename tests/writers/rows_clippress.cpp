// SPDX-License-Identifier: MIT
#include "clippress/engine/run.h"
#include "sourcefixtures.h"
#include "writerrows.h"

// Supplies the one row that presses a generated source.mkv into clip.dpg beside it, with default
// settings and empty hooks; the row succeeds only when the outcome is Written.
std::vector<WriterRow> ClippressRows() {
  return {{"clippress_dpg",
           [](const QString& dir) {
             sourcefixtures::MakeSourceVideo(dir + QStringLiteral("/source.mkv"), {160, 120, {24, 1}, 30, true, true});
             return dir + QStringLiteral("/clip.dpg");
           },
           [](const QString& dir, const QString& output, Messenger& messenger) {
             const PressJob job{dir + QStringLiteral("/source.mkv"), output, PressSettings()};
             return PressClip(job, PressHooks{}, messenger).outcome == PressOutcome::Written;
           }}};
}
