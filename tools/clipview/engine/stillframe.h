// SPDX-License-Identifier: MIT
#pragma once
// One still of a DPG file, as `clipview --frame N FILE.dpg --output OUT.png`
// writes it: the frame reached through the seeking path (the GOP index, then
// decoding from the restartable GOP at or before it), widened by the header's
// PixelFormat as playback shows it.
#include <QString>
#include <cstdint>
#include <optional>

#include "common/picture.h"

// The picture of frame `frame` (0-based). nullopt with error set when the
// file cannot be read or played, the frame lies outside it (0 to
// TotalFrame - 1), or the video stream ends before the frame.
std::optional<Picture> StillFrame(const QString& path, int64_t frame, QString* error);

// Writes the picture as a PNG file, whole or not at all. The system's reason
// on failure, empty when written.
QString WritePng(const Picture& picture, const QString& path);
