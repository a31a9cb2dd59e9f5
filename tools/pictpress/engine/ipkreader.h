// SPDX-License-Identifier: MIT
#pragma once
// Reading an IPK package back as the console's image viewer reads it: the
// header, the offset table, the cover chunk and every picture record (info
// block, four thumbnails, body header, quantiser table, tile entries) are
// walked without inflating anything, so that a whole card of packages is
// checked quickly; a picture, a thumbnail or the cover is decoded to 15-bit
// pixels only when asked for.
//
// Every length and count in the file is checked against the file's size and
// against what the writer can make before it is used, so a damaged or hostile
// package gives a reason, never a large allocation or a read past its end.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/inputfile.h"
#include "common/pixel15image.h"
#include "customjpeg.h"

// A packed item: where its zlib stream lies and what it inflates to.
struct IpkPackedItem {
  qint64 dataOffset = 0;
  uint32_t rawSize = 0;
  uint32_t compSize = 0;
};

struct IpkThumbInfo {
  int width = 0;
  int height = 0;
  uint32_t scaleRatio = 0;  // 16.16 fixed point
  IpkPackedItem data;
};

struct IpkRecordInfo {
  int slot = 0;       // index in the offset table (the folder's list order)
  qint64 offset = 0;  // of the record's InfoSize field
  QString name;
  bool hasExif = false;
  QByteArray description, dateTime;  // the Exif texts as stored
  std::array<IpkThumbInfo, 4> thumbs;
  int width = 0, height = 0;
  int tilesX = 0, tilesY = 0;
  int bodyFormat = 0;
  QuantValues quant{};               // customjpeg bodies only
  std::vector<IpkPackedItem> tiles;  // row-major
};

struct IpkPackageInfo {
  uint32_t imageCount = 0;
  std::vector<uint32_t> offsets;  // one per listed picture; 0: no record
  std::optional<IpkPackedItem> cover;
  int coverWidth = 0, coverHeight = 0;
  std::vector<IpkRecordInfo> records;  // in the table's order, slots with 0 left out
  // Why the package does not read whole, empty when it does. The records
  // read before the fault are kept.
  QString problem;
};

// The most pictures a package's table may list and the largest picture
// decoded: beyond them a file is taken as damaged (or too large to show).
inline constexpr uint32_t kMaxIpkPictures = 1u << 20;
inline constexpr int64_t kMaxIpkDecodedPixels = int64_t(1) << 26;

// Walks the package. The result always comes back; a file that is no package
// at all has its problem set and no records.
IpkPackageInfo ReadIpkPackage(const ByteSource& source);

// The picture of a record decoded from its tiles, cut to its size. nullopt
// with the reason when a tile does not inflate or decode, or the picture is
// larger than kMaxIpkDecodedPixels.
std::optional<Pixel15Image> DecodeIpkPicture(const ByteSource& source, const IpkRecordInfo& record, QString* error);
// One of the four thumbnails (index 0 to 3), either form.
std::optional<Pixel15Image> DecodeIpkThumbnail(const ByteSource& source, const IpkRecordInfo& record, int index,
                                               QString* error);
std::optional<Pixel15Image> DecodeIpkCover(const ByteSource& source, const IpkPackageInfo& package, QString* error);

// "15-bit pixels", "customjpeg 4:4:4" or "customjpeg 4:2:0".
QString IpkBodyFormatName(int bodyFormat);
