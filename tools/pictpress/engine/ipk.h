// SPDX-License-Identifier: MIT
#pragma once
// IPK image packages for the shell's image viewer: a 512-byte header, the
// picture count and one 4-byte offset per listed picture, an optional cover
// chunk, then one record per loaded picture (info block with name and Exif
// texts, four thumbnails, body header, quantiser table for customjpeg bodies,
// the 64x64 tiles). Every packed item is one zlib stream preceded by its raw
// and packed lengths. All integers little-endian.
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>

#include "imgdata.h"

inline constexpr char kPackageMagic[] = "PackedImages01";  // 14 bytes, then zeros
inline constexpr qint64 kPackageHeaderSize = 512;
inline constexpr qint64 kImageCountOffset = 512;
inline constexpr qint64 kImageOffsetsOffset = 516;
inline constexpr char kCoverTag[] = "EXT0";
inline constexpr char kIpkExtension[] = ".ipk";
// Exif part of the info block: marker byte of each form.
inline constexpr uint8_t kNoExif = 0x00, kWithExif = 0x01;
// ScaleRatio is unsigned 16.16 fixed point.
inline constexpr double kScaleRatioOne = 65536.0;

// The bytes, then 0x00.
void WriteBytesZ(QIODevice& out, const QByteArray& bytes);
// The text in UTF-16LE, then a 16-bit zero.
void WriteUtf16Z(QIODevice& out, const QString& text);

// Seeks to 0 and writes the 512-byte package header.
void WriteHeader(QIODevice& out);
// Seeks to 512 and writes the picture count and the offsets.
void WriteOffsets(QIODevice& out, const std::vector<uint32_t>& offsets);
// Appends the cover chunk of a packed cover (its picture gives the size).
void WriteCoverChunk(QIODevice& out, const TThumb& cover);
// Appends the record of one prepared picture. customjpeg bodies carry the
// quantiser table current at the time of the call.
void WriteImageRecord(QIODevice& out, const TImgData& img);

// Thumbnail width / body width as unsigned 16.16 fixed point, truncated.
uint32_t ScaleRatio(double ratio);

// outputFolder + the last path component of folder + ".ipk"; folder ends in
// "/". A root folder ("/") has an empty last component and gives ".ipk".
QString IpkFileName(const QString& outputFolder, const QString& folder);
