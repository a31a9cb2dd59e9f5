// SPDX-License-Identifier: MIT
#pragma once
// From a loaded picture to everything its IPK record holds: the size limit,
// the four thumbnails, the optional 15-bit error carry and the 64x64 body
// tiles, each payload deflated. Also the screen-sized cover picture.
#include <QString>
#include <cstdint>
#include <vector>

#include "common/compress.h"
#include "common/messages.h"
#include "common/picture.h"
#include "imgdata.h"
#include "settings.h"

// Fill colour of the parts of edge tiles that lie outside the picture.
inline constexpr uint8_t kTileFillRed = 31, kTileFillGreen = 31, kTileFillBlue = 31;
// Payload length of a body format 0 tile: 64 x 64 Pixel15 values.
inline constexpr int kPixel15TileBytes = 64 * 64 * 2;

// Canvas sizes of the cover picture.
inline constexpr int kCoverLong = 256, kCoverShort = 192;

// Replaces the picture by FitToBox into maxWidth x maxHeight when it exceeds
// the box; 0 (or less) in either dimension disables the limit. Never scales
// up.
void LimitSize(Picture& picture, int maxWidth, int maxHeight);

// Spreads the 15-bit rounding error: per channel a carry of the low 3 bits
// runs from pixel to pixel over the whole picture (rows continue it), the sum
// capped at 255.
void PreDither15(Picture& picture);

// Pixel15 values (2 bytes each, little-endian, rows from the top) by plain
// truncation of each channel to 5 bits; bit 15 set.
std::vector<uint8_t> Pack15(const Picture& picture);

// How a block that could not be compressed is reported (%1: zlib's status).
inline const QString kCompressionErrorText = QStringLiteral("ZLIB compression error(%1)");

// Deflates one payload with CompressBlock; a zlib failure is raised as
// ECompressionError, which the run reports as kCompressionErrorText.
std::vector<uint8_t> PackPayload(const std::vector<uint8_t>& payload);
// One tile's payload in the given body format, deflated with a compressor
// kept for many payloads on this thread. A customjpeg payload holds
// quantised coefficients, which a match search only makes larger and slower:
// its bytes are all coded as literals (CompressLiteralsBlock). 15-bit pixels
// repeat, and go through CompressBlock.
std::vector<uint8_t> PackTilePayload(const std::vector<uint8_t>& payload, int bodyFormat, BlockCompressor& compressor);

// The tile at tile column tx, row ty: the fill colour, then the picture's
// pixels from (64 tx, 64 ty) that exist.
void CutTile(const Picture& picture, int tx, int ty, Picture& tile);

// Cuts the picture into 64x64 tiles (edge tiles padded with the fill colour),
// encodes each by img.BodyFormat and packs it into img.tiles. workers threads
// share the tiles (0: one per processor core; 1: all on the calling thread);
// messages are shown on the calling thread in tile order either way.
void EncodeTiles(TImgData& img, Messenger& messenger, unsigned workers = 1);

// The whole preparation of one loaded picture (file name, picture and
// BodyFormat set): size limit, thumbnails, the error carry for format 0 when
// zlib_Dither15bitChk is on, thumbnail packing, body tiles (on workers
// threads, as EncodeTiles).
void PrepareImage(TImgData& img, const PictpressSettings& settings, Messenger& messenger, unsigned workers = 1);

// Replaces the cover picture by its 256x192 (192x256 when narrower than high)
// black canvas with the picture fitted and centred, and returns the packed
// Pixel15 form of that canvas (error carry).
TThumb PrepareCover(Picture& cover);
