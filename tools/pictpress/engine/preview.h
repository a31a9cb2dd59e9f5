// SPDX-License-Identifier: MIT
#pragma once
// The image options preview: a picture encoded exactly as the run encodes a
// body, decoded back for display, with a quantiser table of its own.
#include <cstdint>

#include "common/messages.h"
#include "common/picture.h"
#include "settings.h"

struct PreviewResult {
  Picture shown;            // the source's size, each tile as the console shows it (15-bit colour)
  int64_t packedTotal = 0;  // sum of the deflated tile payloads
};

// formatPosition: the format list position; dither: zlib_Dither15bitChk;
// quality: customjpeg_QualityBar (the preview's own quantiser table). A position without
// a body format encodes nothing: the tiles show as cut and count 0 bytes.
PreviewResult EncodePreview(const Picture& source, int formatPosition, bool dither, int quality,
                            Messenger& messenger = AppMessenger());
