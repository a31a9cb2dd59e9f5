// SPDX-License-Identifier: MIT
// wallforge.ini, section ConvertSettings: the thirteen keys with their
// defaults, read without regard to case, written in the table's order, and
// values the controls cannot show taken as the nearest they can.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/inifile.h"
#include "fixtures.h"
#include "settings.h"

namespace {
// Loading lays the values of an ini file over a given control state, and saving writes a whole
// ConvertSettings back. The tests check both directions: defaults without a file, the order of the
// written keys, which this array fixes, and odd values brought into range. A file saved and loaded
// again must give equal settings.
const char* const kKeysInOrder[] = {"GlassLev",
                                    "PastelLev",
                                    "PastelColor",
                                    "AutoChangeChk",
                                    "AutoChangeTimeSecLst",
                                    "Dither15bitChk",
                                    "NotUseFilterWithDesktopChk",
                                    "NotDrawHelpTextChk",
                                    "SpaceClippingChk",
                                    "SSApplyChk",
                                    "SSUseFilterChk",
                                    "SSNotDrawDaysChk",
                                    "TopBottomSameImageChk"};

TEST(ConvertSettings, FirstStartWritesTheDesignStateInTheTablesOrder) {
  const ConvertSettings s = LoadConvertSettings(IniFile());
  EXPECT_EQ(s, ConvertSettings());
  EXPECT_EQ(s.GlassLev, 5);
  EXPECT_EQ(s.PastelLev, 96);
  EXPECT_EQ(s.PastelColor, 16777215);
  EXPECT_EQ(s.AutoChangeTimeSecLst, 2);
  EXPECT_FALSE(s.SSNotDrawDaysChk);

  IniFile ini;
  SaveConvertSettings(s, ini);
  const QString text = QString::fromUtf8(ini.serialize());
  EXPECT_TRUE(text.startsWith("[ConvertSettings]\r\n")) << text.toStdString();
  qsizetype at = 0;
  for (const char* key : kKeysInOrder) {
    // Each search starts at the previous key, so a key written too early is not found and gives
    // -1. That is never greater than at - 1, which is at least -1, so a missing key and a
    // misplaced one fail alike.
    const qsizetype next = text.indexOf(QString::fromLatin1(key) + '=', at);
    ASSERT_GT(next, at - 1) << key << " missing or out of order";
    at = next;
  }
  for (const char* line : {"GlassLev=5", "PastelLev=96", "PastelColor=16777215", "AutoChangeTimeSecLst=2",
                           "SSNotDrawDaysChk=0", "TopBottomSameImageChk=1"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
}

TEST(ConvertSettings, MissingKeysKeepTheControlsStateAndOddValuesAreClamped) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/wallforge.ini";
  // Every value tries one rule: 12 falls to the highest glass level 8, -4 rises to 0, 40 falls to
  // the last list index 14, and $ marks a hexadecimal number whose top byte FF is dropped from the
  // colour.
  WriteBytes(path,
             "[convertsettings]\r\nglasslev=12\r\nPastelLev=-4\r\nPastelColor=$FF123456\r\n"
             "AutoChangeTimeSecLst=40\r\nDither15bitChk=0\r\nSSNotDrawDaysChk=7\r\nSSApplyChk=yes\r\n");
  ConvertSettings current;
  current.SSApplyChk = false;  // the box as it stands when the file is read
  // The opposite of the default, and absent from the file, so the result shows that a missing key
  // takes its value from current.
  current.TopBottomSameImageChk = false;
  const ConvertSettings s = LoadConvertSettings(IniFile(path), current);
  EXPECT_EQ(s.GlassLev, 8);
  EXPECT_EQ(s.PastelLev, 0);
  EXPECT_EQ(s.PastelColor, 0x00123456);
  EXPECT_EQ(s.AutoChangeTimeSecLst, 14);
  EXPECT_FALSE(s.Dither15bitChk);
  EXPECT_TRUE(s.SSNotDrawDaysChk);  // any non-zero integer is true
  EXPECT_FALSE(s.SSApplyChk);       // not an integer: the control's state
  EXPECT_FALSE(s.TopBottomSameImageChk);
  EXPECT_TRUE(s.NotDrawHelpTextChk);

  IniFile ini(path);
  SaveConvertSettings(s, ini);
  ASSERT_TRUE(ini.save());
  // Loaded over plain defaults this time, so a value such as TopBottomSameImageChk = false can
  // only come from the saved file.
  EXPECT_EQ(LoadConvertSettings(IniFile(path), ConvertSettings()), s);
}
}  // namespace
