// SPDX-License-Identifier: MIT
// The background pack reader: packs written by the writer read back to the
// writer's own pixels and header facts, values worked out by hand, and
// damaged packs that give a reason instead of a crash.
#include <QBuffer>
#include <gtest/gtest.h>

#include "bgpack.h"
#include "bgpackreader.h"
#include "fixtures.h"

namespace {

// Builds packs in memory with the writer's functions, reads them back in two steps and compares
// the result with the writer's encoding or with hand-worked words. Entry supplies three noise
// screens, WritePack lays the blocks behind a header, and SourceOf presents the bytes to the
// reader. ReadBgPack comes first and yields the header facts, a problem text and the blocks;
// DecodeBgPackEntry then inflates one of those blocks from the same source. Damage to the header
// or sizes is expected in the first step, damage inside a compressed stream in the second.
Picture Screen(uint32_t seed) { return MakeNoise(kScreenWidth, kScreenHeight, seed); }

// Consecutive seeds give the three screens different noise, so images returned in the wrong order
// would not compare equal. Seeds of two entries must lie at least 3 apart to stay distinct:
// Entry(1) uses 1 to 3, Entry(7) uses 7 to 9.
TImgFile Entry(uint32_t seed) {
  TImgFile entry;
  entry.TopImage = Screen(seed);
  entry.TopAltImage = Screen(seed + 1);
  entry.BottomImage = Screen(seed + 2);
  return entry;
}

// A finished pack of the entries, as the run lays it out.
QByteArray WritePack(const std::vector<TImgFile>& entries, uint32_t flags, bool carry) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  LEWriter out(buffer);
  const uint32_t first = uint32_t(FirstBlockOffsetFor(entries.size()));
  std::vector<uint32_t> offsets;
  // Zeros hold the place of the header and offset table, because the offsets are known only once
  // the blocks are written. For two entries that is 16 + 2 * 4 = 24 bytes.
  out.write(QByteArray(qsizetype(first), '\0').constData(), first);
  for (const TImgFile& e : entries) {
    // The position must be taken before the block is written, since an offset points at the
    // block's packed size, not past its data.
    offsets.push_back(uint32_t(buffer.pos()));
    WriteEntryBlock(out, e, carry);
  }
  const std::vector<uint8_t> header = BgPackHeader(flags, first, offsets);
  // The header has exactly the reserved length, so this replacement moves no block and the
  // collected offsets stay right.
  bytes.replace(0, qsizetype(header.size()),
                QByteArray(reinterpret_cast<const char*>(header.data()), qsizetype(header.size())));
  return bytes;
}

// The expected side of the comparison: it runs the writer's encoder alone, without compression,
// and joins each byte pair low byte first.
std::vector<uint16_t> WriterPixels(const Picture& image, bool carry) {
  std::vector<uint8_t> bytes;
  Encode15Bit(image, carry, bytes);
  std::vector<uint16_t> pixels(bytes.size() / 2);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return pixels;
}

// Hands over a pointer into the array, so callers keep the array in a named variable, unchanged,
// while the source is in use.
MemorySource SourceOf(const QByteArray& bytes) {
  return MemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

TEST(BgPackReaderTest, WrittenPacksReadBackToTheWritersPixelsAndFacts) {
  for (bool carry : {false, true}) {
    SCOPED_TRACE(carry ? "with the carry" : "truncated");
    const std::vector<TImgFile> entries{Entry(1), Entry(7)};
    ConvertSettings settings;
    settings.NotDrawHelpTextChk = true;
    settings.SSApplyChk = false;
    settings.SSUseFilterChk = false;
    settings.SSNotDrawDaysChk = true;
    settings.AutoChangeChk = true;
    settings.AutoChangeTimeSecLst = 2;  // the third entry: 3 minutes
    // These settings pack to 0x39: bit 0 for the help text, bit 3 for the days, and 3 minutes
    // shifted left by 4.
    const QByteArray bytes = WritePack(entries, PackFlags(settings), carry);
    const MemorySource source = SourceOf(bytes);
    const BgPackInfo pack = ReadBgPack(source);
    ASSERT_TRUE(pack.problem.isEmpty()) << pack.problem.toStdString();
    EXPECT_EQ(pack.count, 2u);
    EXPECT_EQ(pack.firstBlockOffset, 24u);
    EXPECT_TRUE(pack.notDrawHelpText());
    EXPECT_FALSE(pack.screenSaverApply());
    EXPECT_FALSE(pack.screenSaverUseFilter());
    EXPECT_TRUE(pack.screenSaverNotDrawDays());
    EXPECT_EQ(pack.changeIntervalMinutes(), 3u);
    ASSERT_EQ(pack.blocks.size(), 2u);
    for (size_t e = 0; e < entries.size(); ++e) {
      QString error;
      const auto images = DecodeBgPackEntry(source, pack.blocks[e], &error);
      ASSERT_TRUE(images) << error.toStdString();
      // The decoded order is fixed: top, alternative top, bottom. Noise makes nearly every pixel
      // depend on its neighbours' carry, so a slip in either mode shows.
      EXPECT_EQ((*images)[0].pixels, WriterPixels(entries[e].TopImage, carry));
      EXPECT_EQ((*images)[1].pixels, WriterPixels(entries[e].TopAltImage, carry));
      EXPECT_EQ((*images)[2].pixels, WriterPixels(entries[e].BottomImage, carry));
    }
  }
}

// A uniform grey of 100 with the carry: 100 gives five-bit 12 and carries 4,
// 104 gives 13 and carries 0; without it every pixel is 12. Black is 0x8000.
TEST(BgPackReaderTest, PixelsAsWorkedOutByHand) {
  TImgFile entry;
  entry.TopImage = MakePicture(kScreenWidth, kScreenHeight, [](int, int) { return Bgr{100, 100, 100}; });
  entry.TopAltImage = entry.TopImage;
  entry.BottomImage = Picture(kScreenWidth, kScreenHeight);
  for (bool carry : {false, true}) {
    const QByteArray bytes = WritePack({entry}, 0, carry);
    const MemorySource source = SourceOf(bytes);
    const BgPackInfo pack = ReadBgPack(source);
    ASSERT_EQ(pack.blocks.size(), 1u);
    EXPECT_EQ(pack.blocks[0].offset, 20);
    const auto images = DecodeBgPackEntry(source, pack.blocks[0], nullptr);
    ASSERT_TRUE(images);
    // Bit 15 is set in every opaque pixel, above three five-bit channels. Twelve comes to 0xB18C
    // and thirteen to 0xB5AD.
    const uint16_t twelve = 0x8000 | (12 << 10) | (12 << 5) | 12, thirteen = 0x8000 | (13 << 10) | (13 << 5) | 13;
    EXPECT_EQ((*images)[0].at(0, 0), twelve);
    EXPECT_EQ((*images)[0].at(1, 0), carry ? thirteen : twelve);
    EXPECT_EQ((*images)[1].at(0, 0), twelve);  // each image starts afresh
    EXPECT_EQ((*images)[2].at(100, 100), 0x8000);
  }
}

TEST(BgPackReaderTest, DamagedPacksGiveAReason) {
  const QByteArray good = WritePack({Entry(3)}, 0, true);
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> damage;
  };
  // With one entry the count is at byte 8, the first block offset at 12, the table at 16 and the
  // packed size at 20. Setting byte 10 turns a count of 1 into 65537; setting byte 18 turns offset
  // 20 into 0x400014.
  const Case cases[] = {
      {"another magic", [](QByteArray& b) { b[3] = '2'; }},
      {"an unfinished header", [](QByteArray& b) { b[12] = 0; }},
      {"a count past the end", [](QByteArray& b) { b[10] = 1; }},
      {"a block offset past the end", [](QByteArray& b) { b[18] = 0x40; }},
      {"a packed size that is no multiple of 4", [](QByteArray& b) { b[20] = char(b[20] + 1); }},
      {"cut short", [](QByteArray& b) { b.chop(8); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one damage does not hide another.
    QByteArray bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(ReadBgPack(SourceOf(bytes)).problem.isEmpty()) << c.what;
  }
  // A stream that inflates wrongly is refused when decoded.
  QByteArray flipped = good;
  // The stream starts at byte 24, after the packed size, so byte 40 lies inside the compressed
  // data. Header and sizes stay intact, and the block is still listed.
  flipped[40] = char(flipped[40] ^ 0x55);
  const MemorySource source = SourceOf(flipped);
  const BgPackInfo pack = ReadBgPack(source);
  ASSERT_EQ(pack.blocks.size(), 1u);
  QString error;
  EXPECT_FALSE(DecodeBgPackEntry(source, pack.blocks[0], &error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
