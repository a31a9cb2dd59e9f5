// SPDX-License-Identifier: MIT
#include "prepare.h"

#include <algorithm>
#include <cstring>
#include <future>

#include "common/compress.h"
#include "common/orderedwork.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "common/pixel15.h"
#include "customjpeg.h"
#include "thumbnails.h"

namespace {
// Copies src onto dst with src's top-left corner at (left, top); dst must be
// large enough.
void CopyPicture(const Picture& src, Picture& dst, int left, int top) {
  for (int y = 0; y < src.height; ++y) std::memcpy(dst.pixel(left, top + y), src.row(y), size_t(src.stride()));
}

void FillTile(Picture& tile) {
  uint8_t* p = tile.bgr.data();
  const size_t pixels = size_t(tile.width) * size_t(tile.height);
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    p[0] = kTileFillBlue;
    p[1] = kTileFillGreen;
    p[2] = kTileFillRed;
  }
}
}  // namespace

void CutTile(const Picture& picture, int tx, int ty, Picture& tile) {
  const int left = tx * kTileSide, top = ty * kTileSide;
  const int w = std::min(kTileSide, picture.width - left);
  const int h = std::min(kTileSide, picture.height - top);
  if (w < kTileSide || h < kTileSide) FillTile(tile);  // an inner tile is covered whole
  for (int y = 0; y < h; ++y) std::memcpy(tile.row(y), picture.pixel(left, top + y), size_t(w) * 3);
}

namespace {
std::vector<uint8_t> EncodeTile(Picture& tile, const TImgData& img, Messenger& messenger) {
  switch (img.BodyFormat) {
    case kBodyPixel15:
      return Pack15(tile);
    case kBodyJpeg444:
      return img.jpeg.EncodeTile444(tile, false, messenger);
    case kBodyJpeg420:
      return img.jpeg.EncodeTile420(tile, false, messenger);
    default:
      return {};
  }
}
}  // namespace

void LimitSize(Picture& picture, int maxWidth, int maxHeight) {
  // A hand-edited negative limit counts as no limit, like 0.
  if (maxWidth <= 0 || maxHeight <= 0) return;
  if (picture.width <= maxWidth && picture.height <= maxHeight) return;
  picture = FitToBox(picture, maxWidth, maxHeight);
}

void PreDither15(Picture& picture) {
  int carry[3] = {0, 0, 0};  // blue, green, red
  uint8_t* p = picture.bgr.data();
  const size_t values = picture.bgr.size();
  for (size_t i = 0; i < values; i += 3) {
    for (int c = 0; c < 3; ++c) {
      const int a = p[i + c] + carry[c];
      carry[c] = a & 7;
      p[i + c] = uint8_t(std::min(a, 255));
    }
  }
}

std::vector<uint8_t> Pack15(const Picture& picture) { return PackPixel15(picture, Pixel15Rounding::Truncate); }

std::vector<uint8_t> PackPayload(const std::vector<uint8_t>& payload) {
  return CompressBlock(payload.data(), payload.size());
}

std::vector<uint8_t> PackTilePayload(const std::vector<uint8_t>& payload, int bodyFormat, BlockCompressor& compressor) {
  if (bodyFormat == kBodyJpeg444 || bodyFormat == kBodyJpeg420)
    return CompressLiteralsBlock(payload.data(), payload.size());
  return compressor.compress(payload.data(), payload.size());
}

namespace {
// The packed entries of one row of tiles, with the messages their encoding
// gave in tile order, which the run's thread shows when it takes the row.
struct PackedRow {
  std::vector<TTile> entries;
  QStringList messages;
};

PackedRow PackRow(const TImgData& img, int ty) {
  PackedRow row;
  row.entries.resize(size_t(img.TilesX));
  RecordingMessenger messages;
  Picture tile(kTileSide, kTileSide);
  BlockCompressor compressor;
  for (int tx = 0; tx < img.TilesX; ++tx) {
    CutTile(img.picture, tx, ty, tile);
    const std::vector<uint8_t> payload = EncodeTile(tile, img, messages);
    TTile& entry = row.entries[size_t(tx)];
    entry.rawSize = int(payload.size());
    if (payload.empty()) continue;  // nothing to pack: the entry stays empty
    entry.packed = PackTilePayload(payload, img.BodyFormat, compressor);
    entry.packedSize = int(entry.packed.size());
  }
  row.messages = std::move(messages.shown);
  return row;
}

void TakeRow(TImgData& img, int ty, PackedRow row, Messenger& messenger) {
  std::move(row.entries.begin(), row.entries.end(), img.tiles.begin() + ptrdiff_t(ty) * img.TilesX);
  // A tile's encoding reports nothing but its failures.
  for (const QString& text : row.messages) messenger.error(text);
}
}  // namespace

void EncodeTiles(TImgData& img, Messenger& messenger, unsigned workers) {
  const Picture& picture = img.picture;
  img.TilesX = (picture.width + kTileSide - 1) / kTileSide;
  img.TilesY = (picture.height + kTileSide - 1) / kTileSide;
  img.tiles.assign(size_t(img.TilesX) * size_t(img.TilesY), TTile());
  if (workers == 1) {
    for (int ty = 0; ty < img.TilesY; ++ty) TakeRow(img, ty, PackRow(img, ty), messenger);
    return;
  }
  // Tiles are independent once the picture is final: the workers encode and
  // deflate whole rows of them in any order (a row at a time keeps the
  // hand-overs few), and the rows are taken back in record order.
  const TImgData& source = img;
  const size_t rows = size_t(img.TilesY);
  OrderedWork<PackedRow> work(
      rows, [&source](size_t ty) { return PackRow(source, int(ty)); }, workers, rows);
  for (int ty = 0; ty < img.TilesY; ++ty) TakeRow(img, ty, work.take(size_t(ty)), messenger);
}

void PrepareImage(TImgData& img, const PictpressSettings& settings, Messenger& messenger, unsigned workers) {
  LimitSize(img.picture, settings.MaxWidth, settings.MaxHeight);
  const bool dither = img.BodyFormat == kBodyPixel15 && settings.zlib_Dither15bitChk;
  if (dither || workers == 1) {
    // Thumbnails are scaled before the error carry so that they never carry it.
    MakeThumbnails(img);
    if (dither) PreDither15(img.picture);
    PackThumbnails(img, settings.Thumb4864_15bit, settings.Thumb192256_15bit);
    EncodeTiles(img, messenger, workers);
    return;
  }
  // Otherwise the thumbnails and the tiles only read the picture, and the
  // thumbnails are made beside the tiles instead of holding them up.
  auto thumbnails = std::async(std::launch::async, [&img, &settings] {
    MakeThumbnails(img);
    PackThumbnails(img, settings.Thumb4864_15bit, settings.Thumb192256_15bit);
  });
  EncodeTiles(img, messenger, workers);
  thumbnails.get();
}

TThumb PrepareCover(Picture& cover) {
  const bool portrait = cover.width < cover.height;
  const int canvasWidth = portrait ? kCoverShort : kCoverLong;
  const int canvasHeight = portrait ? kCoverLong : kCoverShort;
  const Picture scaled = FitToBox(cover, canvasWidth, canvasHeight);
  Picture canvas = MakeBlankBitmap(canvasWidth, canvasHeight);
  CopyPicture(scaled, canvas, (canvasWidth - scaled.width) / 2, (canvasHeight - scaled.height) / 2);
  cover = std::move(canvas);

  TThumb packed;
  packed.picture = cover;
  const std::vector<uint8_t> payload = Pack15Dither(cover);
  packed.rawSize = int(payload.size());
  packed.packed = PackPayload(payload);
  packed.packedSize = int(packed.packed.size());
  return packed;
}
