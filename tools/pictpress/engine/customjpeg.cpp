// SPDX-License-Identifier: MIT
#include "customjpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dct.h"

namespace {

// Luminance quantisation table of JPEG (ITU-T T.81 Annex K, Table K.1),
// natural row-major order. Its first entry is not used.
constexpr std::array<int, 64> kBaseTable = {16, 11, 10, 16, 24,  40,  51,  61,   //
                                            12, 12, 14, 19, 26,  58,  60,  55,   //
                                            14, 13, 16, 24, 40,  57,  69,  56,   //
                                            14, 17, 22, 29, 51,  87,  80,  62,   //
                                            18, 22, 37, 56, 68,  109, 103, 77,   //
                                            24, 35, 55, 64, 81,  104, 113, 92,   //
                                            49, 64, 78, 87, 103, 121, 120, 101,  //
                                            72, 92, 95, 98, 112, 100, 103, 99};

// Natural index of each zig-zag position (ITU-T T.81 Figure A.6).
constexpr std::array<int, 64> kZigzagToNatural = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
                                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
                                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
                                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Zig-zag position of each natural index: the inverse of kZigzagToNatural.
constexpr std::array<uint8_t, 64> kNaturalToZigzag = [] {
  std::array<uint8_t, 64> position{};
  for (int z = 0; z < 64; ++z) position[kZigzagToNatural[z]] = uint8_t(z);
  return position;
}();

// Worst case of one block in the AcStream: the count byte and 63 values.
constexpr int kMaxAcBytesPerBlock = 64;
constexpr int kBlocksPerTile444 = 3 * 8 * 8;  // Y, Cb, Cr per 8x8 block
constexpr int kBlocksPerTile420 = 6 * 4 * 4;  // 4 Y, Cb, Cr per 16x16 MCU
constexpr int kMcuSide420 = 16;

// Sample offsets of the two sample forms: format 1 centres its halved
// channels on 64, format 2 its luminance on 0 (128 taken off).
constexpr int kCentre444 = 64;
constexpr int kCentre420 = 128;
constexpr int kLumaBias = 2;  // added to every luminance sample
constexpr int kMinLuma444 = 8;

// Trunc of a floating-point value: toward zero.
inline int Trunc(double v) { return static_cast<int>(v); }

inline uint8_t ClampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The colour conversion, term by term in its order, in doubles. The
// compiler keeps each product and sum as written (the engine is built
// without contraction into fused multiply-adds), so a vectorised loop gives
// the very values of a scalar one.
// 0.299 r + 0.587 g + 0.114 b + 0.5
inline double Luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b + 0.5; }
// -0.1684 r - 0.3316 g + 0.5 b + 0.5
inline double BlueDifference(double r, double g, double b) { return -0.1684 * r - 0.3316 * g + 0.5 * b + 0.5; }
// 0.5 r - 0.4187 g - 0.0813 b + 0.5
inline double RedDifference(double r, double g, double b) { return 0.5 * r - 0.4187 * g - 0.0813 * b + 0.5; }

// n pixels of blue-green-red bytes as three rows of channel values, which
// the conversions below read with unit stride.
struct ChannelRows {
  int32_t b[kTileSide], g[kTileSide], r[kTileSide];
};
void SplitChannels(const uint8_t* p, int n, ChannelRows& rows) {
  for (int i = 0; i < n; ++i, p += 3) {
    rows.b[i] = p[0];
    rows.g[i] = p[1];
    rows.r[i] = p[2];
  }
}

// The 64 values clamped to kAcMin..kAcMax as bytes. SSE2's saturating packs
// are that clamp: 32 to 16 bits, then 16 to 8 bits, both signed.
void ClampToBytes(const int32_t* values, int8_t* bytes) {
#if defined(__SSE2__)
  static_assert(kAcMin == -128 && kAcMax == 127);
  for (int k = 0; k < kBlockSize; k += 16) {
    auto load = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + k + i)); };
    const __m128i low = _mm_packs_epi32(load(0), load(4)), high = _mm_packs_epi32(load(8), load(12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + k), _mm_packs_epi16(low, high));
  }
#else
  for (int k = 0; k < kBlockSize; ++k) bytes[k] = static_cast<int8_t>(std::clamp<int32_t>(values[k], kAcMin, kAcMax));
#endif
}

bool CheckTileSize(const Picture& tile, Messenger& messenger) {
  if (tile.width == kTileSide && tile.height == kTileSide) return true;
  messenger.error("MCU Size error.");
  return false;
}

// One 8x8 block of format 1: the halved channels turned into Y, Cb, Cr.
AVX2_CLONE void Read444Block(const Picture& tile, int bx, int by, int32_t* y, int32_t* cb, int32_t* cr) {
  ChannelRows rows;
  for (int row = 0; row < 8; ++row) {
    SplitChannels(tile.pixel(bx, by + row), 8, rows);
    for (int col = 0; col < 8; ++col) {
      const double b = rows.b[col] >> 1, g = rows.g[col] >> 1, r = rows.r[col] >> 1;
      const int i = 8 * row + col;
      y[i] = std::max(Trunc(Luma(r, g, b) + kCentre444) + kLumaBias, kMinLuma444);
      cb[i] = std::max(Trunc(BlueDifference(r, g, b) + kCentre444), 0);
      cr[i] = std::max(Trunc(RedDifference(r, g, b) + kCentre444), 0);
    }
  }
}

// Writes the reconstruction of one format 1 block back as 15-bit colour: the
// doubled channels with an error carry over the block.
void Write444Block(Picture& tile, int bx, int by, const int32_t* ys, const int32_t* cbs, const int32_t* crs) {
  int carryB = 0, carryG = 0, carryR = 0;
  auto store = [](int channel, int& carry) {
    const int v = 2 * channel + carry;
    carry = v & 7;
    return ClampByte(v & ~7);
  };
  for (int row = 0; row < 8; ++row) {
    uint8_t* p = tile.pixel(bx, by + row);
    for (int col = 0; col < 8; ++col, p += 3) {
      const int i = 8 * row + col;
      const int y = ys[i] - kCentre444, cb = cbs[i] - kCentre444, cr = crs[i] - kCentre444;
      const int r = Trunc(1.402 * cr + y);
      const int g = Trunc(-0.3441 * cb + y - 0.7139 * cr);
      const int b = Trunc(1.7718 * cb + y - 0.0012 * cr);
      p[0] = store(b, carryB);
      p[1] = store(g, carryG);
      p[2] = store(r, carryR);
    }
  }
}

// The six blocks of one 16x16 MCU of format 2.
struct Mcu420 {
  int32_t y[4][64];  // top-left, top-right, bottom-left, bottom-right
  int32_t cb[64];
  int32_t cr[64];
};

// A whole tile of format 2 as sample planes: luminance at full resolution,
// the colour differences of the 2x2 means at half.
struct Planes420 {
  int32_t y[kTileSide * kTileSide];
  int32_t cb[kTileSide / 2 * kTileSide / 2];
  int32_t cr[kTileSide / 2 * kTileSide / 2];
};

AVX2_CLONE void ReadPlanes420(const Picture& tile, Planes420& planes) {
  constexpr int kHalf = kTileSide / 2;
  ChannelRows top, bottom;
  for (int row = 0; row < kTileSide; row += 2) {
    SplitChannels(tile.row(row), kTileSide, top);
    SplitChannels(tile.row(row + 1), kTileSide, bottom);
    int32_t* y = planes.y + row * kTileSide;
    for (int col = 0; col < kTileSide; ++col) {
      y[col] = Trunc(Luma(top.r[col], top.g[col], top.b[col]) - kCentre420) + kLumaBias;
      y[col + kTileSide] = Trunc(Luma(bottom.r[col], bottom.g[col], bottom.b[col]) - kCentre420) + kLumaBias;
    }
    int32_t* cb = planes.cb + row / 2 * kHalf;
    int32_t* cr = planes.cr + row / 2 * kHalf;
    for (int col = 0; col < kHalf; ++col) {
      const int l = 2 * col, rt = 2 * col + 1;
      const double b = (top.b[l] + top.b[rt] + bottom.b[l] + bottom.b[rt]) / 4;
      const double g = (top.g[l] + top.g[rt] + bottom.g[l] + bottom.g[rt]) / 4;
      const double r = (top.r[l] + top.r[rt] + bottom.r[l] + bottom.r[rt]) / 4;
      cb[col] = Trunc(BlueDifference(r, g, b));
      cr[col] = Trunc(RedDifference(r, g, b));
    }
  }
}

// Copies an 8x8 block of a plane of the given width, from (x, y).
void CopyBlock(const int32_t* plane, int width, int x, int y, int32_t* block) {
  for (int row = 0; row < 8; ++row) std::memcpy(block + 8 * row, plane + (y + row) * width + x, 8 * sizeof(int32_t));
}

// The six blocks of the MCU at (mx, my) from the planes.
void TakeMcu(const Planes420& planes, int mx, int my, Mcu420& mcu) {
  for (int quarter = 0; quarter < 4; ++quarter)
    CopyBlock(planes.y, kTileSide, mx + 8 * (quarter % 2), my + 8 * (quarter / 2), mcu.y[quarter]);
  CopyBlock(planes.cb, kTileSide / 2, mx / 2, my / 2, mcu.cb);
  CopyBlock(planes.cr, kTileSide / 2, mx / 2, my / 2, mcu.cr);
}

// Writes the reconstruction of one MCU back as 15-bit colour with an error
// carry over the MCU.
void Write420Mcu(Picture& tile, int mx, int my, const Mcu420& mcu) {
  int carryB = 0, carryG = 0, carryR = 0;
  auto store = [](int channel, int& carry) {
    const int v = channel + carry;
    carry = v & 7;
    return static_cast<uint8_t>(std::min(v >> 3, 31) << 3);
  };
  for (int row = 0; row < kMcuSide420; ++row) {
    uint8_t* p = tile.pixel(mx, my + row);
    for (int col = 0; col < kMcuSide420; ++col, p += 3) {
      const int quarter = (row / 8) * 2 + col / 8;
      const int y = mcu.y[quarter][8 * (row % 8) + col % 8] + kCentre420;
      const int c = 8 * (row / 2) + col / 2;
      const int cb = mcu.cb[c], cr = mcu.cr[c];
      const int r = std::max(Trunc(1.402 * cr + y), 0);
      const int g = std::max(Trunc(-0.3441 * cb + y - 0.7139 * cr), 0);
      const int b = std::max(Trunc(1.7718 * cb + y), 0);
      p[0] = store(b, carryB);
      p[1] = store(g, carryG);
      p[2] = store(r, carryR);
    }
  }
}

}  // namespace

void CustomJpegEncoder::SetQuality(int quality) {
  if (quality == 0) quality = 1;
  quant_[0] = 1;
  for (int i = 1; i < 64; ++i) {
    const uint16_t q = static_cast<uint16_t>(2 * (kBaseTable[i] * 100 / quality));
    quant_[i] = q == 0 ? 1 : q;
  }
  for (int i = 0; i < 64; ++i) divisors_[i] = float(quant_[i]);
}

std::vector<uint8_t> CustomJpegEncoder::QuantTableBytes() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * quant_.size());
  for (uint16_t q : quant_) {
    bytes.push_back(static_cast<uint8_t>(q));
    bytes.push_back(static_cast<uint8_t>(q >> 8));
  }
  return bytes;
}

TilePayload::TilePayload(int blockCount)
    : buf_(size_t(blockCount) * (2 + kMaxAcBytesPerBlock)), acEnd_(size_t(blockCount) * 2) {}

void TilePayload::addDc(int value) {
  const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(value));
  buf_[2 * size_t(dcCount_)] = static_cast<uint8_t>(v);
  buf_[2 * size_t(dcCount_) + 1] = static_cast<uint8_t>(v >> 8);
  ++dcCount_;
}

void TilePayload::addAc(const int8_t* values, int n) {
  buf_[acEnd_++] = static_cast<uint8_t>(n);
  // All 63 values are copied (one fixed-size copy instead of a call): the
  // buffer is sized for every block taking all 63, and what lies behind the
  // n values is overwritten by the next block or cut off by take().
  std::memcpy(buf_.data() + acEnd_, values, kMaxAcBytesPerBlock - 1);
  acEnd_ += size_t(n);
}

std::vector<uint8_t> TilePayload::take() {
  buf_.resize(acEnd_);
  return std::move(buf_);
}

AVX2_CLONE void CustomJpegEncoder::EncodeBlock(int32_t* samples, bool preview, TilePayload& payload) const {
  ForwardDct(samples);
  // (coefficient / 2) / Q[k], both integer divisions truncating toward zero.
  // The second is done in floats, where four or eight go at once: the
  // coefficients of 16-bit samples stay below 2^22 (101 x 32768), so the
  // dividend is below 2^21 and the divisor below 2^16, both exact in a float.
  // Their quotient is a whole number (then exact) or at least 1/divisor away
  // from one, more than the float's rounding of it (at most 2^-24 of the
  // quotient, under 2^-3 / divisor), so truncating the float quotient gives the
  // integer quotient.
  // The AC values are clamped in natural order; the count is the highest
  // zig-zag position holding a value that is not 0 (position 0, the DC,
  // counts 0).
  for (int k = 0; k < kBlockSize; ++k) samples[k] = static_cast<int32_t>(float(samples[k] / 2) / divisors_[k]);
  int8_t clamped[kBlockSize];
  ClampToBytes(samples, clamped);
  uint8_t count = 0;
  for (int k = 0; k < kBlockSize; ++k) count = std::max<uint8_t>(count, (clamped[k] != 0) * kNaturalToZigzag[k]);

  const int dc = std::clamp<int32_t>(samples[0], kDcMin, kDcMax);
  payload.addDc(dc);
  int8_t zigzag[kBlockSize];
#pragma GCC unroll 63
  for (int z = 1; z < kBlockSize; ++z) zigzag[z] = clamped[kZigzagToNatural[z]];
  payload.addAc(zigzag + 1, count);

  if (!preview) return;
  // Rebuild from exactly what was stored: the positions behind the count
  // hold 0 already.
  samples[0] = dc * quant_[0] * 2;
  for (int k = 1; k < kBlockSize; ++k) samples[k] = clamped[k] * quant_[k] * 2;
  InverseDct(samples);
}

std::vector<uint8_t> CustomJpegEncoder::EncodeTile444(Picture& tile, bool preview, Messenger& messenger) const {
  if (!CheckTileSize(tile, messenger)) return {};
  TilePayload payload(kBlocksPerTile444);
  int32_t y[64], cb[64], cr[64];
  for (int by = 0; by < kTileSide; by += 8) {
    for (int bx = 0; bx < kTileSide; bx += 8) {
      Read444Block(tile, bx, by, y, cb, cr);
      EncodeBlock(y, preview, payload);
      EncodeBlock(cb, preview, payload);
      EncodeBlock(cr, preview, payload);
      if (preview) Write444Block(tile, bx, by, y, cb, cr);
    }
  }
  return payload.take();
}

std::vector<uint8_t> CustomJpegEncoder::EncodeTile420(Picture& tile, bool preview, Messenger& messenger) const {
  if (!CheckTileSize(tile, messenger)) return {};
  TilePayload payload(kBlocksPerTile420);
  Planes420 planes;
  ReadPlanes420(tile, planes);
  Mcu420 mcu;
  for (int my = 0; my < kTileSide; my += kMcuSide420) {
    for (int mx = 0; mx < kTileSide; mx += kMcuSide420) {
      TakeMcu(planes, mx, my, mcu);
      for (auto& block : mcu.y) EncodeBlock(block, preview, payload);
      EncodeBlock(mcu.cb, preview, payload);
      EncodeBlock(mcu.cr, preview, payload);
      if (preview) Write420Mcu(tile, mx, my, mcu);
    }
  }
  return payload.take();
}

namespace {

// Reads the blocks of a stored tile in coding order, each rebuilt to its 64
// samples exactly as EncodeBlock's preview rebuilds them.
class StoredBlocks {
 public:
  StoredBlocks(const uint8_t* payload, size_t size, int blockCount, const QuantValues& quant)
      : payload_(payload), size_(size), blockCount_(blockCount), quant_(quant), ac_(size_t(blockCount) * 2) {}

  // The next block's samples; false when the AC stream ends inside it.
  bool next(int32_t* samples) {
    if (ac_ >= size_) return false;
    const int count = payload_[ac_++];
    if (count > kBlockSize - 1 || size_t(count) > size_ - ac_) return false;
    const int16_t dc = int16_t(uint16_t(payload_[2 * block_] | (payload_[2 * block_ + 1] << 8)));
    std::fill(samples, samples + kBlockSize, 0);
    if (!dequantise(samples, 0, dc)) return false;
    for (int z = 1; z <= count; ++z)
      if (!dequantise(samples, kZigzagToNatural[z], int8_t(payload_[ac_ + size_t(z - 1)]))) return false;
    ac_ += size_t(count);
    ++block_;
    InverseDct(samples);
    return true;
  }
  // Every block read and nothing left over.
  bool complete() const { return block_ == blockCount_ && ac_ == size_; }

 private:
  // The coefficients an encoder stores come from samples of at most 16 bits;
  // rebuilt they stay far below 2^20, where the inverse transform's sums stay
  // inside 32 bits. A larger one comes from a damaged table or tile.
  static constexpr int64_t kMaxRebuiltCoefficient = int64_t(1) << 20;

  bool dequantise(int32_t* samples, int natural, int stored) const {
    const int64_t value = int64_t(stored) * quant_[natural] * 2;
    if (value > kMaxRebuiltCoefficient || value < -kMaxRebuiltCoefficient) return false;
    samples[natural] = int32_t(value);
    return true;
  }

  const uint8_t* payload_;
  size_t size_;
  int blockCount_;
  const QuantValues& quant_;
  size_t ac_;
  int block_ = 0;
};

bool TileDamaged(QString* error, const char* what) {
  if (error) *error = QString::fromLatin1(what);
  return false;
}

}  // namespace

bool DecodeTile444(const uint8_t* payload, size_t size, const QuantValues& quant, Picture& tile, QString* error) {
  if (size < kMinPayload444 || size > kMaxPayload444) return TileDamaged(error, "a tile has the wrong length");
  tile = Picture(kTileSide, kTileSide);
  StoredBlocks blocks(payload, size, kBlocksPerTile444, quant);
  int32_t y[64], cb[64], cr[64];
  for (int by = 0; by < kTileSide; by += 8) {
    for (int bx = 0; bx < kTileSide; bx += 8) {
      if (!blocks.next(y) || !blocks.next(cb) || !blocks.next(cr)) return TileDamaged(error, "a tile is damaged");
      Write444Block(tile, bx, by, y, cb, cr);
    }
  }
  return blocks.complete() || TileDamaged(error, "a tile holds more than its blocks");
}

bool DecodeTile420(const uint8_t* payload, size_t size, const QuantValues& quant, Picture& tile, QString* error) {
  if (size < kMinPayload420 || size > kMaxPayload420) return TileDamaged(error, "a tile has the wrong length");
  tile = Picture(kTileSide, kTileSide);
  StoredBlocks blocks(payload, size, kBlocksPerTile420, quant);
  Mcu420 mcu;
  for (int my = 0; my < kTileSide; my += kMcuSide420) {
    for (int mx = 0; mx < kTileSide; mx += kMcuSide420) {
      for (auto& block : mcu.y)
        if (!blocks.next(block)) return TileDamaged(error, "a tile is damaged");
      if (!blocks.next(mcu.cb) || !blocks.next(mcu.cr)) return TileDamaged(error, "a tile is damaged");
      Write420Mcu(tile, mx, my, mcu);
    }
  }
  return blocks.complete() || TileDamaged(error, "a tile holds more than its blocks");
}
