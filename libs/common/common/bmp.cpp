// SPDX-License-Identifier: MIT
// Windows BMP reader: the OS/2 core header and the info header with its V2 to
// V5 extensions; 1, 2, 4 and 8 bits through a palette, 16 and 32 bits plain
// or with bit fields, 24 bits, RLE8 and RLE4; rows stored bottom-up or, with a
// negative height, top-down. Every read is checked against the file size.
#include <algorithm>
#include <array>
#include <bit>

#include "common/pictureloaders.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kPixelOffsetField = 10;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV2HeaderSize = 52;  // info header + RGB masks
constexpr uint32_t kV3HeaderSize = 56;  // + alpha mask
constexpr uint32_t kOs2V2HeaderSize = 64;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr size_t kMasksInInfo = 40;  // offset of the red mask within the header

enum Compression : uint32_t {
  kBiRgb = 0,
  kBiRle8 = 1,
  kBiRle4 = 2,
  kBiBitfields = 3,
  kBiJpeg = 4,
  kBiPng = 5,
  kBiAlphaBitfields = 6,
};

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
};

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct BmpLayout {
  int64_t width = 0;
  int64_t height = 0;  // always positive here; topDown tells the row order
  bool topDown = false;
  int bitsPerPixel = 0;
  uint32_t compression = kBiRgb;
  std::array<uint32_t, 3> masks{};  // red, green, blue
  size_t paletteOffset = 0;
  size_t paletteEntrySize = 4;
  size_t paletteCount = 0;
  size_t pixelOffset = 0;
};

bool IsSupportedHeaderSize(uint32_t size) {
  switch (size) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case kV2HeaderSize:
    case kV3HeaderSize:
    case kOs2V2HeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
      return true;
    default:
      return false;
  }
}

void UseDefaultMasks(BmpLayout& bmp) {
  if (bmp.bitsPerPixel == 16)
    bmp.masks = {0x7C00, 0x03E0, 0x001F};  // 5-5-5
  else
    bmp.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
}

void ReadCoreHeader(const uint8_t* h, BmpLayout& bmp) {
  bmp.width = U16(h + 4);
  bmp.height = U16(h + 6);
  bmp.bitsPerPixel = U16(h + 10);
  bmp.paletteEntrySize = 3;
}

bool ReadInfoHeader(const uint8_t* data, size_t size, uint32_t headerSize, BmpLayout& bmp, DecodeFailure& failure) {
  const uint8_t* h = data + kFileHeaderSize;
  bmp.width = int32_t(U32(h + 4));
  const int64_t height = int32_t(U32(h + 8));
  bmp.topDown = height < 0;
  bmp.height = height < 0 ? -height : height;
  bmp.bitsPerPixel = U16(h + 14);
  bmp.compression = U32(h + 16);
  const uint32_t colorsUsed = U32(h + 32);

  if (headerSize == kOs2V2HeaderSize && bmp.compression >= kBiBitfields) {
    failure = {PictureFault::BmpOs2Compression, {QString::number(bmp.compression)}};
    return false;
  }
  if (bmp.compression == kBiJpeg || bmp.compression == kBiPng) {
    failure = {PictureFault::BmpEmbedded, {}};
    return false;
  }
  if (bmp.compression > kBiAlphaBitfields) {
    failure = {PictureFault::BmpCompression, {QString::number(bmp.compression)}};
    return false;
  }

  UseDefaultMasks(bmp);
  const bool bitfields = bmp.compression == kBiBitfields || bmp.compression == kBiAlphaBitfields;
  size_t afterHeader = kFileHeaderSize + headerSize;
  if (bitfields) {
    if (bmp.bitsPerPixel != 16 && bmp.bitsPerPixel != 32) {
      failure = {PictureFault::BmpBitFieldsDepth, {}};
      return false;
    }
    const uint8_t* masks = h + kMasksInInfo;
    if (headerSize == kInfoHeaderSize) {
      // The masks follow a plain info header.
      const size_t maskBytes = bmp.compression == kBiAlphaBitfields ? 16 : 12;
      if (afterHeader + maskBytes > size) {
        failure = {PictureFault::BmpEndsInMasks, {}};
        return false;
      }
      masks = data + afterHeader;
      afterHeader += maskBytes;
    }
    bmp.masks = {U32(masks), U32(masks + 4), U32(masks + 8)};
  }
  bmp.paletteOffset = afterHeader;
  if (bmp.bitsPerPixel <= 8 && colorsUsed != 0)
    bmp.paletteCount = std::min<size_t>(colorsUsed, size_t(1) << bmp.bitsPerPixel);
  return true;
}

bool CheckFormat(const BmpLayout& bmp, DecodeFailure& failure) {
  const int bpp = bmp.bitsPerPixel;
  bool ok = false;
  switch (bmp.compression) {
    case kBiRgb:
      ok = bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
      break;
    case kBiRle8:
      ok = bpp == 8;
      break;
    case kBiRle4:
      ok = bpp == 4;
      break;
    default:  // bit fields, checked with the header
      ok = true;
  }
  if (!ok) failure = {PictureFault::BmpFormat, {QString::number(bpp), QString::number(bmp.compression)}};
  return ok;
}

bool ReadLayout(const uint8_t* data, size_t size, BmpLayout& bmp, DecodeFailure& failure) {
  if (size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
    failure = {PictureFault::NotBmp, {}};
    return false;
  }
  const uint32_t headerSize = U32(data + kFileHeaderSize);
  if (!IsSupportedHeaderSize(headerSize)) {
    failure = {PictureFault::BmpHeaderSize, {QString::number(headerSize)}};
    return false;
  }
  if (kFileHeaderSize + headerSize > size) {
    failure = {PictureFault::BmpEndsInHeader, {}};
    return false;
  }
  if (headerSize == kCoreHeaderSize) {
    ReadCoreHeader(data + kFileHeaderSize, bmp);
    bmp.paletteOffset = kFileHeaderSize + headerSize;
    UseDefaultMasks(bmp);
  } else if (!ReadInfoHeader(data, size, headerSize, bmp, failure)) {
    return false;
  }
  if (bmp.bitsPerPixel <= 8 && bmp.paletteCount == 0 && bmp.bitsPerPixel > 0)
    bmp.paletteCount = size_t(1) << bmp.bitsPerPixel;
  bmp.pixelOffset = U32(data + kPixelOffsetField);

  if (!CheckFormat(bmp, failure)) return false;
  if (!CheckPictureSize(bmp.width, bmp.height, failure)) return false;
  if (bmp.pixelOffset >= size) {
    failure = {PictureFault::BmpNoPixelData, {}};
    return false;
  }
  return true;
}

// Entries that lie beyond the end of the file stay black.
std::array<Bgr, 256> ReadPalette(const uint8_t* data, size_t size, const BmpLayout& bmp) {
  std::array<Bgr, 256> palette{};
  for (size_t i = 0; i < bmp.paletteCount; ++i) {
    const size_t at = bmp.paletteOffset + i * bmp.paletteEntrySize;
    if (at + bmp.paletteEntrySize > size) break;
    palette[i] = {data[at], data[at + 1], data[at + 2]};
  }
  return palette;
}

// One channel of a bit-field pixel to 8 bits; narrower fields repeat their
// bits downwards so that the largest value becomes 255.
struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  explicit ChannelMask(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = 32 - std::countl_zero(m >> shift);
  }

  uint8_t extract(uint32_t pixel) const {
    if (bits == 0) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    v <<= 8 - bits;
    for (int filled = bits; filled < 8; filled *= 2) v |= v >> filled;
    return uint8_t(v);
  }
};

uint8_t* PictureRow(Picture& out, const BmpLayout& bmp, int64_t fileRow) {
  return out.row(int(bmp.topDown ? fileRow : bmp.height - 1 - fileRow));
}

void ConvertIndexedRow(const uint8_t* src, int bpp, const std::array<Bgr, 256>& palette, uint8_t* dst, int width) {
  const int perByte = 8 / bpp;
  const unsigned valueMask = (1u << bpp) - 1;
  for (int x = 0; x < width; ++x) {
    const int shift = 8 - bpp * (x % perByte + 1);
    const Bgr& c = palette[(src[x / perByte] >> shift) & valueMask];
    dst[0] = c.b;
    dst[1] = c.g;
    dst[2] = c.r;
    dst += 3;
  }
}

void ConvertMaskedRow(const uint8_t* src, int bpp, const std::array<ChannelMask, 3>& rgb, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x) {
    const uint32_t pixel = bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
    dst[0] = rgb[2].extract(pixel);
    dst[1] = rgb[1].extract(pixel);
    dst[2] = rgb[0].extract(pixel);
    dst += 3;
  }
}

uint64_t RowBits(const BmpLayout& bmp) { return uint64_t(bmp.width) * uint64_t(bmp.bitsPerPixel); }

uint64_t Stride(const BmpLayout& bmp) { return (RowBits(bmp) + 31) / 32 * 4; }

// Uncompressed pixels must all be in the file; checked before the picture is
// allocated, so that a short file declaring a huge picture costs nothing.
bool HoldsUncompressedPixels(size_t size, const BmpLayout& bmp, DecodeFailure& failure) {
  // The last row may lack its padding.
  const uint64_t needed = Stride(bmp) * uint64_t(bmp.height - 1) + (RowBits(bmp) + 7) / 8;
  if (needed > size - bmp.pixelOffset) {
    failure = {PictureFault::BmpTruncated, {}};
    return false;
  }
  return true;
}

void DecodeUncompressed(const uint8_t* data, size_t size, const BmpLayout& bmp, Picture& out) {
  const uint64_t stride = Stride(bmp);
  const auto palette = ReadPalette(data, size, bmp);
  const std::array<ChannelMask, 3> rgb = {ChannelMask(bmp.masks[0]), ChannelMask(bmp.masks[1]),
                                          ChannelMask(bmp.masks[2])};
  const int width = int(bmp.width);
  for (int64_t y = 0; y < bmp.height; ++y) {
    const uint8_t* src = data + bmp.pixelOffset + size_t(stride) * size_t(y);
    uint8_t* dst = PictureRow(out, bmp, y);
    switch (bmp.bitsPerPixel) {
      case 24:
        std::copy(src, src + size_t(width) * 3, dst);
        break;
      case 16:
      case 32:
        ConvertMaskedRow(src, bmp.bitsPerPixel, rgb, dst, width);
        break;
      default:
        ConvertIndexedRow(src, bmp.bitsPerPixel, palette, dst, width);
    }
  }
}

// Run-length data: a count and a value, or 0 and an escape (end of line, end
// of bitmap, a skip, or a literal run padded to two bytes). Pixels that the
// data skips or never reaches keep palette entry 0; a file that ends early
// keeps what was decoded.
void DecodeRle(const uint8_t* data, size_t size, const BmpLayout& bmp, Picture& out) {
  const auto palette = ReadPalette(data, size, bmp);
  const bool fourBit = bmp.compression == kBiRle4;
  const Bgr fill = palette[0];
  for (int y = 0; y < out.height; ++y) {
    uint8_t* row = out.row(y);
    for (int x = 0; x < out.width; ++x) {
      row[3 * x] = fill.b;
      row[3 * x + 1] = fill.g;
      row[3 * x + 2] = fill.r;
    }
  }

  int64_t x = 0, y = 0;
  auto put = [&](unsigned index) {
    if (x >= 0 && x < bmp.width && y < bmp.height) {
      uint8_t* p = PictureRow(out, bmp, y) + size_t(x) * 3;
      const Bgr& c = palette[index];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
    ++x;
  };
  auto nibbleOrByte = [fourBit](uint8_t value, int i) -> unsigned {
    if (!fourBit) return value;
    return (i & 1) ? (value & 0x0F) : (value >> 4);
  };

  size_t p = bmp.pixelOffset;
  while (y < bmp.height && p + 2 <= size) {
    const uint8_t count = data[p];
    const uint8_t value = data[p + 1];
    p += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(nibbleOrByte(value, i));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // skip right and down
      if (p + 2 > size) break;
      x += data[p];
      y += data[p + 1];
      p += 2;
    } else {  // literal run of value pixels
      const size_t bytes = fourBit ? (value + 1) / 2 : value;
      if (p + bytes > size) break;
      for (int i = 0; i < value; ++i) put(nibbleOrByte(data[p + (fourBit ? i / 2 : i)], i));
      p += (bytes + 1) & ~size_t(1);
    }
  }
}

}  // namespace

bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, DecodeFailure& failure) {
  BmpLayout bmp;
  if (!ReadLayout(data, size, bmp, failure)) return false;
  const bool runLength = bmp.compression == kBiRle8 || bmp.compression == kBiRle4;
  if (!runLength && !HoldsUncompressedPixels(size, bmp, failure)) return false;
  Picture picture(int(bmp.width), int(bmp.height));
  if (runLength)
    DecodeRle(data, size, bmp, picture);
  else
    DecodeUncompressed(data, size, bmp, picture);
  out = std::move(picture);
  return true;
}
