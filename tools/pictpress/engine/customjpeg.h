// SPDX-License-Identifier: MIT
#pragma once
// customjpeg: the lossy tile form of IPK bodies. JPEG's scheme (YCbCr, 8x8 DCT,
// quantisation, zig-zag order) with JPEG's entropy coding replaced by a plain
// byte layout that the tile's zlib stream compresses: the 16-bit DC values of
// all blocks first, then per block a count byte and that many signed byte AC
// coefficients. A tile is always 64x64 pixels. With the preview flag a tile
// encoder also rewrites the tile with its reconstruction as 15-bit colour.
//
// The quantiser table belongs to an encoder: the run gives every picture its
// own (TImgData), which the IPK writer copies into that picture's body, and the
// image options window's preview keeps another, so that pictures may be
// encoded side by side.
#include <array>
#include <cstdint>
#include <vector>

#include <QString>

#include "common/messages.h"
#include "common/picture.h"

inline constexpr int kTileSide = 64;
// Coefficient limits of the stored values.
inline constexpr int kDcMin = -16384, kDcMax = 16383;
inline constexpr int kAcMin = -128, kAcMax = 127;

// The payload of one tile under construction: DcValues at the front (2 bytes
// each, little-endian), AcStream behind them. Sized once for the worst case of
// blockCount blocks and cut to the used length by take().
class TilePayload {
 public:
  explicit TilePayload(int blockCount);
  void addDc(int value);
  // One block's AC data: the count n, then the n values. values holds 63
  // readable bytes whatever n is.
  void addAc(const int8_t* values, int n);
  std::vector<uint8_t> take();

 private:
  std::vector<uint8_t> buf_;
  int dcCount_ = 0;
  size_t acEnd_;
};

// The quantiser table Q[0..63], natural (row-major) order.
using QuantValues = std::array<uint16_t, 64>;

class CustomJpegEncoder {
 public:
  static constexpr int kDefaultQuality = 75;
  explicit CustomJpegEncoder(int quality = kDefaultQuality) { SetQuality(quality); }

  // Quality 0..100 (0 counts as 1): Q[0] = 1, Q[i] = 2 x (base[i] x 100 / q)
  // from the luminance table of JPEG Annex K, a 0 raised to 1.
  void SetQuality(int quality);
  const QuantValues& QuantTable() const { return quant_; }
  // The table as written in an IPK body header: 64 little-endian 16-bit
  // values, 128 bytes.
  std::vector<uint8_t> QuantTableBytes() const;

  // Transforms, quantises and appends one block (64 samples, row-major, each
  // within 16 bits as ForwardDct requires). With
  // preview set the samples are replaced by their reconstruction from the
  // stored values (dequantised and inverse-transformed, not yet clamped).
  void EncodeBlock(int32_t* samples, bool preview, TilePayload& payload) const;

  // Body format 1: 8x8 blocks, each coded as Y, Cb, Cr (192 DC values). The
  // tile must be 64x64; any other size shows "MCU Size error." and returns
  // nothing.
  std::vector<uint8_t> EncodeTile444(Picture& tile, bool preview, Messenger& messenger = AppMessenger()) const;
  // Body format 2: 16x16 MCUs of four Y blocks, one Cb and one Cr block at
  // half resolution (96 DC values). Same size rule as EncodeTile444.
  std::vector<uint8_t> EncodeTile420(Picture& tile, bool preview, Messenger& messenger = AppMessenger()) const;

 private:
  QuantValues quant_{};
  std::array<float, 64> divisors_{};  // quant_ as floats for the quantiser
};

// Decoding a stored tile as the console shows it: the payload's DC values and
// AC stream, dequantised with the body's table, inverse-transformed and
// turned into colour as the encoders' preview does, so that a tile decodes to
// the very pixels the preview showed (8-bit channels whose low three bits are
// 0: 15-bit colour). tile is made 64x64. False, with the reason in error,
// when the payload is not one whole tile of its format: a count above 63, an
// AC stream that ends inside a block or runs on behind the last one.
bool DecodeTile444(const uint8_t* payload, size_t size, const QuantValues& quant, Picture& tile, QString* error);
bool DecodeTile420(const uint8_t* payload, size_t size, const QuantValues& quant, Picture& tile, QString* error);
// The payload lengths a tile of each format can have.
inline constexpr size_t kMinPayload444 = 192 * 3, kMaxPayload444 = 12672;
inline constexpr size_t kMinPayload420 = 96 * 3, kMaxPayload420 = 6336;
