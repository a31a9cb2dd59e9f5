// SPDX-License-Identifier: MIT
// The language file check: reading and decoding, classifying, the reference
// key lists of both editions and the report text.
#include "langcheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "../common/memorylimit.h"
#include "referencekeys.h"

namespace {

// Takes int because a byte such as 0xC3 does not fit a signed char, and braces refuse a narrowing
// conversion.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes += char(v);
  return bytes;
}

// ---- decoding table ---------------------------------------------------------

struct DecodeCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters
  // and digits.
  const char* name;
  QByteArray bytes;
  QString text;
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesByTheTable) { EXPECT_EQ(DecodeUtf8Line(GetParam().bytes), GetParam().text); }

// The low bits of the bytes are joined: C3 A9 gives 3 * 64 + 0x29 = 0xE9, and E3 81 82 gives 3 *
// 4096 + 1 * 64 + 2 = 0x3042. Since only six bits of a following byte count, 0x41 acts as 1 and C3
// 41 gives 0xC1. The checks on the value come after this: C0 8A makes a line feed, 0x0A, and is
// replaced.
INSTANTIATE_TEST_SUITE_P(
    LeadByteClasses, DecodeTest,
    testing::Values(DecodeCase{"Ascii", "Key=v~\x7f", QStringLiteral("Key=v~\x7f")},
                    DecodeCase{"TwoByte", Bytes({0xC3, 0xA9}), QStringLiteral("\u00e9")},
                    DecodeCase{"TwoByteTopOfClass", Bytes({0xDF, 0xBF}), QStringLiteral("\u07ff")},
                    DecodeCase{"ThreeByte", Bytes({0xE3, 0x81, 0x82, 0x41}), QStringLiteral("\u3042A")},
                    // Continuation bytes are not checked: 0x41 gives its low six bits.
                    DecodeCase{"ContinuationNotValidated", Bytes({0xC3, 0x41}), QStringLiteral("\u00c1")},
                    // A 4-byte lead stands for one "?" and takes four bytes.
                    DecodeCase{"FourByteLead", Bytes({0xF0, 0x9F, 0x98, 0x80, 0x41}), QStringLiteral("?A")},
                    // So does a continuation byte out of place, swallowing what follows it.
                    DecodeCase{"StrayContinuation", Bytes({0x80, 0x41, 0x42, 0x43, 0x44}), QStringLiteral("?D")},
                    DecodeCase{"TopByte", Bytes({0x41, 0xFF, 0x42, 0x43, 0x44, 0x45}), QStringLiteral("A?E")},
                    DecodeCase{"FourByteRuleAtLineEnd", Bytes({0x41, 0xF0, 0x9F}), QStringLiteral("A?")},
                    // A character value of 0 is dropped (an over-long NUL).
                    DecodeCase{"OverlongNulDropped", Bytes({0x41, 0xC0, 0x80, 0x42}), QStringLiteral("AB")},
                    DecodeCase{"ThreeByteNulDropped", Bytes({0xE0, 0x80, 0x80}), QString()},
                    // Values that are no character of the line show as U+FFFD.
                    DecodeCase{"LoneSurrogate", Bytes({0xED, 0xA0, 0x80, 0x41}), QStringLiteral("\ufffdA")},
                    DecodeCase{"OverlongLineFeed", Bytes({0x41, 0xC0, 0x8A, 0x42}), QStringLiteral("A\ufffdB")},
                    // Line and paragraph separators would break the line in two in a text box.
                    DecodeCase{"LineSeparator", Bytes({0x41, 0xE2, 0x80, 0xA8, 0x42}), QStringLiteral("A\ufffdB")},
                    DecodeCase{"ParagraphSeparator", Bytes({0x41, 0xE2, 0x80, 0xA9, 0x42}), QStringLiteral("A\ufffdB")},
                    // A sequence cut off by the end of its line reads nothing beyond it.
                    DecodeCase{"TwoByteCutOff", Bytes({0x41, 0xC3}), QStringLiteral("A?")},
                    DecodeCase{"ThreeByteCutOffAfterOne", Bytes({0x41, 0xE3}), QStringLiteral("A?")},
                    DecodeCase{"ThreeByteCutOffAfterTwo", Bytes({0x41, 0xE3, 0x81}), QStringLiteral("A?")},
                    DecodeCase{"Empty", QByteArray(), QString()}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// ---- lines of a file --------------------------------------------------------

struct SplitCase {
  const char* name;
  QByteArray data;
  QStringList lines;
};

class SplitTest : public testing::TestWithParam<SplitCase> {};

// The splitter also decodes, so the expected lines are text and not bytes.
TEST_P(SplitTest, SplitsAtCarriageReturns) { EXPECT_EQ(SplitLanguageLines(GetParam().data), GetParam().lines); }

// Only a carriage return ends a line. Bytes below 0x20 are dropped, among them the line feed of a
// CR LF pair, while 0x7F stays. They go before decoding, so E3 0A 81 09 82 still joins to one
// character. The NUL row gives its length because a plain C string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(LineEnds, SplitTest,
                         testing::Values(SplitCase{"CrLf", "a=1\r\nb=2\r\n", {"a=1", "b=2"}},
                                         SplitCase{"CrOnly", "a=1\rb=2\r", {"a=1", "b=2"}},
                                         SplitCase{"LfOnlyHasNoLines", "a=1\nb=2\n", {}},
                                         SplitCase{"LastLineWithoutCrIsLost", "a=1\r\nb=2", {"a=1"}},
                                         SplitCase{"ControlBytesDropped",
                                                   "a\tb\x01"
                                                   "c\x1f"
                                                   "d\x7f\r",
                                                   {"abcd\x7f"}},
                                         SplitCase{"NulDropped", QByteArray("a\0b\r", 4), {"ab"}},
                                         SplitCase{"EmptyLinesKept", "\r\n\r\nx\r\n", {"", "", "x"}},
                                         SplitCase{"ControlBytesBetweenSequenceBytes",
                                                   Bytes({0xE3, 0x0A, 0x81, 0x09, 0x82, 0x0D}),
                                                   {QStringLiteral("\u3042")}},
                                         SplitCase{"EmptyFile", QByteArray(), {}}),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(SplitLanguageLines, ReadsLinesLongerThan65535BytesWhole) {
  // With "Author=" in front the line has 70007 bytes, more than a 16-bit length can count.
  const QByteArray longValue(70000, 'x');
  const QStringList lines = SplitLanguageLines("Author=" + longValue + "\r\nTarget=t\r\n");
  // An assertion, because the lines are indexed next and a short list would end the run.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Author=") + QString::fromLatin1(longValue));
  EXPECT_EQ(lines[1], QStringLiteral("Target=t"));
}

// ---- classifying lines ------------------------------------------------------

const QStringList kKeys = {"Author", "Target", "DateTimeFormat"};

// Builds the expected content of the Missing box, where each key is followed by an equals sign.
QStringList Missing(std::initializer_list<const char*> keys) {
  QStringList lines;
  for (const char* k : keys) lines << QString::fromLatin1(k) + u'=';
  return lines;
}

struct LineCase {
  const char* name;
  QString line;
  // A line goes to at most one of the two boxes here; a repeated key cannot occur with a single
  // line.
  QStringList conformed, ignore;  // what the one line adds; both empty: source box only
};

class ClassifyTest : public testing::TestWithParam<LineCase> {};

TEST_P(ClassifyTest, SortsOneLine) {
  const LineCase& c = GetParam();
  const CheckBoxes boxes = CheckLines(kKeys, {c.line});
  EXPECT_EQ(boxes.Source, QStringLiteral("001: ") + c.line);
  EXPECT_EQ(boxes.Conformed, c.conformed);
  EXPECT_EQ(boxes.Ignore, c.ignore);
  EXPECT_TRUE(boxes.Duplicate.isEmpty());
  // A conformed line takes its key out of the missing ones: of three keys two remain, or all three
  // when nothing matched.
  EXPECT_EQ(boxes.Missing.size(), kKeys.size() - c.conformed.size());
}

// The key is everything before the first equals sign and must match exactly, case and spaces
// included. A line is a comment only when the semicolon is its very first character. Comments and
// lines without an equals sign appear in the source box alone.
INSTANTIATE_TEST_SUITE_P(KeyLines, ClassifyTest,
                         testing::Values(LineCase{"Expected", "Author=Someone", {"001: Author=Someone"}, {}},
                                         LineCase{"EmptyValue", "Author=", {"001: Author="}, {}},
                                         LineCase{"ValueWithEquals", "Target=a=b", {"001: Target=a=b"}, {}},
                                         LineCase{"SpaceBeforeEquals", "Author =x", {}, {"001: Author =x"}},
                                         LineCase{"WrongCase", "author=x", {}, {"001: author=x"}},
                                         LineCase{"UnknownKey", "Unknown=1", {}, {"001: Unknown=1"}},
                                         LineCase{"EmptyKey", "=x", {}, {"001: =x"}},
                                         LineCase{"Comment", ";x=y", {}, {}},
                                         LineCase{"CommentOfExpectedKey", ";Author=y", {}, {}},
                                         LineCase{"LeadingSpaceIsNoComment", " ;x=y", {}, {"001:  ;x=y"}},
                                         LineCase{"NoEquals", "Author", {}, {}}, LineCase{"EmptyLine", "", {}, {}},
                                         LineCase{"JapaneseValue",
                                                  QStringLiteral("Author=\u4f5c\u8005"),
                                                  {QStringLiteral("001: Author=\u4f5c\u8005")},
                                                  {}}),
                         [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CheckLines, RepeatedKeyNamesItsFirstLine) {
  QStringList lines;
  for (int n = 1; n <= 12; ++n) lines << QStringLiteral("Filler%1=x").arg(n);
  for (int n : {5, 9, 12}) lines[n - 1] = QStringLiteral("Target=line %1").arg(n);
  const CheckBoxes boxes = CheckLines(kKeys, lines);
  EXPECT_EQ(boxes.Conformed, QStringList{"005: Target=line 5"});
  // Each repeat is paired with the first line of the key, so the third one reads "5 and 12" and
  // not "9 and 12".
  EXPECT_EQ(boxes.Duplicate, (QStringList{"5 and 9: Target=", "5 and 12: Target="}));
  EXPECT_EQ(boxes.Missing, Missing({"Author", "DateTimeFormat"}));
  // Twelve lines less the three with Target leave nine fillers, none of which is a known key.
  EXPECT_EQ(boxes.Ignore.size(), 9);
}

TEST(CheckLines, RepeatedUnknownKeyIsIgnoredEachTime) {
  // Only keys of the reference list are remembered, so a repeated unknown key is no duplicate.
  const CheckBoxes boxes = CheckLines(kKeys, {"X=1", "X=2"});
  EXPECT_EQ(boxes.Ignore, (QStringList{"001: X=1", "002: X=2"}));
  EXPECT_TRUE(boxes.Duplicate.isEmpty());
}

TEST(CheckLines, NumbersHaveAtLeastThreeDigits) {
  QStringList lines;
  for (int n = 1; n <= 1001; ++n) lines << QStringLiteral("L%1").arg(n);
  lines[999] = QStringLiteral("Author=a");
  const CheckBoxes boxes = CheckLines(kKeys, lines);
  const QStringList source = boxes.Source.split(u'\n');
  // The count also shows that no newline follows the last source line, since that would add an
  // empty entry.
  ASSERT_EQ(source.size(), 1001);
  EXPECT_EQ(source[0], QStringLiteral("001: L1"));
  EXPECT_EQ(source[98], QStringLiteral("099: L99"));
  EXPECT_EQ(source[1000], QStringLiteral("1001: L1001"));
  EXPECT_EQ(boxes.Conformed, QStringList{"1000: Author=a"});
}

TEST(CheckLines, MissingKeysFollowTheReferenceOrder) {
  const CheckBoxes boxes = CheckLines(StandardReferenceKeys(), {"Target=x", "CS_Ok=OK"});
  // The standard list has 464 keys and the two lines supply two of them, which leaves 462.
  ASSERT_EQ(boxes.Missing.size(), 462);
  // Target is the second key of the list, so the gap it leaves falls between the first two entries
  // here.
  EXPECT_EQ(boxes.Missing.mid(0, 3), Missing({"Author", "TextFontFolderName", "DateTimeFormat"}));
  EXPECT_FALSE(boxes.Missing.contains("CS_Ok="));
  EXPECT_EQ(boxes.Missing.last(), "TE_OSKHW_Model_ModelResults_Selector_RegistDialogCancel=");
}

TEST(LangChecker, FindsOnlyMatchedKeysAndMarksTheirFirstLine) {
  LangChecker checker(kKeys);
  // Target is in the list but no line has matched it yet, which gives the same -1 as an unknown
  // key.
  EXPECT_EQ(checker.FindMatchedKey("Target"), -1);
  EXPECT_TRUE(checker.MarkKey(6, "Target"));
  // Marking a key that is not in the list is refused and changes nothing.
  EXPECT_FALSE(checker.MarkKey(7, "Nothing"));
  // The result is the key's position in the reference list, while LineIndex holds the line given
  // to MarkKey; -1 there means not yet matched.
  EXPECT_EQ(checker.FindMatchedKey("Target"), 1);
  EXPECT_EQ(checker.items()[1].LineIndex, 6);
  EXPECT_EQ(checker.items()[0].LineIndex, -1);
}

// ---- files and the report ---------------------------------------------------

TEST(RunCheck, ReadsAFileAsTheShellDoes) {
  QTemporaryDir dir;
  const QString path = dir.filePath("messages.eng");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("; comment\r\nAuthor=\xe4\xbd\x9c\r\nX=1\r\nAuthor=2\r\nTarget=lost");
  // Closed before the check, so that all bytes have left the buffer and are in the file.
  file.close();
  QString error;
  const auto boxes = RunCheck(path, kKeys, &error);
  // The result is empty on failure, so it has to be tested before it is used below.
  ASSERT_TRUE(boxes) << error.toStdString();
  EXPECT_EQ(boxes->Source, QStringLiteral("001: ; comment\n002: Author=\u4f5c\n003: X=1\n004: Author=2"));
  EXPECT_EQ(boxes->Conformed, QStringList{QStringLiteral("002: Author=\u4f5c")});
  EXPECT_EQ(boxes->Ignore, QStringList{"003: X=1"});
  EXPECT_EQ(boxes->Duplicate, QStringList{"2 and 4: Author="});
  EXPECT_EQ(boxes->Missing, Missing({"Target", "DateTimeFormat"}));
}

TEST(RunCheck, UnreadableFileGivesTheReasonAndNoResult) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(RunCheck(dir.filePath("messages.none"), kKeys, &error));
  // The message shows the path in the form the platform writes it, so the expected one is
  // converted too.
  EXPECT_TRUE(error.contains(QDir::toNativeSeparators(dir.filePath("messages.none")))) << error.toStdString();
  EXPECT_FALSE(RunCheck(dir.path(), kKeys, &error));  // a folder is no file
}

// A FIFO would block the read for ever and /dev/zero never ends: only regular
// files are read, and each refusal names the file and what it is.
TEST(RunCheck, EntriesThatAreNotRegularFilesAreRefused) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath("messages.fifo"), zero = dir.filePath("messages.zero");
  // mkfifo is a system call and wants the path in the encoding of the file system. Nobody writes
  // to this FIFO, so a reader opening it would wait.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The entry is a symbolic link, so the kind has to be that of its target.
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"}, std::pair{zero, "a device"}}) {
    QString error;
    EXPECT_FALSE(RunCheck(path, kKeys, &error));
    // The kind tells the two refusals apart, so one general message for both would not pass.
    EXPECT_TRUE(error.contains(path) && error.contains(kind)) << error.toStdString();
  }
}

// Every line of the file has a line in the source box; a file of bare carriage
// returns (one line a byte) once took some 95 bytes of memory a byte.
TEST(RunCheck, MemoryStaysProportionalToAFileOfEmptyLines) {
  QTemporaryDir dir;
  const QString path = dir.filePath("messages.cr");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The limit below is 200 MiB, about 52 bytes for each of the four million lines. It lies between
  // the two figures given there, so a return to 95 bytes, some 380 MB, fails.
  constexpr int kLines = 4'000'000;
  // Each byte is a line of its own and empty, so nearly all the memory is what a line costs beyond
  // its text.
  file.write(QByteArray(kLines, '\r'));
  file.close();
  // About 30 bytes a line now; some 95 before.
  const bool withinMemory = RunsWithinMemory(200ll << 20, [&] {
    QString error;
    const auto boxes = RunCheck(path, kKeys, &error);
    // The last number shows that the file was worked through to its end and not cut short to save
    // memory.
    return boxes && boxes->Source.endsWith(QStringLiteral("\n4000000: "));
  });
  EXPECT_TRUE(withinMemory);
}

TEST(FormatReport, WritesEachBoxUnderItsHeader) {
  // Filled by hand and not by CheckLines, so the report is tested on its own.
  CheckBoxes boxes;
  boxes.Source = QStringLiteral("001: A=1\n002: B=\u3042\n003: A=2");
  boxes.Conformed = {"001: A=1"};
  boxes.Missing = {"C="};
  boxes.Duplicate = {"1 and 3: A="};
  // The header of the empty Ignore box is written all the same, so a reader of the report finds
  // the same five headers each time. The text is UTF-8: U+3042 becomes three bytes.
  EXPECT_EQ(FormatReport(boxes), QByteArray("# Source lines\n001: A=1\n002: B=\xe3\x81\x82\n003: A=2\n"
                                            "# Conformed lines\n001: A=1\n"
                                            "# Missing lines\nC=\n"
                                            "# Ignore lines\n"
                                            "# Duplicate lines\n1 and 3: A=\n"));
  EXPECT_FALSE(PassesCheck(boxes));
  boxes.Missing.clear();
  // The duplicate alone is enough to fail, now that no key is missing.
  EXPECT_FALSE(PassesCheck(boxes));
  boxes.Duplicate.clear();
  EXPECT_TRUE(PassesCheck(boxes));
}

// ---- reference key lists ----------------------------------------------------

TEST(ReferenceKeys, StandardListHas464DistinctKeysInOrder) {
  const QStringList keys = StandardReferenceKeys();
  EXPECT_EQ(keys.size(), 464);
  // A set drops repeats, so an equal size means that no key occurs twice.
  EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 464);
  EXPECT_EQ(keys.mid(0, 4), (QStringList{"Author", "Target", "TextFontFolderName", "DateTimeFormat"}));
  // The two keys are neighbours. The check catches a key that was slipped in between or moved
  // while the total stayed the same.
  EXPECT_EQ(keys.indexOf("CS_Ok") + 1, keys.indexOf("CSG_SkipSetup"));
  EXPECT_EQ(keys.indexOf("SubMenu_BottomHelp") + 1, keys.indexOf("CS_Help0"));
  EXPECT_EQ(keys.last(), "TE_OSKHW_Model_ModelResults_Selector_RegistDialogCancel");
}

TEST(ReferenceKeys, PartnerListInsertsFourRuns) {
  const QStringList standard = StandardReferenceKeys();
  const QStringList partner = PartnerReferenceKeys();
  // 464 standard keys and 79 added ones, in runs of 3, 5, 50 and 21.
  EXPECT_EQ(partner.size(), 543);
  EXPECT_EQ(QSet<QString>(partner.begin(), partner.end()).size(), 543);

  // Every standard key keeps its order; the rest are the four runs.
  QStringList inserted;
  // Position of the standard key expected next. A partner key that equals it moves it on; any
  // other counts as inserted.
  qsizetype next = 0;
  for (const QString& key : partner) {
    if (next < standard.size() && key == standard[next])
      ++next;
    else
      inserted << key;
  }
  // Reaching the end means that every standard key was met in its order; one out of place would
  // stop the walk there.
  EXPECT_EQ(next, standard.size());
  EXPECT_EQ(inserted.size(), 79);

  struct Run {
    // The standard key before the run, then the run's own first and last key.
    const char *after, *first, *last;
    int count;
  };
  for (const Run& run :
       {Run{"ERRMSG2_NotFoundMusicFile", "ERRMSG0_PleasePerformMusic", "ERRMSG2_PleasePerformMusic", 3},
        Run{"SubMenu_PowOffTimer_LastTime", "SubMenu_NewTextFile", "SubMenu_CMS", 5},
        Run{"SubMenu_BottomHelp", "AppMenu_UnknownFile_Title", "CMSSet_BottomHelp", 50},
        Run{"MemoEdit_SavingNow", "MemoEdit_InputNewImageFilename", "MemoEdit_Setting_SM_ExitBtn", 21}}) {
    // For the run of three the keys stand at at + 1 to at + 3, and at + 4 must be the key that
    // follows the same anchor in the standard list. value() gives an empty string outside the
    // list, so a wrong count fails the test and does not stop the run.
    const qsizetype at = partner.indexOf(run.after);
    EXPECT_EQ(partner.value(at + 1), run.first) << run.after;
    EXPECT_EQ(partner.value(at + run.count), run.last) << run.after;
    EXPECT_EQ(partner.value(at + run.count + 1), standard.value(standard.indexOf(run.after) + 1)) << run.after;
  }
}

}  // namespace
