// SPDX-License-Identifier: MIT
// What lies behind a DPG header, read back with clipview's readers: the
// thumbnail, the picture count and the GOP list of a file laid out with the
// writer's own pieces and of a converted clip, and the disagreements of files
// whose header does not fit their streams.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/inputfile.h"
#include "common/mltext.h"
#include "common/pixel15.h"
#include "dpg.h"
#include "dpgcontent.h"
#include "dpgfile.h"
#include "run.h"
#include "sourcefixtures.h"
#include "../support/handdpg.h"

namespace {

// A DPG4 of three pictures in one GOP: header, thumbnail of one colour, a
// four-byte "sound" stream, the video stream (GOP header at 0, picture start
// codes at 8, 16, 24) and the GOP list.
struct HandClip {
  DpgLayout layout;
  QByteArray bytes;
};
HandClip MakeHandClip(int32_t totalFrame, int32_t gopOffset) {
  HandClip clip;
  DpgLayout& l = clip.layout;
  l.totalFrame = totalFrame;
  l.framePerSec256 = 24 << 8;
  l.soundRate = 32000;
  const QByteArray video = QByteArray::fromHex(
      "000001B800000000"
      "0000010000000000"
      "0000010000000000"
      "0000010000000000");
  const QByteArray audio("\xFF\xFD\x00\x00", 4);
  Picture picture(kDpgWidth, kDpgHeight);
  for (size_t i = 0; i < picture.bgr.size(); i += 3) {
    picture.bgr[i] = 200;      // blue
    picture.bgr[i + 1] = 100;  // green
    picture.bgr[i + 2] = 17;   // red
  }
  clip.bytes = HandLaidDpg(l, picture, audio, video, DpgGopListBytes({{0, gopOffset}}));
  return clip;
}

struct Read {
  uint32_t magic = 0;
  TDpgHeader header;
  QString path;
};
Read WriteAndReadHeader(const QTemporaryDir& dir, const QByteArray& bytes) {
  Read r;
  r.path = dir.filePath(QStringLiteral("clip.dpg"));
  QFile f(r.path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  int64_t size = 0;
  r.magic = ReadDpgHeader(r.path, r.header, size);
  return r;
}

TEST(DpgContent, AFileOfTheWritersPiecesReadsWholeWithItsThumbnail) {
  QTemporaryDir dir;
  const HandClip clip = MakeHandClip(3, 0);
  const Read r = WriteAndReadHeader(dir, clip.bytes);
  ASSERT_EQ(r.magic, kDpg4Magic);
  FileSource source;
  ASSERT_TRUE(source.open(r.path, nullptr));
  EXPECT_EQ(CountDpgPictures(source, r.header), 3);
  const auto disagreements = DpgStreamDisagreements(source, r.magic, r.header);
  ASSERT_TRUE(disagreements);
  EXPECT_TRUE(disagreements->isEmpty()) << disagreements->join(u'\n').toStdString();
  const auto thumbnail = ReadDpgThumbnail(source, r.magic, r.header, nullptr);
  ASSERT_TRUE(thumbnail);
  // Red 17, green 100, blue 200 truncated to five bits: 2, 12, 25.
  EXPECT_EQ(thumbnail->at(0, 0), Pixel15(2, 12, 25));
  EXPECT_EQ(thumbnail->at(255, 191), Pixel15(2, 12, 25));
}

TEST(DpgContent, HeadersThatDisagreeWithTheirStreamsAreNamed) {
  struct Case {
    const char* what;
    int32_t totalFrame;
    int32_t gopOffset;
    std::function<void(QByteArray&)> damage;
  };
  const Case cases[] = {
      {"more frames than pictures", 4, 0, {}},
      {"a GOP entry pointing at a picture", 3, 8, {}},
      {"a GOP list of half an entry", 3, 0, [](QByteArray& b) { b[40] = 4; }},
      {"a sound stream past the end", 3, 0, [](QByteArray& b) { b[23] = 0x10; }},
      {"a video stream past the end", 3, 0, [](QByteArray& b) { b[31] = 0x10; }},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    HandClip clip = MakeHandClip(c.totalFrame, c.gopOffset);
    if (c.damage) c.damage(clip.bytes);
    const Read r = WriteAndReadHeader(dir, clip.bytes);
    ASSERT_NE(r.magic, 0u) << c.what;
    FileSource source;
    ASSERT_TRUE(source.open(r.path, nullptr));
    const auto disagreements = DpgStreamDisagreements(source, r.magic, r.header);
    ASSERT_TRUE(disagreements) << c.what;
    EXPECT_FALSE(disagreements->isEmpty()) << c.what;
  }
  // A thumbnail cut short by the end of the file.
  QTemporaryDir dir;
  const Read r = WriteAndReadHeader(dir, MakeHandClip(3, 0).bytes.left(1000));
  FileSource source;
  ASSERT_TRUE(source.open(r.path, nullptr));
  QString error;
  EXPECT_FALSE(ReadDpgThumbnail(source, r.magic, r.header, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(DpgContent, AConvertedClipAgreesWithItsHeader) {
  SetMLType(kMLEnglish);
  QTemporaryDir dir;
  const QString source = dir.filePath("source.mkv"), output = dir.filePath("clip.dpg");
  sourcefixtures::MakeSourceVideo(source, {160, 120, {24, 1}, 40, true, true});
  RecordingMessenger messenger;
  ASSERT_EQ(PressClip({source, output, PressSettings()}, {}, messenger).outcome, PressOutcome::Written);
  TDpgHeader header;
  int64_t size = 0;
  const uint32_t magic = ReadDpgHeader(output, header, size);
  FileSource file;
  ASSERT_TRUE(file.open(output, nullptr));
  const auto disagreements = DpgStreamDisagreements(file, magic, header);
  ASSERT_TRUE(disagreements);
  EXPECT_TRUE(disagreements->isEmpty()) << disagreements->join(u'\n').toStdString();
  EXPECT_TRUE(ReadDpgThumbnail(file, magic, header, nullptr));
}

}  // namespace
