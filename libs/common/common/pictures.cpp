// SPDX-License-Identifier: MIT
#include "common/pictures.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <dirent.h>

#include "common/apppaths.h"
#include "common/inputfile.h"
#include "common/mltext.h"
#include "common/pictureloaders.h"

namespace {

const QString kCoverPrefix = QStringLiteral("_imgview_cover.");
const QString kCoverBackgroundPrefix = QStringLiteral("_imgview_cover_bg.");
const QString kCoverFramePrefix = QStringLiteral("_imgview_cover_frame.");
const QString kFolderPicture = QStringLiteral("folder.bmp");

// The extension with its dot, lower-cased ("" when the name has none).
QString LowerExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool IsPictureExtension(const QString& ext) {
  return ext == QLatin1String(".bmp") || ext == QLatin1String(".jpg") || ext == QLatin1String(".png");
}

bool StartsWithLowered(const QString& name, const QString& prefix) {
  return name.left(prefix.size()).toLower() == prefix;
}

bool HoldsFolderPicture(const QString& folder, const QString& entry) {
  const QString path = folder + entry + QLatin1Char('/') + kFolderPicture;
  return QFileInfo::exists(FindFileIgnoringCase(path));
}

// Case-insensitive in the user's locale, the order a file list shows; names
// equal but for case keep a fixed order among themselves.
void SortPictureList(QStringList& list) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(list.begin(), list.end(), [&collator](const QString& a, const QString& b) {
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
}

// Aspect arithmetic in doubles; Trunc happens only once the value is known to
// be in range.
bool ScaledSize(double w, double h, int& outW, int& outH) {
  w = std::max(1.0, std::trunc(w));
  h = std::max(1.0, std::trunc(h));
  if (w * h > double(MaxPicturePixels)) return false;
  outW = int(w);
  outH = int(h);
  return true;
}

}  // namespace

bool CheckPictureSize(int64_t width, int64_t height, QString& error) {
  if (width <= 0 || height <= 0) {
    error = QStringLiteral("The picture has no pixels (width or height is 0).");
    return false;
  }
  if (width > MaxPicturePixels || height > MaxPicturePixels || width * height > MaxPicturePixels) {
    error = QStringLiteral("The picture is too large (%1 x %2 pixels).").arg(width).arg(height);
    return false;
  }
  return true;
}

PictureList ListPicturesAndCover(const QString& folder, ListMode mode) {
  PictureList result;
  QStringList& list = result.names;
  const QDir dir(folder);
  if (folder.isEmpty() || !dir.exists()) return result;

  QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
  if (mode == ListMode::WithFolders) filters |= QDir::Dirs;  // "." and ".." included
  const QFileInfoList entries = dir.entryInfoList(filters, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (entry.isDir()) {
      if (mode == ListMode::WithFolders && HoldsFolderPicture(folder, name)) list.append(name);
      continue;
    }
    if (!IsPictureExtension(LowerExtension(name))) continue;
    if (StartsWithLowered(name, kCoverPrefix)) {
      result.cover = name;
      continue;
    }
    if (StartsWithLowered(name, kCoverBackgroundPrefix) || StartsWithLowered(name, kCoverFramePrefix)) continue;
    list.append(name);
  }
  SortPictureList(list);
  return result;
}

QStringList ListPictures(const QString& folder, ListMode mode) { return ListPicturesAndCover(folder, mode).names; }

QStringList PicturesWithUndecodableNames(const QString& folder) {
  QStringList names;
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray raw(entry->d_name);
    const QString name = QString::fromUtf8(raw);  // undecodable bytes become U+FFFD
    if (QFile::encodeName(name) == raw || entry->d_type == DT_DIR) continue;
    if (IsPictureExtension(LowerExtension(name))) names.append(name);
  }
  ::closedir(dir);
  SortPictureList(names);
  return names;
}

QString UndecodableNameReason() {
  return GetMLStr(
      QStringLiteral("The file name is not valid UTF-8, so the picture cannot be opened; rename the file.|"
                     "ファイル名が UTF-8 ではないため、画像を開けません。ファイル名を変えてください。"));
}

QString MissingFolderReason(const QString& folder) {
  const QFileInfo entry(QDir::cleanPath(folder));
  if (!entry.exists()) return GetMLStr(QStringLiteral("The folder does not exist.|フォルダが存在しません。"));
  if (!entry.isDir()) return GetMLStr(QStringLiteral("This is a file, not a folder.|フォルダではなくファイルです。"));
  return {};
}

namespace {
using Decoder = bool (*)(const uint8_t* data, size_t size, Picture& out, QString& error);

// Reads the file (regular files only, never more than a picture can need) and
// hands its bytes to decode with the reason slot. False with error set when
// the file cannot be read or decode fails.
template <typename Decode>
bool DecodeFile(const QString& path, Decode decode, QString* error) {
  QString reason;
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  InputFile file;
  if (!file.open(path, MaxPictureFileBytes, reason)) return fail(reason);
  if (!decode(file.data(), file.size(), reason)) return fail(reason);
  return true;
}

Decoder DecoderFor(const QString& path) {
  const QString ext = LowerExtension(QFileInfo(path).fileName());
  return ext == QLatin1String(".bmp")   ? DecodeBmp
         : ext == QLatin1String(".jpg") ? DecodeJpeg
         : ext == QLatin1String(".png") ? DecodePng
                                        : nullptr;
}

bool NotAPicture(const QString& path, QString* error) {
  if (error) *error = QStringLiteral("Not a picture file (.bmp, .jpg, .png): %1").arg(path);
  return false;
}
}  // namespace

bool LoadPicture(const QString& path, Picture& out, QString* error) {
  const Decoder decoder = DecoderFor(path);
  if (!decoder) return NotAPicture(path, error);
  Picture picture;
  if (out.isNull()) picture.bgr = std::move(out.bgr);  // storage to reuse
  auto decode = [&](const uint8_t* data, size_t size, QString& reason) { return decoder(data, size, picture, reason); };
  if (!DecodeFile(path, decode, error)) return false;
  out = std::move(picture);
  return true;
}

bool LoadPictureReduced(const QString& path, const MinimumDecodeSize& minimum, ReducedPicture& out, QString* error) {
  const Decoder decoder = DecoderFor(path);
  if (!decoder) return NotAPicture(path, error);
  ReducedPicture result;
  auto decode = [&](const uint8_t* data, size_t size, QString& reason) {
    if (decoder == DecodeJpeg)
      return DecodeJpegReduced(data, size, minimum, result.picture, result.fullWidth, result.fullHeight, reason);
    if (!decoder(data, size, result.picture, reason)) return false;
    result.fullWidth = result.picture.width;
    result.fullHeight = result.picture.height;
    return true;
  };
  if (!DecodeFile(path, decode, error)) return false;
  out = std::move(result);
  return true;
}

bool FitToBoxSize(int srcWidth, int srcHeight, int boxWidth, int boxHeight, int& outW, int& outH) {
  if (srcWidth <= 0 || srcHeight <= 0) return false;
  const double x = double(srcHeight) / double(srcWidth);
  double w = std::trunc(double(boxHeight) / x);
  double h = boxHeight;
  if (w > boxWidth) {
    w = boxWidth;
    h = x * boxWidth;
  }
  return ScaledSize(w, h, outW, outH);
}

Picture FitToBox(const Picture& src, int boxWidth, int boxHeight) {
  if (src.isNull()) return Picture();
  int outW = 0, outH = 0;
  if (!FitToBoxSize(src.width, src.height, boxWidth, boxHeight, outW, outH)) return Picture();
  return StretchPicture(src, outW, outH);
}

Picture FitCover(const Picture& src, int boxWidth, int boxHeight) {
  if (src.isNull()) return Picture();
  const double x = double(src.height) / double(src.width);
  double w, h;
  if (double(boxHeight) / double(boxWidth) > x) {
    w = double(boxHeight) / x;
    h = boxHeight;
  } else {
    w = boxWidth;
    h = boxWidth * x;
  }
  int outW = 0, outH = 0;
  if (!ScaledSize(w, h, outW, outH)) return Picture();
  return StretchPicture(src, outW, outH);
}

Picture MakeBlankBitmap(int w, int h) { return Picture(std::max(w, 0), std::max(h, 0)); }
