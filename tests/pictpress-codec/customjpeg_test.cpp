// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "common/messages.h"
#include "customjpeg.h"
#include "dct.h"

namespace {

constexpr int kDc444 = 192, kDc420 = 96;

using Encoder = std::vector<uint8_t> (CustomJpegEncoder::*)(Picture&, bool, Messenger&) const;
struct Format {
  Encoder encode;
  int blocks;  // DC values per tile
};
constexpr Format kFormats[] = {{&CustomJpegEncoder::EncodeTile444, kDc444},
                               {&CustomJpegEncoder::EncodeTile420, kDc420}};
constexpr Encoder kEncoders[] = {&CustomJpegEncoder::EncodeTile444, &CustomJpegEncoder::EncodeTile420};

struct Bgr {
  uint8_t b, g, r;
};

Picture SolidTile(uint8_t r, uint8_t g, uint8_t b, int side = kTileSide) {
  Picture p(side, side);
  for (size_t i = 0; i < p.bgr.size(); i += 3) {
    p.bgr[i] = b;
    p.bgr[i + 1] = g;
    p.bgr[i + 2] = r;
  }
  return p;
}

// Smooth colour ramps with a soft diagonal, the kind of content the codec is for.
Picture RampTile() {
  Picture p(kTileSide, kTileSide);
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x) {
      uint8_t* px = p.pixel(x, y);
      px[2] = uint8_t(40 + 3 * x);   // red
      px[1] = uint8_t(30 + 2 * y);   // green
      px[0] = uint8_t(200 - x - y);  // blue
    }
  return p;
}

int16_t DcAt(const std::vector<uint8_t>& payload, int i) { return int16_t(payload[2 * i] | (payload[2 * i + 1] << 8)); }

// The per-block AC records behind the DC values: count and values.
std::vector<std::vector<int8_t>> AcBlocks(const std::vector<uint8_t>& payload, int blocks) {
  std::vector<std::vector<int8_t>> out;
  size_t at = 2 * size_t(blocks);
  for (int i = 0; i < blocks; ++i) {
    EXPECT_LT(at, payload.size());
    const int n = payload[at++];
    EXPECT_LE(n, 63);
    out.emplace_back(payload.begin() + at, payload.begin() + at + n);
    at += n;
  }
  EXPECT_EQ(at, payload.size());
  return out;
}

class CustomJpeg : public ::testing::Test {
 protected:
  // Runs EncodeBlock on one block and returns its stored DC and zig-zag AC values.
  struct Stored {
    int dc;
    std::vector<int8_t> ac;  // positions 1..count
  };
  Stored EncodeOne(const std::array<int32_t, 64>& samples) const {
    std::array<int32_t, 64> block = samples;
    TilePayload payload(1);
    jpeg.EncodeBlock(block.data(), false, payload);
    const std::vector<uint8_t> bytes = payload.take();
    return {DcAt(bytes, 0), AcBlocks(bytes, 1)[0]};
  }

  CustomJpegEncoder jpeg;  // quality 75 until a test sets another
};

TEST_F(CustomJpeg, QuantTableRowsFollowQuality) {
  struct Row {
    int q, q1, q2, q8, q63;
  };
  for (const Row r : {Row{1, 2200, 2000, 2400, 19800}, Row{50, 44, 40, 48, 396}, Row{75, 28, 26, 32, 264},
                      Row{100, 22, 20, 24, 198}}) {
    jpeg.SetQuality(r.q);
    const auto& t = jpeg.QuantTable();
    EXPECT_EQ(t[0], 1) << r.q;
    EXPECT_EQ(t[1], r.q1) << r.q;
    EXPECT_EQ(t[2], r.q2) << r.q;
    EXPECT_EQ(t[8], r.q8) << r.q;
    EXPECT_EQ(t[63], r.q63) << r.q;
  }
}

TEST_F(CustomJpeg, QualityZeroIsQualityOne) {
  jpeg.SetQuality(1);
  const auto one = jpeg.QuantTable();
  jpeg.SetQuality(0);
  EXPECT_EQ(jpeg.QuantTable(), one);
}

TEST_F(CustomJpeg, EachEncoderKeepsItsOwnTable) {
  EXPECT_EQ(jpeg.QuantTable()[1], 28) << "quality 75 by default";
  jpeg.SetQuality(50);
  CustomJpegEncoder other(5);
  EXPECT_EQ(jpeg.QuantTable()[1], 44);
  EXPECT_EQ(other.QuantTable()[1], 440);
  // The same tile encodes by the encoder's own table.
  Picture a = RampTile(), b = RampTile();
  EXPECT_NE(jpeg.EncodeTile420(a, false), other.EncodeTile420(b, false));
}

TEST_F(CustomJpeg, QuantTableBytesAreLittleEndianInNaturalOrder) {
  jpeg.SetQuality(1);
  const std::vector<uint8_t> bytes = jpeg.QuantTableBytes();
  ASSERT_EQ(bytes.size(), 128u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2] | (bytes[3] << 8), 2200);
  EXPECT_EQ(bytes[126] | (bytes[127] << 8), 19800);
}

TEST_F(CustomJpeg, GreyTilePayloads) {
  struct Case {
    const char* name;
    Encoder encode;
    int blocks;
    std::vector<int16_t> dcCycle;
  };
  const Case cases[] = {{"444", &CustomJpegEncoder::EncodeTile444, kDc444, {4160, 2048, 2048}},
                        {"420", &CustomJpegEncoder::EncodeTile420, kDc420, {64, 64, 64, 64, 0, 0}}};
  for (const Case& c : cases) {
    for (int quality : {1, 75, 100}) {
      jpeg.SetQuality(quality);
      Picture tile = SolidTile(128, 128, 128);
      RecordingMessenger messages;
      const std::vector<uint8_t> payload = (jpeg.*c.encode)(tile, false, messages);
      ASSERT_EQ(payload.size(), size_t(3 * c.blocks)) << c.name;
      for (int i = 0; i < c.blocks; ++i)
        EXPECT_EQ(DcAt(payload, i), c.dcCycle[i % c.dcCycle.size()]) << c.name << " " << i;
      for (size_t i = 2 * c.blocks; i < payload.size(); ++i) EXPECT_EQ(payload[i], 0) << c.name << " " << i;
      EXPECT_TRUE(messages.shown.isEmpty());
    }
  }
}

// A 4:2:0 tile whose payload is worked out by hand, MCU by MCU (x, y of the
// MCU's top-left pixel), at quality 1 (Q[1] = 2200, Q[3] = 3200):
// - (0, 0): 2x2 groups of four colours of equal luminance; every Y sample is
//   Trunc(100.07.. + 0.5 - 128) + 2 = -25, so each Y block is flat with
//   DC = 64 x -25 / 2 = -800. The group averages (336, 382, 667) div 4 give
//   R 84, G 95, B 166: Cb = Trunc(37.85..) = 37, Cr = Trunc(-10.77..) = -10,
//   DCs 64 x 37 / 2 = 1184 and 64 x -10 / 2 = -320.
// - (16, 0): black (Y -125) except one grey 1 pixel (Y -124) at its corner:
//   the first Y block sums to -7999, DC -7999 / 2 = -3999 (toward zero); its
//   AC coefficients stay far below one quantiser step.
// - (32, 0): columns 0-3 of every block black, 4-7 white (Y -125 and 129).
//   Each row transforms to out0 = 16, out1 = -1277, out3 = 382, out5 = -170,
//   out7 = 49 (e = -254: mul(2e, m0.541) = -276, mul(2e, m1.306) = -663,
//   mul(2e, m0.707) = -360); the equal columns multiply them by 8: DC 128,
//   c1 = -10216, c3 = 3056. Quantised: DC 64, zig-zag 1 = (-10216 / 2) /
//   2200 = -2, c3 = (3056 / 2) / 3200 = 0, the rest 0: count 1, value -2.
// - (48, 0): white, Y 129: DC 64 x 129 / 2 = 4128.
// - every other MCU grey 128: Y 2, DC 64. Chroma of every grey is 0.
Picture HandWorkedTile() {
  static constexpr Bgr kGroup[2][2] = {{{188, 108, 51}, {180, 76, 118}}, {{137, 112, 63}, {162, 86, 104}}};
  Picture p(kTileSide, kTileSide);
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x) {
      Bgr c{128, 128, 128};
      if (y < 16 && x < 16)
        c = kGroup[y % 2][x % 2];
      else if (y < 16 && x < 32)
        c = (x == 16 && y == 0) ? Bgr{1, 1, 1} : Bgr{0, 0, 0};
      else if (y < 16 && x < 48)
        c = x % 8 < 4 ? Bgr{0, 0, 0} : Bgr{255, 255, 255};
      else if (y < 16)
        c = Bgr{255, 255, 255};
      uint8_t* px = p.pixel(x, y);
      px[0] = c.b;
      px[1] = c.g;
      px[2] = c.r;
    }
  return p;
}

TEST_F(CustomJpeg, HandWorkedPayloadOfAMixedTile) {
  jpeg.SetQuality(1);
  Picture tile = HandWorkedTile();
  RecordingMessenger messages;
  const std::vector<uint8_t> payload = jpeg.EncodeTile420(tile, false, messages);
  std::vector<int16_t> dc = {-800,  -800,  -800,  -800,  1184, -320,  //
                             -3999, -4000, -4000, -4000, 0,    0,     //
                             64,    64,    64,    64,    0,    0,     //
                             4128,  4128,  4128,  4128,  0,    0};
  while (dc.size() < size_t(kDc420)) dc.insert(dc.end(), {64, 64, 64, 64, 0, 0});
  std::vector<uint8_t> want;
  for (const int16_t v : dc) want.insert(want.end(), {uint8_t(v & 0xFF), uint8_t(uint16_t(v) >> 8)});
  for (int block = 0; block < kDc420; ++block) {
    if (block >= 12 && block < 16)
      want.insert(want.end(), {1, 0xFE});  // the step blocks: -2 at position 1
    else
      want.push_back(0);
  }
  EXPECT_EQ(payload, want);
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(CustomJpeg, HandWorkedPreviewOfAMixedTile) {
  // Rebuilt from the payload above: DC-only blocks give samples of
  // (2 x DC) shr 6. MCU (0, 0): Y -25 + 128 = 103, Cb 37, Cr -10, so
  // R = Trunc(88.98) = 88, G = Trunc(97.40..) = 97, B = Trunc(168.55..) = 168;
  // the green carry climbs 1..7 and pays out every eighth pixel.
  // White: Y 129 + 128 = 257 on every channel, held at 31 x 8 = 248.
  jpeg.SetQuality(1);
  Picture tile = HandWorkedTile();
  jpeg.EncodeTile420(tile, true, AppMessenger());
  for (int x = 0; x < 16; ++x) {
    const uint8_t* p = tile.pixel(x, 0);
    EXPECT_EQ(p[2], 88) << x;
    EXPECT_EQ(p[1], x % 8 == 7 ? 104 : 96) << x;
    EXPECT_EQ(p[0], 168) << x;
  }
  for (int y = 0; y < 16; ++y)
    for (int x = 48; x < 64; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(tile.pixel(x, y)[c], 248) << x << "," << y;
}

TEST_F(CustomJpeg, WrongTileSizeIsRefused) {
  for (const Encoder encode : kEncoders) {
    Picture tile = SolidTile(10, 20, 30, 32);
    RecordingMessenger messages;
    EXPECT_TRUE((jpeg.*encode)(tile, true, messages).empty());
    EXPECT_EQ(messages.shown, QStringList{"MCU Size error."});
  }
}

TEST_F(CustomJpeg, StoredValuesAreClamped) {
  jpeg.SetQuality(100);
  // Columns of +1000 / -1000 halves: a huge first horizontal frequency.
  std::array<int32_t, 64> edge;
  for (int i = 0; i < 64; ++i) edge[i] = (i % 8 < 4) ? 1000 : -1000;
  std::array<int32_t, 64> coefficients = edge;
  ForwardDct(coefficients.data());
  ASSERT_GE((coefficients[1] / 2) / jpeg.QuantTable()[1], 300);
  EXPECT_EQ(EncodeOne(edge).ac.at(0), 127);

  for (auto& v : edge) v = -v;
  EXPECT_EQ(EncodeOne(edge).ac.at(0), -128);

  std::array<int32_t, 64> bright;
  bright.fill(1000);  // DC (64000 div 2) div 1 passes the DC range
  EXPECT_EQ(EncodeOne(bright).dc, 16383);
  bright.fill(-1000);
  EXPECT_EQ(EncodeOne(bright).dc, -16384);
}

// Every stored value is (coefficient / 2) / Q[k] in integer arithmetic,
// clamped, in zig-zag order: checked on blocks of random samples (and blocks
// at the extremes of the pixel range and of the 16 bits a sample may take)
// against that arithmetic written out here, at qualities whose tables hold
// small and large divisors.
TEST_F(CustomJpeg, StoredValuesAreTheIntegerQuotients) {
  // Zig-zag order by walking the anti-diagonals, alternating direction.
  std::vector<int> zigzag;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i <= d; ++i) {
      const int row = d % 2 ? i : d - i, col = d - row;
      if (row < 8 && col < 8) zigzag.push_back(8 * row + col);
    }
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, int((seed >> 8) & 0xFFFF); };
  for (const int quality : {1, 7, 50, 75, 93, 100}) {
    jpeg.SetQuality(quality);
    const auto& q = jpeg.QuantTable();
    for (int n = 0; n < 400; ++n) {
      std::array<int32_t, 64> samples;
      for (int32_t& v : samples) {
        switch (n % 5) {
          case 0:
            v = next() % 2 ? 129 : -128;
            break;  // the two extremes of the pixel range
          case 1:
            v = next() % 2 ? 32767 : -32768;
            break;  // the two extremes of 16 bits
          case 2:
            v = next() - 32768;
            break;  // anywhere in 16 bits
          default:
            v = next() % 260 - 128;
            break;  // pixel-derived samples
        }
      }
      std::array<int32_t, 64> c = samples;
      ForwardDct(c.data());
      const Stored s = EncodeOne(samples);
      SCOPED_TRACE(testing::Message() << "quality " << quality << " block " << n);
      ASSERT_EQ(s.dc, std::clamp((c[0] / 2) / q[0], kDcMin, kDcMax));
      for (int z = 1; z < 64; ++z) {
        const int want = std::clamp((c[zigzag[z]] / 2) / int(q[zigzag[z]]), kAcMin, kAcMax);
        ASSERT_EQ(z <= int(s.ac.size()) ? s.ac[z - 1] : 0, want) << "position " << z;
      }
    }
  }
}

TEST_F(CustomJpeg, CountIsTheLastNonZeroZigzagPosition) {
  jpeg.SetQuality(100);
  // A checkerboard only excites odd horizontal and vertical frequencies; the
  // highest of them, (7, 7), is zig-zag position 63.
  std::array<int32_t, 64> checker;
  for (int i = 0; i < 64; ++i) checker[i] = ((i / 8 + i % 8) % 2) ? -200 : 200;
  const Stored s = EncodeOne(checker);
  EXPECT_EQ(s.ac.size(), 63u);
  EXPECT_NE(s.ac.back(), 0);

  std::array<int32_t, 64> flat;
  flat.fill(77);
  EXPECT_TRUE(EncodeOne(flat).ac.empty());
}

TEST_F(CustomJpeg, GreyPreviewShowsFifteenBitColourWithBlockCarry) {
  // 420: rebuilt Y is 130 everywhere, chroma 0; the carry runs 2, 4, 6, 0 and
  // restarts at every MCU.
  Picture tile = SolidTile(128, 128, 128);
  jpeg.EncodeTile420(tile, true, AppMessenger());
  const uint8_t cycle420[] = {128, 128, 128, 136};
  for (int x = 0; x < kTileSide; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(tile.pixel(x, 0)[c], cycle420[x % 16 % 4]) << x;

  // 444: rebuilt samples 130, 64, 64; the doubled channel 132 alternates 128, 136.
  tile = SolidTile(128, 128, 128);
  jpeg.EncodeTile444(tile, true, AppMessenger());
  for (int x = 0; x < kTileSide; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(tile.pixel(x, 0)[c], x % 2 ? 136 : 128) << x;
}

TEST_F(CustomJpeg, PreviewResemblesTheSource) {
  for (const Encoder encode : kEncoders) {
    for (const Picture& source : {RampTile(), SolidTile(200, 10, 60)}) {
      jpeg.SetQuality(100);
      Picture tile = source;
      const std::vector<uint8_t> payload = (jpeg.*encode)(tile, true, AppMessenger());
      EXPECT_FALSE(payload.empty());
      long total = 0;
      int worst = 0;
      for (size_t i = 0; i < tile.bgr.size(); ++i) {
        EXPECT_EQ(tile.bgr[i] & 7, 0) << i;  // 15-bit colour
        const int d = std::abs(int(tile.bgr[i]) - int(source.bgr[i]));
        total += d;
        worst = std::max(worst, d);
      }
      EXPECT_LT(double(total) / tile.bgr.size(), 8.0);
      EXPECT_LT(worst, 40);
    }
  }
}

TEST_F(CustomJpeg, PreviewDoesNotChangeThePayload) {
  for (const Encoder encode : kEncoders) {
    Picture plain = RampTile(), previewed = RampTile();
    EXPECT_EQ((jpeg.*encode)(plain, false, AppMessenger()), (jpeg.*encode)(previewed, true, AppMessenger()));
    EXPECT_EQ(plain.bgr, RampTile().bgr);  // without the flag the tile is untouched
  }
}

TEST_F(CustomJpeg, PayloadLayoutOfADetailedTile) {
  for (const Format& f : kFormats) {
    Picture tile = RampTile();
    const std::vector<uint8_t> payload = (jpeg.*f.encode)(tile, false, AppMessenger());
    const auto ac = AcBlocks(payload, f.blocks);  // walks the layout to its exact end
    size_t nonEmpty = 0;
    for (const auto& b : ac) nonEmpty += !b.empty();
    EXPECT_GT(nonEmpty, 0u);
  }
}

TEST_F(CustomJpeg, LowerQualityGivesSmallerPayloads) {
  Picture a = RampTile(), b = RampTile();
  jpeg.SetQuality(100);
  const size_t high = jpeg.EncodeTile420(a, false, AppMessenger()).size();
  jpeg.SetQuality(10);
  const size_t low = jpeg.EncodeTile420(b, false, AppMessenger()).size();
  EXPECT_LT(low, high);
}

}  // namespace
