// SPDX-License-Identifier: MIT
#pragma once
// The two Exif texts that an IPK info block may carry: the image description
// (tag 270) and the date and time (tag 306) of a JPEG file. A small, forgiving
// scan of the first directory of the Exif data; the texts stay raw bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "common/inputfile.h"

struct ExifTexts {
  QByteArray description;  // trimmed, at most 254 bytes
  QByteArray dateTime;     // at most 20 bytes, "YYYY/MM/DD hh:mm:ss"
};

// Reads a ".jpg" file (extension compared without case). The texts when Exif
// data was found (either may be empty); nothing for another extension, a file
// that does not open or one without Exif data.
std::optional<ExifTexts> ReadExif(const QString& path);

// The scan over a file's bytes that ReadExif runs, reading only what it looks
// at (the file is searched a piece at a time up to the marker); every read is
// bounds-checked. False leaves texts as they were.
bool ParseExif(const ByteSource& source, ExifTexts& texts);
// The same over bytes in memory.
bool ParseExif(QByteArrayView data, ExifTexts& texts);
