#pragma once
// The image options preview: a picture encoded exactly as the run encodes a
// body, decoded back for display. Uses the codec's shared quantiser table, so
// it must not run while a conversion does.
#include <cstdint>

#include "common/messages.h"
#include "common/picture.h"

struct PreviewResult {
  Picture shown;           // the source's size, each tile as the console shows it (15-bit colour)
  int64_t packedTotal = 0; // sum of the deflated tile payloads
};

// The body format the run uses for a format list position (0 zlib, 1
// customjpeg with halved colour); -1 for any other position.
int BodyFormatOfListPosition(int position);

// formatPosition: the format list position; dither: zlib_Dither15bitChk;
// quality: customjpeg_QualityBar (sets the codec's table). A position without
// a body format encodes nothing: the tiles show as cut and count 0 bytes.
PreviewResult EncodePreview(const Picture& source, int formatPosition, bool dither, int quality,
                            Messenger& messenger = AppMessenger());
