// SPDX-License-Identifier: MIT
#pragma once
// One entry's thumbnails: its picture fitted into the 48x32 and 64x48 boxes
// and drawn on a lime (transparent) background, then packed into blocks.
#include <QString>

#include "common/padded.h"
#include "common/picture.h"

// Top-left corner of a scaled picture of pw x ph drawn into a box of w x h:
// centred, but never in column 0, which stays transparent. A picture as wide
// as the box therefore loses its rightmost column.
struct DrawPos {
  int x = 0;
  int y = 0;
  bool operator==(const DrawPos&) const = default;
};
DrawPos DrawPosition(int pw, int ph, int boxWidth, int boxHeight);

// The thumbnail of a picture: fitted into the box (up or down, aspect kept),
// every pure lime pixel turned to green 254, drawn at DrawPosition on a box
// of lime. A null picture gives a null thumbnail.
Picture MakeThumbnail(const Picture& picture, int boxWidth, int boxHeight);

// The same for a picture already scaled to fit the box.
Picture PlaceThumbnail(Picture scaled, int boxWidth, int boxHeight);

// The file an entry's thumbnails come from: folder + name for a picture file,
// folder + name + "/folder.bmp" for a picture subfolder ("." and ".."
// included). folder ends in "/".
QString EntryPicturePath(const QString& folder, const QString& name);

// An entry's two blocks. A picture that does not load leaves both blocks
// empty (PackedSize 0) and error says why.
struct EntryThumbs {
  TZLIB small;
  TZLIB large;
  bool loaded = false;
  QString error;
};

// How an entry's JPEG is decoded: at the smallest DCT scale that still has
// twice the pixels of the largest thumbnail made in each direction (fast,
// within one 5-bit step of the full decode on photos), or at full scale.
enum class JpegDecode { Reduced, Full };

// Loads the entry's picture and packs its small thumbnail, and its large one
// when largeThumb is set. Throws ECompressionError.
EntryThumbs MakeEntryThumbs(const QString& folder, const QString& name, bool largeThumb,
                            JpegDecode decode = JpegDecode::Reduced);
