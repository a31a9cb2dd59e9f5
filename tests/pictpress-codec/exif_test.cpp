// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

#include "exif.h"

namespace {

constexpr uint16_t kDescription = 270, kDateTime = 306, kMake = 271;
constexpr uint16_t kAscii = 2;

// A JPEG start with an APP1 Exif segment holding one directory of ASCII
// entries whose texts follow the directory.
struct ExifBuilder {
  bool bigEndian = false;
  uint32_t directoryOffset = 8;                          // written in the header; the directory is put there
  std::vector<std::pair<uint16_t, QByteArray>> entries;  // texts without their zero byte

  void put(QByteArray& out, uint32_t v, int bytes) const {
    for (int i = 0; i < bytes; ++i) {
      const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
      out.append(char((v >> shift) & 0xFF));
    }
  }

  QByteArray tiff() const {
    QByteArray t = bigEndian ? QByteArray("MM\x00\x2A", 4) : QByteArray("II\x2A\x00", 4);
    put(t, directoryOffset, 4);
    t.append(QByteArray(int(directoryOffset) - 8, '\0'));
    const uint32_t textsAt = directoryOffset + 2 + 12 * uint32_t(entries.size()) + 4;
    put(t, uint32_t(entries.size()), 2);
    QByteArray texts;
    for (const auto& [tag, text] : entries) {
      put(t, tag, 2);
      put(t, kAscii, 2);
      put(t, uint32_t(text.size() + 1), 4);
      put(t, textsAt + uint32_t(texts.size()), 4);
      texts.append(text).append('\0');
    }
    put(t, 0, 4);  // no next directory
    return t + texts;
  }

  QByteArray jpeg() const {
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff();
    QByteArray j("\xFF\xD8\xFF\xE1", 4);
    const int length = body.size() + 2;
    j.append(char(length >> 8)).append(char(length & 0xFF));
    j.append(body);
    j.append("\xFF\xD9", 2);
    return j;
  }
};

std::optional<ExifTexts> Parse(const QByteArray& data) {
  ExifTexts texts;
  if (!ParseExif(data, texts)) return std::nullopt;
  return texts;
}

TEST(Exif, TextsInBothByteOrders) {
  struct Case {
    const char* name;
    QByteArray description, dateTime;      // as stored
    QByteArray wantDescription, wantDate;  // as read
  };
  const QByteArray sjis("\x93\xfa\x96\x7b\x82\xcc\x8e\x52", 8);  // raw Shift-JIS bytes stay as they are
  const Case cases[] = {
      {"plain", "Holiday", "2004:05:06 12:34:56", "Holiday", "2004/05/06 12:34:56"},
      {"spaces only", QByteArray(30, ' '), "2006:05:14 10:21:08", "", "2006/05/14 10:21:08"},
      {"trimmed", "  \t Lake \r\n ", "2006:05:14 10:21:08 ", "Lake", "2006/05/14 10:21:08"},
      {"raw bytes", sjis, "", sjis, ""},
      {"long description", QByteArray(300, 'd'), "", QByteArray(254, 'd'), ""},
      {"long date", "", "2004:05:06 12:34:56 +0900", "", "2004/05/06 12:34:56"},
      {"short date", "", "2004:05", "", "2004:05"},
      {"date without colons", "", "2004-05-06 12:34:56", "", "2004-05-06 12:34:56"},
  };
  for (bool big : {false, true}) {
    for (const Case& c : cases) {
      ExifBuilder b;
      b.bigEndian = big;
      b.entries = {{kMake, "Camera"}, {kDescription, c.description}, {kDateTime, c.dateTime}};
      const auto texts = Parse(b.jpeg());
      ASSERT_TRUE(texts) << c.name;
      EXPECT_EQ(texts->description, c.wantDescription) << c.name << (big ? " MM" : " II");
      EXPECT_EQ(texts->dateTime, c.wantDate) << c.name << (big ? " MM" : " II");
    }
  }
}

TEST(Exif, MissingTagsGiveEmptyTexts) {
  ExifBuilder b;
  b.entries = {{kDateTime, "2001:02:03 04:05:06"}};
  auto texts = Parse(b.jpeg());
  ASSERT_TRUE(texts);
  EXPECT_EQ(texts->description, "");
  EXPECT_EQ(texts->dateTime, "2001/02/03 04:05:06");

  b.entries = {{kMake, "Camera"}};
  texts = Parse(b.jpeg());
  ASSERT_TRUE(texts);
  EXPECT_TRUE(texts->description.isEmpty());
  EXPECT_TRUE(texts->dateTime.isEmpty());
}

TEST(Exif, LaterEntryOfATagWins) {
  ExifBuilder b;
  b.entries = {{kDescription, "first"}, {kDescription, "second"}};
  EXPECT_EQ(Parse(b.jpeg())->description, "second");
}

TEST(Exif, DirectoryIsTakenToStartAtEight) {
  // The header points to 16; the reader looks at 8, finds a count of 0 in the
  // padding and reports no texts.
  ExifBuilder b;
  b.directoryOffset = 16;
  b.entries = {{kDescription, "Holiday"}, {kDateTime, "2004:05:06 12:34:56"}};
  const auto texts = Parse(b.jpeg());
  ASSERT_TRUE(texts);
  EXPECT_TRUE(texts->description.isEmpty());
  EXPECT_TRUE(texts->dateTime.isEmpty());
}

TEST(Exif, NoExifData) {
  EXPECT_FALSE(Parse(QByteArray()));
  EXPECT_FALSE(Parse(QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12)));
  ExifBuilder b;
  QByteArray data = b.jpeg();
  data[12] = 'X';  // byte-order mark "XI"
  EXPECT_FALSE(Parse(data));
}

// The first APP1 Exif marker is found wherever it lies, after 0xFF bytes and
// near-markers that are not it.
TEST(Exif, MarkerFoundBehindDecoys) {
  ExifBuilder b;
  b.entries = {{kDescription, "Harbour"}};
  const QByteArray decoys[] = {QByteArray(),
                               QByteArray("\xFF", 1),
                               QByteArray("\xFF\xFF\xE1", 3),
                               QByteArray("\xFF\xE1\x00\x10"
                                          "Exif\x01\x00",
                                          10),
                               QByteArray("\xFF\xE0\x00\x10"
                                          "Exif\x00\x00",
                                          10),
                               QByteArray(5000, char(0xFF))};
  for (const QByteArray& decoy : decoys) {
    const auto texts = Parse(decoy + b.jpeg());
    ASSERT_TRUE(texts) << decoy.toHex().left(40).toStdString();
    EXPECT_EQ(texts->description, "Harbour");
  }
  // A marker with nothing behind it but the byte-order mark is still found:
  // Exif data without texts.
  const auto bare = Parse(QByteArray(3, '\0') + QByteArray("\xFF\xE1\x00\x00"
                                                           "Exif\x00\x00"
                                                           "II*\x00",
                                                           14));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->description.isEmpty());
}

TEST(Exif, TruncatedOrCorruptDataNeverReadsOutside) {
  ExifBuilder b;
  b.entries = {{kMake, "Camera"}, {kDescription, "Holiday"}, {kDateTime, "2004:05:06 12:34:56"}};
  const QByteArray full = b.jpeg();
  for (int length = 0; length <= full.size(); ++length) {
    // A detached copy so that a read past its end is a real overrun.
    const QByteArray cut(full.constData(), length);
    const auto texts = Parse(cut);
    if (!texts) continue;
    EXPECT_LE(texts->description.size(), 7) << length;
    EXPECT_LE(texts->dateTime.size(), 19) << length;
  }

  // A text cut off before its zero byte ends at the end of the data.
  const qsizetype end = full.indexOf("12:34:56") + 5;
  const auto cutText = Parse(full.left(end));
  ASSERT_TRUE(cutText);
  EXPECT_EQ(cutText->dateTime, "2004/05/06 12:34");
  EXPECT_EQ(cutText->description, "Holiday");

  // Offsets far outside the data, and a huge entry count, give empty texts.
  QByteArray wild = full;
  const qsizetype tiff = full.indexOf("II*");
  for (int entry = 0; entry < 3; ++entry) {
    const qsizetype value = tiff + 10 + 12 * entry + 8;
    wild[value] = wild[value + 1] = wild[value + 2] = wild[value + 3] = char(0xFF);
  }
  wild[tiff + 8] = wild[tiff + 9] = char(0xFF);
  const auto wildTexts = Parse(wild);
  ASSERT_TRUE(wildTexts);
  EXPECT_TRUE(wildTexts->description.isEmpty());
  EXPECT_TRUE(wildTexts->dateTime.isEmpty());
}

// The search goes a piece of 64 KiB at a time and a text is read 256 bytes
// at a time: a marker that lies across two pieces is found, as one far into
// the data is, and a long text is read whole before it is trimmed.
TEST(Exif, MarkerAcrossSearchPiecesAndLongTextsAreRead) {
  ExifBuilder b;
  const QByteArray longText = QByteArray(300, ' ') + QByteArray(700, 'x') + QByteArray(40, ' ');
  b.entries = {{kDescription, longText}, {kDateTime, "2010:01:02 03:04:05"}};
  for (qsizetype markerAt : {qsizetype(65530), qsizetype(65536 - 9 - 1), qsizetype(3 * 65536 + 17)}) {
    // Bytes with no 0xFF before the segment (the start marker comes first).
    const QByteArray data = QByteArray("\xFF\xD8", 2) + QByteArray(markerAt - 2, 'a') + b.jpeg().mid(2);
    ASSERT_EQ(data.indexOf("\xFF\xE1"), markerAt);
    const auto texts = Parse(data);
    ASSERT_TRUE(texts) << markerAt;
    EXPECT_EQ(texts->description, QByteArray(254, 'x')) << markerAt;
    EXPECT_EQ(texts->dateTime, "2010/01/02 03:04:05") << markerAt;
  }
}

TEST(Exif, ReadExifChecksTheExtensionAndReturnsTheTexts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ExifBuilder b;
  b.entries = {{kDescription, "Holiday"}};
  for (const char* name : {"photo.JPG", "photo.jpg", "photo.jpeg", "photo.png"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b.jpeg());
  }
  for (const char* name : {"photo.JPG", "photo.jpg"}) {
    const std::optional<ExifTexts> texts = ReadExif(dir.filePath(name));
    ASSERT_TRUE(texts) << name;
    EXPECT_EQ(texts->description, "Holiday");
    EXPECT_TRUE(texts->dateTime.isEmpty());
  }
  for (const char* name : {"photo.jpeg", "photo.png", "missing.jpg"})
    EXPECT_FALSE(ReadExif(dir.filePath(name))) << name;
}

}  // namespace
