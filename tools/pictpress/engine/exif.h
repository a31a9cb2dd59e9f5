#pragma once
// The two Exif texts that an IPK info block may carry: the image description
// (tag 270) and the date and time (tag 306) of a JPEG file. A small, forgiving
// scan of the first directory of the Exif data; the texts stay raw bytes.
#include <QByteArray>
#include <QString>

struct ExifTexts {
  QByteArray description;  // trimmed, at most 254 bytes
  QByteArray dateTime;     // at most 20 bytes, "YYYY/MM/DD hh:mm:ss"
};

// The texts of the picture being converted; module state read by the IPK
// writer.
const ExifTexts& CurrentExifTexts();
// Empties both texts; done before every picture is loaded.
void ClearExifTexts();

// Reads a ".jpg" file (extension compared without case). True when Exif data
// was found; both texts are then set (either may be empty). False leaves the
// texts as they were.
bool ReadExif(const QString& path);

// The scan over a file's bytes that ReadExif runs; every read is bounds-checked.
bool ParseExif(const QByteArray& data, ExifTexts& texts);
