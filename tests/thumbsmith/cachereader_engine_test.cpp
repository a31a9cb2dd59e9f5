// SPDX-License-Identifier: MIT
// The thumbnail cache reader: caches written by thumbsmith's run read back to
// the writer's own names and pixels (with and without the large thumbnails,
// an entry whose picture did not load), a layout worked out by hand, and
// damaged caches that give a reason instead of a crash.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/mltext.h"
#include "common/pictures.h"
#include "run.h"
#include "thumbcache.h"
#include "thumbcachereader.h"
#include "thumbnail.h"
#include "thumbsmith/fixtures.h"

namespace {

// The writer's packed block inflated by zlib itself: the pixels it wrote.
std::vector<uint16_t> Words(const TZLIB& block, size_t pixels) {
  std::vector<uint8_t> bytes(pixels * 2);
  uLongf length = uLongf(bytes.size());
  EXPECT_EQ(uncompress(bytes.data(), &length, block.PackedData.data(), uLong(block.PackedData.size())), Z_OK);
  EXPECT_EQ(length, bytes.size());
  std::vector<uint16_t> words(bytes.size() / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return words;
}

MemorySource SourceOf(const QByteArray& bytes) {
  return MemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

class CacheReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMLType(kMLEnglish);
    folder = dir.path() + QStringLiteral("/pics/");
    Save(Pattern(90, 40), folder + QStringLiteral("wide.png"));
    Save(Pattern(30, 70), folder + QStringLiteral("tall.bmp"));
    Save(Solid(16, 16, QColor(0, 255, 0)), folder + QStringLiteral("lime.png"));
    WriteBytes(folder + QStringLiteral("broken.png"), "not a picture");
    Save(Pattern(20, 20), folder + QStringLiteral("sub/folder.bmp"));
  }
  void TearDown() override { ResetMLState(); }

  QTemporaryDir dir;
  QString folder;
  RecordingMessenger messenger;
};

TEST_F(CacheReaderTest, WrittenCachesReadBackToTheWritersNamesAndPixels) {
  for (bool large : {true, false}) {
    SCOPED_TRACE(large ? "large thumbnails" : "small only");
    MakeThumbFile({folder, ThumbSettings{large}}, {}, messenger);
    const QByteArray bytes = ReadBytes(folder + QString::fromLatin1(kThumbFileName));
    const MemorySource source = SourceOf(bytes);
    const ThumbCacheInfo cache = ReadThumbCache(source);
    ASSERT_TRUE(cache.problem.isEmpty()) << cache.problem.toStdString();
    EXPECT_EQ(cache.hasLarge, large);
    const QStringList listed = ListPictures(folder, ListMode::WithFolders);
    ASSERT_EQ(cache.entries.size(), size_t(listed.size()));
    for (size_t i = 0; i < cache.entries.size(); ++i) {
      const ThumbCacheEntry& entry = cache.entries[i];
      EXPECT_EQ(entry.name, listed[int(i)]);
      const EntryThumbs writer = MakeEntryThumbs(folder, entry.name, large);
      QString error;
      const auto small = DecodeThumbCacheBlock(source, entry.small, false, &error);
      if (!writer.loaded) {
        EXPECT_EQ(entry.small.packedSize, 0u);
        EXPECT_FALSE(small);
        EXPECT_TRUE(error.isEmpty());
        continue;
      }
      ASSERT_TRUE(small) << error.toStdString();
      EXPECT_EQ(small->pixels, Words(writer.small, 48 * 32)) << entry.name.toStdString();
      EXPECT_TRUE(small->zeroIsTransparent);
      EXPECT_TRUE(small->transparentAt(0, 0));  // column 0 is always the background
      if (!large) continue;
      const auto big = DecodeThumbCacheBlock(source, entry.large, true, &error);
      ASSERT_TRUE(big) << error.toStdString();
      EXPECT_EQ(big->width, 64);
      EXPECT_EQ(big->pixels, Words(writer.large, 64 * 48));
    }
  }
}

// One entry named "a.png" (five characters) with large thumbnails: the entry table at 12, the
// name record at 28 (NameOffset 16: L = 6, 12 bytes, 2 bytes of padding),
// DataStart 44, the small block at 44.
TEST_F(CacheReaderTest, TheLayoutOfOneEntryAsWorkedOutByHand) {
  const QString one = dir.path() + QStringLiteral("/one/");
  Save(Pattern(48, 32), one + QStringLiteral("a.png"));
  MakeThumbFile({one, ThumbSettings{true}}, {}, messenger);
  const QByteArray bytes = ReadBytes(one + QString::fromLatin1(kThumbFileName));
  const ThumbCacheInfo cache = ReadThumbCache(SourceOf(bytes));
  ASSERT_TRUE(cache.problem.isEmpty());
  EXPECT_EQ(cache.dataStart, 44u);
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries[0].name, QStringLiteral("a.png"));
  EXPECT_EQ(cache.entries[0].small.offset, 44);
  EXPECT_EQ(cache.entries[0].large.offset, 44 + 4 + qint64(cache.entries[0].small.packedSize));
}

TEST_F(CacheReaderTest, DamagedCachesGiveAReason) {
  MakeThumbFile({folder, ThumbSettings{true}}, {}, messenger);
  const QByteArray good = ReadBytes(folder + QString::fromLatin1(kThumbFileName));
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> damage;
  };
  const Case cases[] = {
      {"another magic", [](QByteArray& b) { b[0] = 'J'; }},
      {"an unfinished header", [](QByteArray& b) { b[8] = b[9] = b[10] = b[11] = 0; }},
      {"a count past the end", [](QByteArray& b) { b[6] = 1; }},
      {"a name offset outside the names", [](QByteArray& b) { b[14] = 0x10; }},
      {"a small block offset past the end", [](QByteArray& b) { b[18] = 0x10; }},
      {"a name length past its record",
       [](QByteArray& b) {
         b[12 + 16 * 5] = char(0xFF);
         b[13 + 16 * 5] = 0x7F;
       }},
  };
  for (const Case& c : cases) {
    QByteArray bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(ReadThumbCache(SourceOf(bytes)).problem.isEmpty()) << c.what;
  }
  for (qsizetype n = 0; n < good.size(); n += 7) {
    const QByteArray cut = good.left(n);
    const MemorySource source = SourceOf(cut);
    const ThumbCacheInfo cache = ReadThumbCache(source);
    // A cut cache is refused, or (cut inside the last block's data) its last
    // thumbnail does not decode.
    if (cache.problem.isEmpty()) {
      ASSERT_FALSE(cache.entries.empty());
      EXPECT_FALSE(DecodeThumbCacheBlock(source, cache.entries.back().large, true, nullptr)) << n;
    }
  }
}

}  // namespace
