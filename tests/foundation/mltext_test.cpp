// SPDX-License-Identifier: MIT
#include "common/mltext.h"

#include <gtest/gtest.h>

#include "common/inifile.h"
#include "mlfixture.h"

using MLText = SettingsFixture;

TEST_F(MLText, ChoosesTheHalfOfTheLanguage) {
  const struct {
    int language;
    const char* text;
    const char* expected;
  } cases[] = {
      {kMLEnglish, "Cancel|キャンセル", "Cancel"},
      {kMLJapanese, "Cancel|キャンセル", "キャンセル"},
      {kMLEnglish, "a|b|c", "a"},
      {kMLJapanese, "a|b|c", "b|c"},
      {kMLJapanese, "abc|", ""},
      {kMLEnglish, "|abc", ""},
  };
  // The text is cut at its first bar only: "a|b|c" gives "a" in English and the whole rest, "b|c",
  // in Japanese.
  for (const auto& c : cases) {
    SetMLType(c.language);
    EXPECT_EQ(GetMLStr(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
  }
  // An empty half, such as the Japanese one of "abc|", returns the same empty string as an error
  // would, so the empty message list is what shows that the text was accepted.
  EXPECT_TRUE(messages_.fatals.isEmpty());
}

TEST_F(MLText, FatalErrors) {
  EXPECT_EQ(GetMLStr(QStringLiteral("a|b")), QString());  // no language yet
  SetMLType(kMLEnglish);
  EXPECT_EQ(GetMLStr(QStringLiteral("abc")), QString());
  SetMLType(-1);  // accepted as chosen, but no such language
  EXPECT_EQ(GetMLStr(QStringLiteral("a|b")), QString());
  EXPECT_EQ(messages_.fatals, QStringList({QStringLiteral("FatalError: MLType no set."),
                                           QStringLiteral("FatalError: GetMLStr(abc); is not sepchar."),
                                           QStringLiteral("FatalError: MLType=-1 is not defined.")}));
}

TEST_F(MLText, StoredLanguageIsLoaded) {
  // Nothing here calls SetMLType: the first question about the language has to load the stored
  // one.
  Store("[System]\r\nisJP=1\r\n");
  EXPECT_TRUE(IsMLTypeSet());
  EXPECT_EQ(GetMLStr(QStringLiteral("Cancel|キャンセル")), QStringLiteral("キャンセル"));
}

TEST_F(MLText, StoredValueOfTwoOrMoreMeansNoLanguage) {
  Store("[system]\nisJP=5\n");
  EXPECT_FALSE(IsMLTypeSet());
  // With no language set, GetMLType still answers English, so only IsMLTypeSet tells the two
  // states apart.
  EXPECT_EQ(GetMLType(), kMLEnglish);
}

TEST_F(MLText, NoStoredKeyThenSecondLoadReadsEnglish) {
  EXPECT_FALSE(IsMLTypeSet());
  EXPECT_EQ(GetMLType(), kMLEnglish);
  // The second load reads the default, which is now the English 0.
  EXPECT_TRUE(IsMLTypeSet());
}

TEST_F(MLText, SetMLTypeOutOfRangeLeavesNoLanguage) {
  // Unlike -1, which counts as chosen and fails later in GetMLStr, 7 leaves the language unset.
  SetMLType(7);
  EXPECT_EQ(GetMLType(), kMLEnglish);
  SaveMLType();  // nothing to store
  EXPECT_FALSE(QFile::exists(SettingsPath()));
  SaveMLTypeOrFail();
  // One message for two saves: SaveMLType passes over a missing language in silence,
  // SaveMLTypeOrFail reports it.
  EXPECT_EQ(messages_.fatals, QStringList(QStringLiteral("FatalError: MLType no set.")));
}

TEST_F(MLText, SaveKeepsTheRestOfTheFile) {
  Store("; mine\r\n[MaxSize]\r\nWidth=0\r\n");
  SetMLType(kMLEnglish);
  SaveMLTypeOrFail();
  const IniFile ini(SettingsPath());
  // The fallback 9 differs from the stored 0, so a lost key cannot pass for a kept one.
  EXPECT_EQ(ini.readInteger(QStringLiteral("system"), QStringLiteral("isJP"), 9), 0);
  EXPECT_EQ(ini.readInteger(QStringLiteral("MaxSize"), QStringLiteral("Width"), 9), 0);
  EXPECT_TRUE(ini.serialize().startsWith("; mine\r\n"));
}

TEST_F(MLText, UnwritableSettingsFileIsReportedAndTheLanguageStays) {
  // The folder does not exist, so the save cannot create its file.
  SetSettingsPath(dir_.filePath(QStringLiteral("missing-folder/tool.ini")));
  SetMLType(kMLJapanese);
  SaveMLTypeOrFail();
  ASSERT_EQ(messages_.shown.size(), 1);
  EXPECT_TRUE(messages_.shown[0].contains(QStringLiteral("tool.ini")));
  EXPECT_EQ(GetMLStr(QStringLiteral("a|b")), QStringLiteral("b"));
}
