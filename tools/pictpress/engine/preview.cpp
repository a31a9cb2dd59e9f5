// SPDX-License-Identifier: MIT
#include "preview.h"

#include <algorithm>
#include <cstring>

#include "common/compress.h"
#include "customjpeg.h"
#include "imgdata.h"
#include "prepare.h"

namespace {
constexpr uint8_t kFifteenBitMask = 0xF8;  // the channel bits a Pixel15 keeps

// Copies the part of the tile that lies inside the picture back onto it.
void PutPreviewTile(const Picture& tile, int tx, int ty, Picture& picture) {
  const int left = tx * kTileSide, top = ty * kTileSide;
  // An edge tile is wider or taller than what is left of the picture: at width 100 the second
  // column starts at 64 and copies 36 pixels, dropping the fill.
  const int w = std::min(kTileSide, picture.width - left);
  const int h = std::min(kTileSide, picture.height - top);
  for (int y = 0; y < h; ++y) std::memcpy(picture.pixel(left, top + y), tile.row(y), size_t(w) * 3);
}

// Encodes one tile; leaves in it what the console would show.
std::vector<uint8_t> EncodePreviewTile(Picture& tile, int bodyFormat, const CustomJpegEncoder& jpeg,
                                       Messenger& messenger) {
  switch (bodyFormat) {
    case kBodyPixel15: {
      std::vector<uint8_t> payload = Pack15(tile);
      // Pack15 drops the same low three bits, so only the display changes: 255 shows as 248.
      for (uint8_t& channel : tile.bgr) channel &= kFifteenBitMask;
      return payload;
    }
    case kBodyJpeg444:
      return jpeg.EncodeTile444(tile, true, messenger);
    case kBodyJpeg420:
      return jpeg.EncodeTile420(tile, true, messenger);
    default:
      return {};
  }
}
}  // namespace

PreviewResult EncodePreview(const Picture& source, int formatPosition, bool dither, int quality, Messenger& messenger) {
  PreviewResult result;
  result.shown = source;
  const int bodyFormat = BodyFormatOfListPosition(formatPosition);
  const CustomJpegEncoder jpeg(quality);
  // The carry runs on across tile borders, so it must pass over the whole picture before any tile
  // is cut.
  if (bodyFormat == kBodyPixel15 && dither) PreDither15(result.shown);

  // Rounded up, so a width of 65 gives two columns.
  const int tilesX = (source.width + kTileSide - 1) / kTileSide;
  const int tilesY = (source.height + kTileSide - 1) / kTileSide;
  Picture tile(kTileSide, kTileSide);
  BlockCompressor compressor;
  for (int ty = 0; ty < tilesY; ++ty) {
    for (int tx = 0; tx < tilesX; ++tx) {
      // Cutting from the picture being overwritten works because tiles do not overlap: each is
      // read before its own result is put back.
      CutTile(result.shown, tx, ty, tile);
      const std::vector<uint8_t> payload = EncodePreviewTile(tile, bodyFormat, jpeg, messenger);
      try {
        if (!payload.empty()) result.packedTotal += int64_t(PackTilePayload(payload, bodyFormat, compressor).size());
      } catch (const ECompressionError& e) {
        messenger.error(kCompressionErrorText.arg(e.status));
        // The failing tile is not put back: it and the later ones keep their unencoded pixels, and
        // packedTotal covers only the tiles before it.
        return result;  // reported once; the preview shows the tiles made so far
      }
      PutPreviewTile(tile, tx, ty, result.shown);
    }
  }
  return result;
}
