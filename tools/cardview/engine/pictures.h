// SPDX-License-Identifier: MIT
#pragma once
// The pictures a recognised file shows on the console, decoded at the
// console's 15-bit colour, and their PNG export:
//   PATH.ipk/NNN.png         picture NNN (1-based, the order of the records)
//   PATH.ipk/NNN.thumb.png   its first thumbnail
//   PATH.ipk/cover.png       the cover, when the package has one
//   PATH/bgpack.dat/NNN.png  every screen image in file order
//   PATH/_tsthumb.dat/NNN.png and names.txt   every entry's 48x32 thumbnail
//   PATH.dpg/thumbnail.png   the video's thumbnail
// Each 5-bit channel is widened to 8 bits as (v << 3) | (v >> 2); a
// transparent pixel (a 0 in the thumbnail cache) has alpha 0.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>

#include "card.h"
#include "common/pixel15image.h"

// One picture of a file, decoded only when shown or exported.
struct CardPicture {
  QString label;     // "12 sunset.jpg", "entry 3, bottom screen", ...
  QString fileName;  // its name in the export: "012.png", "cover.png", ...
  // Decodes the picture; nullopt with the reason when it cannot be read.
  std::function<std::optional<Pixel15Image>(QString* error)> decode;
};

// The pictures of a file, in export order. A damaged file gives those that
// could be found (each may still fail to decode).
QList<CardPicture> PicturesOf(const QString& root, const CardFile& file);
// The names of a thumbnail cache's entries, one line each, for names.txt.
QStringList ThumbCacheNames(const QString& path);

// The picture widened to 8-bit colour with alpha.
QImage ToImage(const Pixel15Image& image);

// Writes every recognised file's pictures under outDir. Returns the reasons
// of what could not be decoded or written (one line each, English, with the
// file); empty when everything was written.
QStringList ExportCard(const CardReport& report, const QString& outDir, const std::function<bool()>& stop = {});
