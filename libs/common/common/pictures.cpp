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

// Lists the pictures of a folder and loads BMP, JPEG and PNG files, fitted to a box where asked.
// Listing filters names by extension, sets cover files apart and sorts the rest. Loading picks a
// decoder by extension: a JPEG is streamed from its open file, the other two are decoded from the
// file's bytes in memory. A decoder reports a fault code with values, which is put into words only
// when the caller wants the error. Pictures are decoded into a local and moved to the caller on
// success.
const QString kCoverPrefix = QStringLiteral("_imgview_cover.");
const QString kCoverBackgroundPrefix = QStringLiteral("_imgview_cover_bg.");
const QString kCoverFramePrefix = QStringLiteral("_imgview_cover_frame.");
const QString kFolderPicture = QStringLiteral("folder.bmp");

// The extension with its dot, lower-cased ("" when the name has none).
QString LowerExtension(const QString& name) {
  // The last dot counts: "a.b.JPG" gives ".jpg".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot).toLower();
}

// The one list of picture extensions: a folder's list and the open dialogs
// take the same files.
const QStringList kPictureExtensions{QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".png")};

// An exact comparison, so ext must come from LowerExtension; ".jpeg" is not in the list.
bool IsPictureExtension(const QString& ext) { return kPictureExtensions.contains(ext); }

// Only the name is lowered, so prefix must be lower-case already. A name shorter than the prefix
// is compared whole and does not match.
bool StartsWithLowered(const QString& name, const QString& prefix) {
  return name.left(prefix.size()).toLower() == prefix;
}

// The parts are joined as they stand, so folder must end with a slash.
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
    // std::sort is not stable, so names the collator finds equal are ordered by their code units:
    // "A.jpg" before "a.jpg".
    return order != 0 ? order < 0 : a < b;
  });
}

// Aspect arithmetic in doubles; Trunc happens only once the value is known to
// be in range.
bool ScaledSize(double w, double h, int& outW, int& outH) {
  // A side that would truncate to 0 becomes 1, so a very flat picture keeps one row: a height of
  // 0.4 gives 1.
  w = std::max(1.0, std::trunc(w));
  h = std::max(1.0, std::trunc(h));
  // Tested in doubles before the casts, since converting a double beyond the range of int is
  // undefined. With each side at least 1, a product within the limit bounds both sides too.
  if (w * h > double(MaxPicturePixels)) return false;
  outW = int(w);
  outH = int(h);
  return true;
}

}  // namespace

bool CheckPictureSize(int64_t width, int64_t height, DecodeFailure& failure) {
  if (width <= 0 || height <= 0) {
    failure = {PictureFault::NoPixels, {}};
    return false;
  }
  // Each side is tested before the product, so two huge values from a damaged header are never
  // multiplied and cannot overflow 64 bits.
  if (width > MaxPicturePixels || height > MaxPicturePixels || width * height > MaxPicturePixels) {
    failure = {PictureFault::TooLarge, {QString::number(width), QString::number(height)}};
    return false;
  }
  return true;
}

namespace {
// Each reason in both languages, "English|Japanese".
QString BilingualText(PictureFault fault) {
  // Every text needs its "|", and both halves must use the same %1 and %2, because
  // DecodeFailureText cuts at the first "|" and fills either half from the same values. Without a
  // default case a compiler can warn when a new fault has no text.
  switch (fault) {
    case PictureFault::NotAPicture:
      return QStringLiteral(
          "Not a picture file (.bmp, .jpg, .png): %1|画像ファイル（.bmp, .jpg, .png）ではありません: %1");
    case PictureFault::NoPixels:
      return QStringLiteral(
          "The picture has no pixels (width or height is 0).|画像に画素がありません（幅か高さが 0 です）。");
    case PictureFault::TooLarge:
      return QStringLiteral("The picture is too large (%1 x %2 pixels).|画像が大きすぎます（%1 x %2 ピクセル）。");
    case PictureFault::NotBmp:
      return QStringLiteral("Not a BMP file.|BMP ファイルではありません。");
    case PictureFault::BmpHeaderSize:
      return QStringLiteral("Unsupported BMP header size %1.|対応していない大きさの BMP ヘッダーです（%1）。");
    case PictureFault::BmpEndsInHeader:
      return QStringLiteral("The BMP file ends inside its header.|BMP ファイルがヘッダーの途中で終わっています。");
    case PictureFault::BmpOs2Compression:
      return QStringLiteral("OS/2 BMP compression %1 is not supported.|OS/2 BMP の圧縮形式 %1 には対応していません。");
    case PictureFault::BmpEmbedded:
      return QStringLiteral(
          "BMP files holding JPEG or PNG data are not supported.|JPEG や PNG のデータを含む BMP ファイルには対応して"
          "いません。");
    case PictureFault::BmpCompression:
      return QStringLiteral("Unknown BMP compression %1.|不明な BMP の圧縮形式です（%1）。");
    case PictureFault::BmpBitFieldsDepth:
      return QStringLiteral(
          "BMP bit fields need 16 or 32 bits per pixel.|BMP のビットフィールドには 16 か 32 "
          "ビット/ピクセルが必要です。");
    case PictureFault::BmpEndsInMasks:
      return QStringLiteral(
          "The BMP file ends inside its colour masks.|BMP ファイルがカラーマスクの途中で終わっています。");
    case PictureFault::BmpFormat:
      return QStringLiteral(
          "BMP with %1 bits per pixel and compression %2 is not supported.|%1 ビット/ピクセル、圧縮形式 %2 の BMP には"
          "対応していません。");
    case PictureFault::BmpNoPixelData:
      return QStringLiteral("The BMP file holds no pixel data.|BMP ファイルに画素データがありません。");
    case PictureFault::BmpTruncated:
      return QStringLiteral("The BMP file is truncated.|BMP ファイルが途中で切れています。");
    case PictureFault::JpegError:
      return QStringLiteral("JPEG error: %1|JPEG エラー: %1");
    case PictureFault::JpegTooShort:
      return QStringLiteral(
          "The JPEG file is truncated: it is too short to hold its %1 x %2 picture.|JPEG ファイルが途中で切れています。"
          "%1 x %2 の画像を収めるには短すぎます。");
    case PictureFault::JpegTruncated:
      return QStringLiteral(
          "The JPEG file is truncated (Premature end of JPEG file).|JPEG ファイルが途中で切れています"
          "（Premature end of JPEG file）。");
    case PictureFault::JpegDamaged:
      return QStringLiteral("The JPEG file is damaged (%1).|JPEG ファイルが壊れています（%1）。");
    case PictureFault::JpegNoData:
      return QStringLiteral(
          "JPEG error: the file holds no picture data.|JPEG エラー: ファイルに画像データがありません。");
    case PictureFault::NotPng:
      return QStringLiteral("Not a PNG file.|PNG ファイルではありません。");
    case PictureFault::PngError:
      return QStringLiteral("PNG error: %1|PNG エラー: %1");
    case PictureFault::PngTooShort:
      return QStringLiteral(
          "The PNG file is truncated: it is too short to hold its %1 x %2 picture.|PNG ファイルが途中で切れています。"
          "%1 x %2 の画像を収めるには短すぎます。");
  }
  // Reached only by a value that is none of the enumerators.
  return QStringLiteral("The picture cannot be read.|画像を読み込めません。");
}
}  // namespace

QString DecodeFailureText(const DecodeFailure& failure, int language) {
  const QString bilingual = BilingualText(failure.fault);
  const qsizetype separator = bilingual.indexOf(u'|');
  // Any language number but Japanese gets the English half.
  const QString text = language == kMLJapanese ? bilingual.mid(separator + 1) : bilingual.left(separator);
  // One pass over the text, so that a value holding "%2" stays as it is.
  const QStringList& v = failure.values;
  // The number of values, not the fault, chooses the call; values past the second are ignored.
  switch (v.size()) {
    case 0:
      return text;
    case 1:
      return text.arg(v[0]);
    default:
      return text.arg(v[0], v[1]);
  }
}

PictureList ListPicturesAndCover(const QString& folder, ListMode mode) {
  PictureList result;
  QStringList& list = result.names;
  const QDir dir(folder);
  // QDir takes an empty path as the current directory, so an empty folder name is turned away
  // before it could list that.
  if (folder.isEmpty() || !dir.exists()) return result;

  QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System;
  if (mode == ListMode::WithFolders) filters |= QDir::Dirs;  // "." and ".." included
  // Sorting is left to SortPictureList, which uses the locale's order.
  const QFileInfoList entries = dir.entryInfoList(filters, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (entry.isDir()) {
      // A folder is listed only when it holds a folder.bmp. This goes for ".." too, so the way up
      // appears only when the parent has one. The continue keeps a folder named "x.jpg" from being
      // taken for a picture.
      if (mode == ListMode::WithFolders && HoldsFolderPicture(folder, name)) list.append(name);
      continue;
    }
    if (!IsPictureExtension(LowerExtension(name))) continue;
    if (StartsWithLowered(name, kCoverPrefix)) {
      // The cover is reported apart and not listed. If there are several, such as a .bmp and a
      // .jpg, the last one met stays.
      result.cover = name;
      continue;
    }
    // The dot that ends each prefix keeps the three kinds apart: "_imgview_cover_bg.png" does not
    // start with "_imgview_cover.", so the order of these tests does not matter.
    if (StartsWithLowered(name, kCoverBackgroundPrefix) || StartsWithLowered(name, kCoverFramePrefix)) continue;
    list.append(name);
  }
  SortPictureList(list);
  return result;
}

QStringList ListPictures(const QString& folder, ListMode mode) { return ListPicturesAndCover(folder, mode).names; }

QString PictureFilePatterns() {
  QStringList patterns;
  // The result is "*.bmp *.jpg *.png".
  for (const QString& extension : kPictureExtensions) patterns << u'*' + extension;
  return patterns.join(u' ');
}

QStringList PicturesWithUndecodableNames(const QString& folder) {
  QStringList names;
  // The directory is read with readdir because the test below needs the raw bytes of each name,
  // which QDir's decoded names no longer show.
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const QByteArray raw(entry->d_name);
    const QString name = QString::fromUtf8(raw);  // undecodable bytes become U+FFFD
    // A name that survives decoding and encoding unchanged can be opened and is skipped. A byte FF
    // becomes U+FFFD, which encodes as EF BF BD, so that name differs from its raw bytes and goes
    // on to the extension test.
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
  // cleanPath drops a trailing slash; with it, a file given as "a.jpg/" would count as missing
  // instead of being reported as a file.
  const QFileInfo entry(QDir::cleanPath(folder));
  if (!entry.exists()) return GetMLStr(QStringLiteral("The folder does not exist.|フォルダが存在しません。"));
  if (!entry.isDir()) return GetMLStr(QStringLiteral("This is a file, not a folder.|フォルダではなくファイルです。"));
  // An empty reason means that the folder is there.
  return {};
}

namespace {
using Decoder = bool (*)(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure);

// Reads the file (regular files only, never more than a picture can need) and
// hands its bytes to decode with the reason slot. False with error set when
// the file cannot be read or decode fails; a decoder's reason is worded in
// the run's language (English where none is chosen).
template <typename Decode>
bool DecodeFile(const QString& path, Decode decode, QString* error) {
  QString reason;
  InputFile file;
  // A failure to open comes back as finished text and is passed on as it is; only a decoder's
  // failure is a code that still needs words.
  if (!file.open(path, MaxPictureFileBytes, reason)) {
    if (error) *error = reason;
    return false;
  }
  DecodeFailure failure;
  if (!decode(file.data(), file.size(), failure)) {
    if (error) *error = DecodeFailureText(failure, LanguageOrEnglish());
    return false;
  }
  return true;
}

// Must cover every entry of kPictureExtensions: an extension added there but not here would be
// listed, yet refused on loading as not a picture.
Decoder DecoderFor(const QString& path) {
  const QString ext = LowerExtension(QFileInfo(path).fileName());
  return ext == QLatin1String(".bmp")   ? DecodeBmp
         : ext == QLatin1String(".jpg") ? DecodeJpeg
         : ext == QLatin1String(".png") ? DecodePng
                                        : nullptr;
}

// The result is false in every case, so that callers can report and return in one statement.
bool NotAPicture(const QString& path, QString* error) {
  if (error) *error = DecodeFailureText({PictureFault::NotAPicture, {path}}, LanguageOrEnglish());
  return false;
}

// A JPEG read as its decoder asks, never whole: minimum, when given, allows
// a reduced decode.
bool LoadJpegStreamed(const QString& path, const MinimumDecodeSize* minimum, ReducedPicture& out, QString* error) {
  InputStream stream;
  QString reason;
  if (!stream.open(path, MaxPictureFileBytes, reason)) {
    if (error) *error = reason;
    return false;
  }
  DecodeFailure failure;
  // The decoder reads through the stream's descriptor, so stream has to stay open until this call
  // returns.
  if (!DecodeJpegFile(stream.descriptor(), uint64_t(stream.size()), minimum, out.picture, out.fullWidth, out.fullHeight,
                      failure)) {
    if (error) *error = DecodeFailureText(failure, LanguageOrEnglish());
    return false;
  }
  return true;
}
}  // namespace

bool LoadPicture(const QString& path, Picture& out, QString* error) {
  const Decoder decoder = DecoderFor(path);
  if (!decoder) return NotAPicture(path, error);
  ReducedPicture loaded;
  // Only a null picture lends its storage. One with pixels keeps them, so that it is still whole
  // if the load fails; a null one stays null but has given its bytes away.
  if (out.isNull()) loaded.picture.bgr = std::move(out.bgr);  // storage to reuse
  // The pointer serves only to recognise a JPEG here; the file itself goes through DecodeJpegFile,
  // and without a minimum it is decoded at full size.
  if (decoder == DecodeJpeg) {
    if (!LoadJpegStreamed(path, nullptr, loaded, error)) return false;
  } else {
    auto decode = [&](const uint8_t* data, size_t size, DecodeFailure& failure) {
      return decoder(data, size, loaded.picture, failure);
    };
    if (!DecodeFile(path, decode, error)) return false;
  }
  out = std::move(loaded.picture);
  return true;
}

bool LoadPictureReduced(const QString& path, const MinimumDecodeSize& minimum, ReducedPicture& out, QString* error) {
  const Decoder decoder = DecoderFor(path);
  if (!decoder) return NotAPicture(path, error);
  ReducedPicture result;
  if (decoder == DecodeJpeg) {
    if (!LoadJpegStreamed(path, &minimum, result, error)) return false;
  } else {
    auto decode = [&](const uint8_t* data, size_t size, DecodeFailure& failure) {
      if (!decoder(data, size, result.picture, failure)) return false;
      // BMP and PNG have no reduced decode, so minimum goes unused and the full size is the
      // picture's own. Callers can then read the two fields alike for each format.
      result.fullWidth = result.picture.width;
      result.fullHeight = result.picture.height;
      return true;
    };
    if (!DecodeFile(path, decode, error)) return false;
  }
  out = std::move(result);
  return true;
}

bool FitToBoxSize(int srcWidth, int srcHeight, int boxWidth, int boxHeight, int& outW, int& outH) {
  if (srcWidth <= 0 || srcHeight <= 0) return false;
  const double x = double(srcHeight) / double(srcWidth);
  // The full box height is tried first. In a 100 x 100 box a 200 x 400 source has x = 2 and gets
  // 50 x 100. A 400 x 300 source has x = 0.75 and would be 133 wide, so the width is set to 100
  // and the height to 75.
  double w = std::trunc(double(boxHeight) / x);
  double h = boxHeight;
  // The width is already truncated, so 100.6 in a box 100 wide counts as fitting and keeps the
  // full height.
  if (w > boxWidth) {
    w = boxWidth;
    h = x * boxWidth;
  }
  return ScaledSize(w, h, outW, outH);
}

Picture FitToBox(const Picture& src, int boxWidth, int boxHeight) {
  if (src.isNull()) return Picture();
  int outW = 0, outH = 0;
  // A null picture stands for a null source and for a result above MaxPicturePixels alike.
  if (!FitToBoxSize(src.width, src.height, boxWidth, boxHeight, outW, outH)) return Picture();
  return StretchPicture(src, outW, outH);
}

Picture FitCover(const Picture& src, int boxWidth, int boxHeight) {
  if (src.isNull()) return Picture();
  const double x = double(src.height) / double(src.width);
  double w, h;
  // The opposite choice to FitToBoxSize: the side that falls short is filled and the other spills
  // over. For a 100 x 100 box a 400 x 300 source gives 133 x 100 and a 200 x 400 source 100 x 200.
  // Nothing is cropped here.
  if (double(boxHeight) / double(boxWidth) > x) {
    w = double(boxHeight) / x;
    h = boxHeight;
  } else {
    w = boxWidth;
    h = boxWidth * x;
  }
  int outW = 0, outH = 0;
  // The box does not bound the side that spills over, so a long, thin source can exceed the limit
  // even with a small box.
  if (!ScaledSize(w, h, outW, outH)) return Picture();
  return StretchPicture(src, outW, outH);
}

// A negative side becomes 0, because Picture casts it to size_t, where it would turn into a huge
// size. The zeroed bytes make the picture black.
Picture MakeBlankBitmap(int w, int h) { return Picture(std::max(w, 0), std::max(h, 0)); }
