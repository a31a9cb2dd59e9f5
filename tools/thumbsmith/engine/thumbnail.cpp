// SPDX-License-Identifier: MIT
#include "thumbnail.h"

#include <QFileInfo>
#include <algorithm>
#include <new>

#include "common/apppaths.h"
#include "common/pictures.h"
#include "thumbcache.h"

namespace {
constexpr uint8_t kLime[3] = {0, 255, 0};      // blue, green, red
constexpr uint8_t kNearLime[3] = {0, 254, 0};  // what a picture's own lime becomes
const QString kFolderPicture = QStringLiteral("folder.bmp");

// A reduced JPEG decode keeps at least this many source pixels per
// thumbnail pixel in each direction, so the area average still has detail
// to average.
constexpr int kReducedDecodeMargin = 4;

bool IsLime(const uint8_t* p) { return p[0] == kLime[0] && p[1] == kLime[1] && p[2] == kLime[2]; }

Picture LimeBox(int w, int h) {
  Picture box(w, h);
  for (size_t i = 0; i < box.bgr.size(); i += 3) std::copy(kLime, kLime + 3, box.bgr.data() + i);
  return box;
}

// The thumbnail of one box from a picture that may be a reduced decode of a
// fullWidth x fullHeight file: the size comes from the full dimensions, so a
// reduced decode fits exactly as the full picture would.
Picture BoxThumbnail(const Picture& source, int fullWidth, int fullHeight, int boxWidth, int boxHeight) {
  int w = 0, h = 0;
  if (!FitToBoxSize(fullWidth, fullHeight, boxWidth, boxHeight, w, h)) return Picture();
  return PlaceThumbnail(StretchPicture(source, w, h), boxWidth, boxHeight);
}
}  // namespace

DrawPos DrawPosition(int pw, int ph, int boxWidth, int boxHeight) {
  return {std::max(1, (boxWidth - pw) / 2), (boxHeight - ph) / 2};
}

Picture PlaceThumbnail(Picture scaled, int boxWidth, int boxHeight) {
  if (scaled.isNull()) return Picture();
  for (size_t i = 0; i < scaled.bgr.size(); i += 3)
    if (IsLime(scaled.bgr.data() + i)) std::copy(kNearLime, kNearLime + 3, scaled.bgr.data() + i);

  Picture box = LimeBox(boxWidth, boxHeight);
  const DrawPos at = DrawPosition(scaled.width, scaled.height, boxWidth, boxHeight);
  // What lies beyond the box's right (or bottom) edge is cut off.
  const int columns = std::min(scaled.width, boxWidth - at.x);
  const int rows = std::min(scaled.height, boxHeight - at.y);
  for (int y = 0; y < rows; ++y) std::copy_n(scaled.row(y), size_t(columns) * 3, box.pixel(at.x, at.y + y));
  return box;
}

Picture MakeThumbnail(const Picture& picture, int boxWidth, int boxHeight) {
  return PlaceThumbnail(FitToBox(picture, boxWidth, boxHeight), boxWidth, boxHeight);
}

QString EntryPicturePath(const QString& folder, const QString& name) {
  const QString path = folder + name;
  if (!QFileInfo(path).isDir()) return path;
  return FindFileIgnoringCase(WithTrailingSlash(path) + kFolderPicture);
}

EntryThumbs MakeEntryThumbs(const QString& folder, const QString& name, bool largeThumb, JpegDecode decode) {
  EntryThumbs thumbs;
  const int boxWidth = largeThumb ? kLargeThumbWidth : kSmallThumbWidth;
  const int boxHeight = largeThumb ? kLargeThumbHeight : kSmallThumbHeight;
  auto minimumSize = [boxWidth, boxHeight, decode](int fullWidth, int fullHeight, int& minWidth, int& minHeight) {
    int w = 0, h = 0;
    FitToBoxSize(fullWidth, fullHeight, boxWidth, boxHeight, w, h);
    const bool full = decode == JpegDecode::Full;
    minWidth = full ? fullWidth : w * kReducedDecodeMargin;
    minHeight = full ? fullHeight : h * kReducedDecodeMargin;
  };

  ReducedPicture source;
  try {
    thumbs.loaded = LoadPictureReduced(EntryPicturePath(folder, name), minimumSize, source, &thumbs.error);
  } catch (const std::bad_alloc&) {
    thumbs.error = QStringLiteral("Not enough memory for the picture.");
  }
  if (!thumbs.loaded) return thumbs;

  thumbs.small = PackThumbnail(
      BoxThumbnail(source.picture, source.fullWidth, source.fullHeight, kSmallThumbWidth, kSmallThumbHeight));
  if (largeThumb)
    thumbs.large = PackThumbnail(
        BoxThumbnail(source.picture, source.fullWidth, source.fullHeight, kLargeThumbWidth, kLargeThumbHeight));
  return thumbs;
}
