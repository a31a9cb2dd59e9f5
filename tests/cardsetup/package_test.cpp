// SPDX-License-Identifier: MIT
// The package check and the installed version: sums, the checksum list and
// its text form, and the judgement of a card.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "package.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// GoogleTest builds a new fixture for each test, so every test starts with an empty folder, which
// QTemporaryDir deletes again when the fixture is destroyed.
class PackageTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST_F(PackageTest, FileSumAddsWholeLittleEndianWords) {
  const struct {
    const char* hex;
    uint32_t sum;
  } cases[] = {
      {"010000000200", 0x00000001},      // the two trailing bytes do not count
      {"11000202", 0x02020011},          // version.dat sums to itself
      {"ffffffff02000000", 0x00000001},  // wraps around modulo 2^32
      {"", 0},                           // empty
      {"ffffff", 0},                     // shorter than a word
      {"78563412efbeadde", 0xF0E21567},  // 0x12345678 + 0xDEADBEEF
  };
  // All cases reuse the file "f", so it still holds the last one, with sum 0xF0E21567, when the
  // loop ends.
  for (const auto& c : cases) {
    WriteFile(path("f"), QByteArray::fromHex(c.hex));
    EXPECT_EQ(FileSum(path("f")), c.sum) << c.hex;
  }
  // A missing file gives the sum zero, whereas the folder and the link below must give a result
  // that tests false.
  EXPECT_EQ(FileSum(path("missing")), 0u);
  EXPECT_EQ(ReadFileSum(path("missing")), 0u);
  EXPECT_FALSE(ReadFileSum(dir.path())) << "a folder is no readable package file";
  // The link points at a readable file with a nonzero sum, so the false result must come from the
  // link itself and not from its target.
  ASSERT_TRUE(QFile::link(path("f"), path("link")));
  EXPECT_FALSE(ReadFileSum(path("link"))) << "a link is not followed";
}

TEST_F(PackageTest, VersionNamesAndTheJudgementOfACard) {
  const struct {
    uint32_t number;
    const char* name;
  } versions[] = {
      {0x02000001, "Ver2.00 beta.10"},
      {0x02000003, "Ver2.00 beta.11"},
      {0x02000006, "Ver2.02"},
      {0x02000007, "Ver2.05"},
      {0x02000008, "Ver2.08"},
      {0x02000009, "Ver2.09"},
      {0x02000010, "Ver2.10"},
      {0x02010010, "Ver2.10 for child"},
      {0x02020010, "Ver2.10 for child Orlo beta"},
      {0x02020011, "Ver2.10 for child Orlo"},
      {0x02000002, "Unknown version."},  // exact matches only
      {0x02000000, "Unknown version."},
      {0x02020012, "Unknown version."},
      {0, "Unknown version."},
  };
  for (const auto& v : versions) EXPECT_EQ(VersionName(v.number), v.name) << std::hex << v.number;

  // The words are stored little-endian: "08000002" reads as 0x02000008, which is Ver2.08 and
  // differs from the 0x02020011 that counts as the same version. A version file too short for one
  // word still means Update, because only a card without the file is a NewInstall.
  const struct {
    const char* versionHex;  // nullptr: no version file
    TDriveJudgement judgement;
    const char* installed;
  } cases[] = {
      {nullptr, TDriveJudgement::NewInstall, ""},
      {"08000002", TDriveJudgement::Update, "Ver2.08"},
      {"11000202", TDriveJudgement::SameVersion, "Ver2.10 for child Orlo"},
      {"78563412", TDriveJudgement::Update, "Unknown version."},
      {"1100020299", TDriveJudgement::SameVersion, "Ver2.10 for child Orlo"},  // only the first word counts
      {"", TDriveJudgement::Update, "Unknown version."},
      {"11", TDriveJudgement::Update, "Unknown version."},
      {"110002", TDriveJudgement::Update, "Unknown version."},
  };
  for (const auto& c : cases) {
    // Each case needs its own card, or a version file left by an earlier case would hide the
    // absence of one.
    QTemporaryDir card;
    const QString root = card.path() + "/";
    if (c.versionHex) WriteFile(root + "tessaro2/version.dat", QByteArray::fromHex(c.versionHex));
    const TDriveState state = JudgeDrive(root);
    EXPECT_EQ(state.judgement, c.judgement) << (c.versionHex ? c.versionHex : "none");
    EXPECT_EQ(state.installedVersion, QString::fromUtf8(c.installed));
  }
}

TEST_F(PackageTest, VerifySourceFilesSumsEveryPair) {
  Package package = SmallPackage(dir.path() + "/app/");
  package.write();
  const QString source = package.appDir + "tessaro2/";
  // The list is flat: a relative path, then its sum as eight hex digits, and so on in pairs.
  const QStringList list = package.checksums();
  EXPECT_TRUE(VerifySourceFiles(source, list));

  // One changed byte anywhere.
  QByteArray changed = package.files["launch/calc.nds"];
  // Index 2 lies in the first whole word, so the step moves the sum by 0x10000, or by -0xFF0000 if
  // the byte wraps from 0xFF. A change in trailing bytes beyond the last whole word would not
  // alter the sum.
  changed[2] = changed[2] + 1;
  WriteFile(source + "launch/calc.nds", changed);
  const TSourceCheck check = CheckSourceFiles(source, list);
  EXPECT_FALSE(check.ok);
  EXPECT_EQ(check.failed, QStringList{"launch/calc.nds"});
  // The original bytes must be back before the next checks, which expect the rest of the package
  // to match.
  WriteFile(source + "launch/calc.nds", package.files["launch/calc.nds"]);

  // A missing file passes only when it is expected to sum to zero.
  EXPECT_TRUE(VerifySourceFiles(source, list + QStringList{"internal/swapfile.$$$", "00000000"}));
  EXPECT_FALSE(VerifySourceFiles(source, list + QStringList{"internal/gone.dat", "00000001"}));
  // An odd last entry is ignored.
  EXPECT_TRUE(VerifySourceFiles(source, list + QStringList{"internal/gone.dat"}));
  // A package folder that is not there.
  EXPECT_FALSE(VerifySourceFiles(dir.path() + "/nothing/", list));
}

TEST_F(PackageTest, ManifestTextReadsPathsWithSpacesAndRefusesMalformedLines) {
  QString error;
  // The input mixes CRLF and LF endings. The sum follows the last space, so "Voice recorder.nds"
  // stays one path, and lower-case digits come back in upper case.
  const auto list = ParseManifest(
      "# comment\r\n\r\nversion.dat 02020011\r\nlaunch/VoiceRec/Voice recorder.nds 0a0b0c0d\n名前/ファイル.txt "
      "00000000",
      &error);
  ASSERT_TRUE(list) << error.toStdString();
  EXPECT_EQ(*list, (QStringList{"version.dat", "02020011", "launch/VoiceRec/Voice recorder.nds", "0A0B0C0D",
                                "名前/ファイル.txt", "00000000"}));

  const struct {
    const char* line;
  } bad[] = {{"version.dat"},          {"version.dat 0202001"}, {"version.dat 020200111"},
             {"version.dat 0202001G"}, {" 02020011"},           {"/etc/passwd 00000000"},
             {"../escape 00000000"},   {"a//b 00000000"},       {"a\\b 00000000"}};
  // The valid first line shows that one bad line refuses the whole text and that the error counts
  // lines from 1. Clearing the error keeps the previous case's message from satisfying the check.
  for (const auto& b : bad) {
    error.clear();
    EXPECT_FALSE(ParseManifest(QByteArray("ok.dat 00000000\n") + b.line + "\n", &error)) << b.line;
    EXPECT_TRUE(error.startsWith("line 2 ")) << error.toStdString();
  }
}

TEST_F(PackageTest, WrittenManifestListsEveryFileSortedAndVerifiesItsPackage) {
  Package package = SmallPackage(dir.path() + "/app/");
  package.write();
  const QString source = package.appDir + "tessaro2/";
  const QByteArray text = MakeManifest(source);
  // Trimming removes the final newline, which would otherwise split off an empty entry and upset
  // the count.
  const QList<QByteArray> lines = text.trimmed().split('\n');
  ASSERT_EQ(lines.size(), package.files.size());
  EXPECT_TRUE(lines.contains("internal/.hidden 64646968")) << "'hidd' = 0x64646968; the two last bytes do not count";
  EXPECT_TRUE(lines.contains("version.dat 02020011"));
  EXPECT_TRUE(lines.contains("launch/VoiceRec/Voice recorder.nds 00000000"));
  QList<QByteArray> sorted = lines;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(lines, sorted);
  // The error pointer may be null when the caller does not want the message.
  const auto list = ParseManifest(text, nullptr);
  ASSERT_TRUE(list);
  EXPECT_TRUE(VerifySourceFiles(source, *list));
}

TEST(BuiltInManifest, FitsTheShippedSamplePackage) {
  const TChecksumList list = BuiltInManifest();
  // This must stop the test on an empty list, since the lookup below indexes into it. Were the
  // name absent, indexOf would give -1 and the lookup would read entry 0.
  ASSERT_FALSE(list.isEmpty());
  EXPECT_TRUE(list.contains("version.dat"));
  EXPECT_EQ(list[list.indexOf("version.dat") + 1], "02020011");
  EXPECT_TRUE(VerifySourceFiles(QStringLiteral(CARDSETUP_SAMPLE_DIR) + "tessaro2/", list));
}
}  // namespace
