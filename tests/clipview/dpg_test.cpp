// SPDX-License-Identifier: MIT
// The DPG header reader and the information text over headers of every
// version, laid out by hand.
#include "dpg.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "dpgbytes.h"

namespace {

using dpgbytes::Words;

// Writes hand-laid headers into a temporary folder and checks what ReadDpgHeader and
// GetDpgInfoText make of them. The tests run through tables of named cases, and SCOPED_TRACE puts
// the case's name into a failure message. ReadDpgHeader answers with the magic, or with 0 when it
// refuses the file, and fills a record, the file size and an error text. The playability test
// needs no file: it changes one valid header record in a different way for each case and asks
// VideoProblem and AudioProblem about it. The folder and its files go away with the fixture after
// each test.
class DpgTest : public testing::Test {
 protected:
  // Calls with the default name overwrite the same file, so a case must be read before the next
  // one is written. The information text repeats this name, which is why the expected texts say
  // clip.dpg.
  QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("clip.dpg")) {
    const QString path = dir.filePath(name);
    dpgbytes::WriteFile(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

// One header as bytes and as the record it should be read into.
struct HeaderCase {
  const char* name;
  QByteArray bytes;
  // The four letters read as a little-endian number: "DPG0" is 44 50 47 30 in the file and so
  // 0x30475044.
  uint32_t magic;
  TDpgHeader expected;
};

TEST_F(DpgTest, ReadsEveryVersionAtItsOwnOffsets) {
  const QByteArray thm = QByteArray("THM0");
  // The rate word counts 1/256 frames a second, so 6144 reads as 24.0 and 6000 as 23.4375. The
  // negative words in the dpg3 case must come back as signed numbers. Many offsets point past the
  // end of these tiny files, since the reader reports the fields without checking them against the
  // size.
  const HeaderCase cases[] = {
      // DPG0: no GOP list, no PixelFormat (counts as RGB24), tag at 36.
      {"dpg0",
       Words("DPG0", {480, 6144, 32768, 0, 40, 1000, 1040, 5000}) + thm,
       0x30475044,
       {480, 24.0, 32768, 0, 40, 1000, 1040, 5000, 0, 0, 3, true}},
      // DPG1: PixelFormat at 36, tag looked for at 40.
      {"dpg1",
       Words("DPG1", {10, 6000, 22050, 3, 44, 7, 51, 9, 1}) + QByteArray("XXXX"),
       0x31475044,
       {10, 23.4375, 22050, 3, 44, 7, 51, 9, 0, 0, 1, false}},
      {"dpg1 thumbnail",
       Words("DPG1", {1, 256, 1, 1, 2, 3, 4, 5, 2}) + thm,
       0x31475044,
       {1, 1.0, 1, 1, 2, 3, 4, 5, 0, 0, 2, true}},
      // DPG2 to DPG4: GOP list at 36 and 40, PixelFormat at 44, tag at 48.
      {"dpg2",
       Words("DPG2", {2, 512, 3, 0, 52, 4, 56, 5, 61, 8, 0}) + thm,
       0x32475044,
       {2, 2.0, 3, 0, 52, 4, 56, 5, 61, 8, 0, true}},
      {"dpg3",
       Words("DPG3", {-1, 0, -5, 7, -20, -30, 40, 50, 60, 70, 9}) + QByteArray(4, '\0'),
       0x33475044,
       {-1, 0.0, -5, 7, -20, -30, 40, 50, 60, 70, 9, false}},
      {"dpg4",
       Words("DPG4", {3, 7680, 48000, 3, 52, 1, 53, 2, 55, 3, 3}) + thm + QByteArray(100, 'x'),
       0x34475044,
       {3, 30.0, 48000, 3, 52, 1, 53, 2, 55, 3, 3, true}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDpgHeader h;
    // Both start with values that a successful call has to replace: the size with the file's
    // length, the error with an empty string.
    int64_t size = -1;
    QString error = QStringLiteral("not cleared");
    EXPECT_EQ(ReadDpgHeader(Write(c.bytes), h, size, &error), c.magic);
    EXPECT_EQ(error, QString());
    // The size is that of the whole file, not of the header: the dpg4 case has 48 bytes of header,
    // 4 of tag and 100 of filler, so 152.
    EXPECT_EQ(size, c.bytes.size());
    const TDpgHeader& e = c.expected;
    EXPECT_EQ(h.TotalFrame, e.TotalFrame);
    // Exact comparison works because these multiples of 1/256 have exact binary values.
    EXPECT_EQ(h.FramePerSec, e.FramePerSec);
    EXPECT_EQ(h.SoundRate, e.SoundRate);
    EXPECT_EQ(h.SoundChannels, e.SoundChannels);
    EXPECT_EQ(h.AudioDataStart, e.AudioDataStart);
    EXPECT_EQ(h.AudioDataSize, e.AudioDataSize);
    EXPECT_EQ(h.MovieDataStart, e.MovieDataStart);
    EXPECT_EQ(h.MovieDataSize, e.MovieDataSize);
    EXPECT_EQ(h.GOPListDataStart, e.GOPListDataStart);
    EXPECT_EQ(h.GOPListDataSize, e.GOPListDataSize);
    EXPECT_EQ(h.PixelFormat, e.PixelFormat);
    EXPECT_EQ(h.HasThumbnail, e.HasThumbnail);
  }
}

// Separates two kinds of refusal that both return 0: a foreign magic leaves the error empty, a
// file that ends too early sets it.
TEST_F(DpgTest, RefusesUnknownMagicsAndShortFiles) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool readError;
  };
  // The DPG5 case is 52 bytes long, enough for the longest header and its tag, so only the magic
  // can be the reason for refusing it. The last case stops at 50 of those 52 bytes.
  const Case cases[] = {
      {"DPG5", Words("DPG5", {1, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
      {"lower case", Words("dpg0", {1, 256, 1, 0, 0, 0, 0, 0, 0}), false},
      {"empty", QByteArray(), true},
      {"three bytes", QByteArray("DPG"), true},
      // The header proper is there, the four bytes behind it are not.
      {"dpg0 without tag room", Words("DPG0", {1, 256, 1, 0, 0, 0, 0, 0}), true},
      {"dpg1 cut in the fields", Words("DPG1", {1, 256, 1}), true},
      {"dpg2 without tag room", Words("DPG2", {1, 256, 1, 0, 0, 0, 0, 0, 0, 0, 0}) + QByteArray("TH"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDpgHeader h;
    // No case stores 77, so finding it afterwards shows that the field was not written.
    h.TotalFrame = 77;
    int64_t size = -1;
    QString error;
    EXPECT_EQ(ReadDpgHeader(Write(c.bytes), h, size, &error), 0u);
    EXPECT_EQ(!error.isEmpty(), c.readError) << error.toStdString();
    EXPECT_EQ(h.TotalFrame, 77) << "the record is filled only for a complete header";
  }
}

TEST_F(DpgTest, FoldersFifosAndMissingFilesAreReadErrors) {
  TDpgHeader h;
  int64_t size = 0;
  QString error;
  // A FIFO would block the reader forever.
  const QString fifo = dir.filePath("pipe.dpg");
  // An assertion, because without the pipe the checks below would only be testing a missing file.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(ReadDpgHeader(fifo, h, size, &error), 0u);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(GetDpgInfoText(fifo, &error), QString());
  EXPECT_FALSE(error.isEmpty());
  // A folder exists and has a path like a file's, but must be refused as well.
  EXPECT_EQ(ReadDpgHeader(dir.path(), h, size, &error), 0u);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(ReadDpgHeader(dir.filePath("none.dpg"), h, size, &error), 0u);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(DpgTest, InfoTextOfEachVersion) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
  };
  const QByteArray thm = QByteArray("THM0");
  // The total time is frames divided by rate: 100 / 23.4375 gives 4.2667 seconds, or 0.0711
  // minutes. For kinds 1 to 3 the SoundChannels line prints the header's number itself, so an Ogg
  // file reads "OGG 3ch(s)" whatever its real channel count. A rate of 0 has its own wording
  // instead of a division.
  const Case cases[] = {
      {"dpg0", Words("DPG0", {480, 6144, 32768, 0, 40, 1000, 1040, 5000}) + thm,
       "DPGFilename=clip.dpg\r\nFileSize=40byte\r\n\r\nHeaderID:DPG0\r\nTotalFrame=480\r\nFramePerSec=24.0000\r\n"
       "TotalTime=20.0000sec(0.3333min)\r\nSoundRate=32768Hz\r\n"
       "SoundChannels=Build-in mpeg1-audio-layer-2 (mp2)\r\nAudioData=40->1000byte\r\nMovieData=1040->5000byte\r\n"
       "GOPListData=0->0byte\r\nPixelFormat=3 RGB24\r\nIncluded thumbnail image.\r\n"},
      {"dpg1 gsm", Words("DPG1", {100, 6000, 22050, 2, 44, 7, 51, 9, 1, 0}),
       "DPGFilename=clip.dpg\r\nFileSize=44byte\r\n\r\nHeaderID:DPG1\r\nTotalFrame=100\r\nFramePerSec=23.4375\r\n"
       "TotalTime=4.2667sec(0.0711min)\r\nSoundRate=22050Hz\r\nSoundChannels=GSM 2ch(s)\r\n"
       "AudioData=44->7byte\r\nMovieData=51->9byte\r\nGOPListData=0->0byte\r\nPixelFormat=1 RGB18\r\n"
       "Not include thumbnail image.\r\n"},
      {"dpg2 ogg", Words("DPG2", {24, 6144, 44100, 3, 52, 4, 56, 5, 61, 8, 0}) + thm,
       "DPGFilename=clip.dpg\r\nFileSize=52byte\r\n\r\nbeta version data\r\nHeaderID:DPG2\r\nTotalFrame=24\r\n"
       "FramePerSec=24.0000\r\nTotalTime=1.0000sec(0.0167min)\r\nSoundRate=44100Hz\r\nSoundChannels=OGG 3ch(s)\r\n"
       "AudioData=52->4byte\r\nMovieData=56->5byte\r\nGOPListData=61->8byte\r\nPixelFormat=0 RGB15\r\n"
       "Included thumbnail image.\r\n"},
      // DPG3 and DPG4 have no beta line; kind 7 has no SoundChannels line.
      {"dpg3 unknown kinds", Words("DPG3", {6, 768, 1, 7, 1, 2, 3, 4, 5, 6, 9, 0}),
       "DPGFilename=clip.dpg\r\nFileSize=52byte\r\n\r\nHeaderID:DPG3\r\nTotalFrame=6\r\nFramePerSec=3.0000\r\n"
       "TotalTime=2.0000sec(0.0333min)\r\nSoundRate=1Hz\r\nAudioData=1->2byte\r\nMovieData=3->4byte\r\n"
       "GOPListData=5->6byte\r\nPixelFormat=9 unknown\r\nNot include thumbnail image.\r\n"},
      {"dpg4 rate 0", Words("DPG4", {6, 0, 1, 1, 1, 2, 3, 4, 5, 6, 2, 0}),
       "DPGFilename=clip.dpg\r\nFileSize=52byte\r\n\r\nHeaderID:DPG4\r\nTotalFrame=6\r\nFramePerSec=0.0000\r\n"
       "TotalTime=unknown (no frame rate)\r\nSoundRate=1Hz\r\nSoundChannels=GSM 1ch(s)\r\nAudioData=1->2byte\r\n"
       "MovieData=3->4byte\r\nGOPListData=5->6byte\r\nPixelFormat=2 RGB21\r\nNot include thumbnail image.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString error;
    // Compared as std::string so that a failure prints readable text.
    EXPECT_EQ(GetDpgInfoText(Write(c.bytes), &error).toStdString(), c.text.toStdString());
    EXPECT_EQ(error, QString());
  }
}

TEST_F(DpgTest, InfoTextOfFilesThatAreNoDpg) {
  QString error;
  // A missing file and a foreign magic are answered in the text itself, while a header cut short
  // gives an empty text and sets the error.
  EXPECT_EQ(GetDpgInfoText(dir.filePath("gone.dpg"), &error), "file not found.");
  EXPECT_EQ(GetDpgInfoText(Write(Words("DPG5", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})), &error),
            "Error. no DPG file.");
  EXPECT_EQ(error, QString());
  // Built from a C string, the array ends at the first zero byte, so the file holds five bytes: a
  // known magic and too little behind it.
  EXPECT_EQ(GetDpgInfoText(Write(QByteArray("DPG0\1\0\0\0")), &error), QString());
  EXPECT_FALSE(error.isEmpty());
}

TEST(DpgPlayability, NamesWhatStopsTheVideoOrTheSound) {
  // The streams fill a 200-byte file exactly: audio from 52 to 152, video from 152 to 200. One
  // more byte in either direction of growth is enough to break a range.
  TDpgHeader h;
  h.TotalFrame = 10;
  h.FramePerSec = 24;
  h.SoundRate = 32000;
  h.SoundChannels = kDpgSoundMp2;
  h.AudioDataStart = 52;
  h.AudioDataSize = 100;
  h.MovieDataStart = 152;
  h.MovieDataSize = 48;
  EXPECT_EQ(VideoProblem(h, 200), QString());
  EXPECT_EQ(AudioProblem(h, 200), QString());

  struct Case {
    const char* name;
    void (*change)(TDpgHeader&);
    // Whether a problem is expected for each stream. A fault in one must not be reported for the
    // other.
    bool video, audio;
  };
  // The two "past the end" cases both end at 201. In "huge movie", start plus size no longer fits
  // in 32 signed bits, so the sum has to be made in a wider type. The rate 98304 is 65536 + 32768
  // and would pass for 32768 if it were cut to 16 bits.
  const Case cases[] = {
      {"no frames", [](TDpgHeader& x) { x.TotalFrame = 0; }, true, false},
      {"negative frames", [](TDpgHeader& x) { x.TotalFrame = -3; }, true, false},
      {"rate 0", [](TDpgHeader& x) { x.FramePerSec = 0; }, true, false},
      {"negative rate", [](TDpgHeader& x) { x.FramePerSec = -1; }, true, false},
      {"movie past the end", [](TDpgHeader& x) { x.MovieDataSize = 49; }, true, false},
      {"movie at a negative offset", [](TDpgHeader& x) { x.MovieDataStart = -1; }, true, false},
      {"empty movie", [](TDpgHeader& x) { x.MovieDataSize = 0; }, true, false},
      {"huge movie", [](TDpgHeader& x) { x.MovieDataSize = 0x7FFFFFFF; }, true, false},
      {"audio past the end", [](TDpgHeader& x) { x.AudioDataStart = 101; }, false, true},
      {"negative audio size", [](TDpgHeader& x) { x.AudioDataSize = -100; }, false, true},
      {"sample rate 0", [](TDpgHeader& x) { x.SoundRate = 0; }, false, true},
      {"sample rate above 16 bits", [](TDpgHeader& x) { x.SoundRate = 98304; }, false, true},
      {"negative sample rate", [](TDpgHeader& x) { x.SoundRate = -44100; }, false, true},
      // No audio kind: nothing to play, the video plays with silence.
      {"unknown kind",
       [](TDpgHeader& x) {
         // The rate is made invalid too, which shows that an unknown kind is settled before the
         // rate matters.
         x.SoundChannels = 5;
         x.SoundRate = 0;
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh copy, so no change carries over to the next.
    TDpgHeader x = h;
    c.change(x);
    EXPECT_EQ(!VideoProblem(x, 200).isEmpty(), c.video);
    EXPECT_EQ(!AudioProblem(x, 200).isEmpty(), c.audio);
  }
}

}  // namespace
