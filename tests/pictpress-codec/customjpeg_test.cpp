#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "common/messages.h"
#include "customjpeg.h"
#include "dct.h"

namespace {

constexpr int kDc444 = 192, kDc420 = 96;

using Encoder = std::vector<uint8_t> (*)(Picture&, bool, Messenger&);
struct Format {
  Encoder encode;
  int blocks;  // DC values per tile
};
constexpr Format kFormats[] = {{EncodeTile444, kDc444}, {EncodeTile420, kDc420}};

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
      px[2] = uint8_t(40 + 3 * x);      // red
      px[1] = uint8_t(30 + 2 * y);      // green
      px[0] = uint8_t(200 - x - y);     // blue
    }
  return p;
}

int16_t DcAt(const std::vector<uint8_t>& payload, int i) {
  return int16_t(payload[2 * i] | (payload[2 * i + 1] << 8));
}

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
  void SetUp() override { SetQuality(75); }
  void TearDown() override { SetQuality(75); }
};

TEST_F(CustomJpeg, QuantTableRowsFollowQuality) {
  struct Row { int q, q1, q2, q8, q63; };
  for (const Row r : {Row{1, 2200, 2000, 2400, 19800}, Row{50, 44, 40, 48, 396}, Row{75, 28, 26, 32, 264},
                      Row{100, 22, 20, 24, 198}}) {
    SetQuality(r.q);
    const auto& t = QuantTable();
    EXPECT_EQ(t[0], 1) << r.q;
    EXPECT_EQ(t[1], r.q1) << r.q;
    EXPECT_EQ(t[2], r.q2) << r.q;
    EXPECT_EQ(t[8], r.q8) << r.q;
    EXPECT_EQ(t[63], r.q63) << r.q;
  }
}

TEST_F(CustomJpeg, QualityZeroIsQualityOne) {
  SetQuality(1);
  const auto one = QuantTable();
  SetQuality(0);
  EXPECT_EQ(QuantTable(), one);
}

TEST_F(CustomJpeg, EachThreadKeepsItsOwnTable) {
  SetQuality(50);
  std::thread preview([] { SetQuality(5); });
  preview.join();
  EXPECT_EQ(QuantTable()[1], 44);
}

TEST_F(CustomJpeg, QuantTableBytesAreLittleEndianInNaturalOrder) {
  SetQuality(1);
  const std::vector<uint8_t> bytes = QuantTableBytes();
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
  const Case cases[] = {{"444", EncodeTile444, kDc444, {4160, 2048, 2048}},
                        {"420", EncodeTile420, kDc420, {64, 64, 64, 64, 0, 0}}};
  for (const Case& c : cases) {
    for (int quality : {1, 75, 100}) {
      SetQuality(quality);
      Picture tile = SolidTile(128, 128, 128);
      RecordingMessenger messages;
      const std::vector<uint8_t> payload = c.encode(tile, false, messages);
      ASSERT_EQ(payload.size(), size_t(3 * c.blocks)) << c.name;
      for (int i = 0; i < c.blocks; ++i) EXPECT_EQ(DcAt(payload, i), c.dcCycle[i % c.dcCycle.size()]) << c.name << " " << i;
      for (size_t i = 2 * c.blocks; i < payload.size(); ++i) EXPECT_EQ(payload[i], 0) << c.name << " " << i;
      EXPECT_TRUE(messages.shown.isEmpty());
    }
  }
}

TEST_F(CustomJpeg, WrongTileSizeIsRefused) {
  for (const auto encode : {EncodeTile444, EncodeTile420}) {
    Picture tile = SolidTile(10, 20, 30, 32);
    RecordingMessenger messages;
    EXPECT_TRUE(encode(tile, true, messages).empty());
    EXPECT_EQ(messages.shown, QStringList{"MCU Size error."});
  }
}

// Runs EncodeBlock on one block and returns its stored DC and zig-zag AC values.
struct Stored {
  int dc;
  std::vector<int8_t> ac;  // positions 1..count
};
Stored EncodeOne(const std::array<int32_t, 64>& samples) {
  std::array<int32_t, 64> block = samples;
  TilePayload payload(1);
  EncodeBlock(block.data(), false, payload);
  const std::vector<uint8_t> bytes = payload.take();
  return {DcAt(bytes, 0), AcBlocks(bytes, 1)[0]};
}

TEST_F(CustomJpeg, StoredValuesAreClamped) {
  SetQuality(100);
  // Columns of +1000 / -1000 halves: a huge first horizontal frequency.
  std::array<int32_t, 64> edge;
  for (int i = 0; i < 64; ++i) edge[i] = (i % 8 < 4) ? 1000 : -1000;
  std::array<int32_t, 64> coefficients = edge;
  ForwardDct(coefficients.data());
  ASSERT_GE((coefficients[1] / 2) / QuantTable()[1], 300);
  EXPECT_EQ(EncodeOne(edge).ac.at(0), 127);

  for (auto& v : edge) v = -v;
  EXPECT_EQ(EncodeOne(edge).ac.at(0), -128);

  std::array<int32_t, 64> bright;
  bright.fill(1000);  // DC (64000 div 2) div 1 passes the DC range
  EXPECT_EQ(EncodeOne(bright).dc, 16383);
  bright.fill(-1000);
  EXPECT_EQ(EncodeOne(bright).dc, -16384);
}

TEST_F(CustomJpeg, CountIsTheLastNonZeroZigzagPosition) {
  SetQuality(100);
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
  EncodeTile420(tile, true, AppMessenger());
  const uint8_t cycle420[] = {128, 128, 128, 136};
  for (int x = 0; x < kTileSide; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(tile.pixel(x, 0)[c], cycle420[x % 16 % 4]) << x;

  // 444: rebuilt samples 130, 64, 64; the doubled channel 132 alternates 128, 136.
  tile = SolidTile(128, 128, 128);
  EncodeTile444(tile, true, AppMessenger());
  for (int x = 0; x < kTileSide; ++x)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(tile.pixel(x, 0)[c], x % 2 ? 136 : 128) << x;
}

TEST_F(CustomJpeg, PreviewResemblesTheSource) {
  for (const auto encode : {EncodeTile444, EncodeTile420}) {
    for (const Picture& source : {RampTile(), SolidTile(200, 10, 60)}) {
      SetQuality(100);
      Picture tile = source;
      const std::vector<uint8_t> payload = encode(tile, true, AppMessenger());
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
  for (const auto encode : {EncodeTile444, EncodeTile420}) {
    Picture plain = RampTile(), previewed = RampTile();
    EXPECT_EQ(encode(plain, false, AppMessenger()), encode(previewed, true, AppMessenger()));
    EXPECT_EQ(plain.bgr, RampTile().bgr);  // without the flag the tile is untouched
  }
}

TEST_F(CustomJpeg, PayloadLayoutOfADetailedTile) {
  for (const Format& f : kFormats) {
    Picture tile = RampTile();
    const std::vector<uint8_t> payload = f.encode(tile, false, AppMessenger());
    const auto ac = AcBlocks(payload, f.blocks);  // walks the layout to its exact end
    size_t nonEmpty = 0;
    for (const auto& b : ac) nonEmpty += !b.empty();
    EXPECT_GT(nonEmpty, 0u);
  }
}

TEST_F(CustomJpeg, LowerQualityGivesSmallerPayloads) {
  Picture a = RampTile(), b = RampTile();
  SetQuality(100);
  const size_t high = EncodeTile420(a, false, AppMessenger()).size();
  SetQuality(10);
  const size_t low = EncodeTile420(b, false, AppMessenger()).size();
  EXPECT_LT(low, high);
}

}  // namespace
