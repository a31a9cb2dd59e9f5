// SPDX-License-Identifier: MIT
#pragma once
// Picture listing and loading shared by the picture tools: the picture files
// of a folder in a fixed order with the image viewer's cover file picked out,
// BMP/JPEG/PNG loading into 24-bit pictures, and scaling into a box.
#include <QString>
#include <QStringList>
#include <functional>

#include "common/picture.h"

// The largest picture the loaders and the scaling routines make (768 MB of
// pixels); anything bigger is refused as an absurd or damaged file.
constexpr int64_t MaxPicturePixels = int64_t(1) << 28;

// The largest picture file read: a picture of MaxPicturePixels stored plainly
// at 8 bytes a pixel (16-bit RGBA), with room for headers and chunks.
constexpr int64_t MaxPictureFileBytes = MaxPicturePixels * 8 + (int64_t(1) << 20);

// pictpress lists files only; wallforge and thumbsmith also list subfolders
// that hold a "folder.bmp" (by entry name, "." and ".." included).
enum class ListMode { FilesOnly, WithFolders };

// A folder's pictures in their fixed order and its cover file
// ("_imgview_cover.*", empty when there is none), found together so that a
// listing elsewhere can never swap one folder's cover into another's run.
struct PictureList {
  QStringList names;
  QString cover;
};

// folder ends in "/". The sorted picture list (empty when the folder does not
// exist) and the cover file.
PictureList ListPicturesAndCover(const QString& folder, ListMode mode = ListMode::FilesOnly);
// The sorted picture list alone.
QStringList ListPictures(const QString& folder, ListMode mode = ListMode::FilesOnly);
// The files a picture list takes, as a file dialog's patterns: "*.bmp *.jpg
// *.png" (".jpeg" is not one), so that a dialog offers no file that the list
// would then leave out. The dialog's filter compares without regard to case,
// as the list does.
QString PictureFilePatterns();
// Picture files of the folder whose names are not valid UTF-8. Such names
// cannot be represented, so ListPictures cannot list them; a caller reports
// each of them (shown with replacement characters) instead of dropping it.
QStringList PicturesWithUndecodableNames(const QString& folder);
// Why such a picture is left out, in the run's language, for its report.
QString UndecodableNameReason();
// Why a folder to list is no folder at all, in the run's language ("The
// folder does not exist.", "This is a file, not a folder."), so that a caller
// does not report it as a folder without pictures; empty for a folder.
QString MissingFolderReason(const QString& folder);

// Loads a ".bmp", ".jpg" or ".png" file (extension compared without case) into
// a 24-bit picture. False for any other extension, for anything but a regular
// file (a FIFO or device named like a picture), a file above
// MaxPictureFileBytes and a file its decoder rejects; error then says why in
// a form the caller can show. A null out that still holds storage (the bytes
// of a picture that is done with) has a JPEG decoded into that storage when
// it is large enough, so that picture after picture reuses memory already in
// place instead of fresh pages. A JPEG is read a chunk at a time as it is
// decoded, never held whole.
bool LoadPicture(const QString& path, Picture& out, QString* error = nullptr);

// A picture that its decoder may have made smaller than the file's full size.
struct ReducedPicture {
  Picture picture;
  int fullWidth = 0;  // the file's own size
  int fullHeight = 0;
};
// The smallest size a reduced decode may give, asked with the file's size.
using MinimumDecodeSize = std::function<void(int fullWidth, int fullHeight, int& minWidth, int& minHeight)>;

// Loads like LoadPicture, but a JPEG is decoded at the smallest DCT scale
// (1/8 to 8/8) whose size is at least what minimum asks for; other formats
// load at full size.
bool LoadPictureReduced(const QString& path, const MinimumDecodeSize& minimum, ReducedPicture& out,
                        QString* error = nullptr);

// The size FitToBox scales a srcWidth x srcHeight picture to; false when it
// would exceed MaxPicturePixels or the source has no pixels.
bool FitToBoxSize(int srcWidth, int srcHeight, int boxWidth, int boxHeight, int& w, int& h);
// Scales the whole picture so that it fits the box (up as well as down).
// FitToBox and FitCover give a null picture for a null source and when the
// scaled size would exceed MaxPicturePixels.
Picture FitToBox(const Picture& src, int boxWidth, int boxHeight);
// Scales the whole picture so that it covers the box.
Picture FitCover(const Picture& src, int boxWidth, int boxHeight);
// Area-averaging stretch of the whole picture to w x h.
Picture StretchPicture(const Picture& src, int w, int h);
// The same area average for a large reduction, several times faster: the
// source rows are summed down first, along whole rows, and only the reduced
// rows are summed across. Its rounding can differ from StretchPicture's by
// one in the last bit, so it serves where no stored bytes depend on it.
Picture ShrinkPicture(const Picture& src, int w, int h);
// A black picture of w x h.
Picture MakeBlankBitmap(int w, int h);
