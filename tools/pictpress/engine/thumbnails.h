// SPDX-License-Identifier: MIT
#pragma once
// The four thumbnails of an IPK picture and the error-carry 15-bit packing
// that the thumbnails and the cover picture share.
#include <cstdint>
#include <vector>

#include "common/messages.h"
#include "common/picture.h"
#include "imgdata.h"

// Fills picture and ratio of the four thumbnails: the picture area-averaged
// to the FitToBox size of each box of kThumbBoxes (scaled up when smaller),
// a large picture through one intermediate reduction; ratio = thumbnail
// width / picture width.
void MakeThumbnails(TImgData& img);

// Fills raw size, packed size and packed data of the four thumbnails:
// entries 0 and 1 in the 15-bit form when small15 is set, else the palette
// form; entries 2 and 3 the same by large15. A zlib failure is raised as
// ECompressionError, which the run reports as kCompressionErrorText (prepare.h).
void PackThumbnails(TImgData& img, bool small15, bool large15);

// Pixel15 values (little-endian, 2 bytes per pixel, rows from the top) with a
// per-channel error carry running over the whole picture; bit 15 set.
std::vector<uint8_t> Pack15Dither(const Picture& picture);

// The palette payload: colour count n (2 bytes), n Pixel15 colours (bit 15
// set), then one index byte per pixel, rows from the top. The picture is
// first carried down to 5-bit channels, then median-cut to at most 256 colours.
std::vector<uint8_t> PackPalette(const Picture& picture);
