// SPDX-License-Identifier: MIT
// pictpress.ini: every key with its default, booleans as 1/0 read as "any
// non-zero is true", the file written when none exists.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "fixtures.h"
#include "settings.h"

namespace {
// An IniFile made without a path holds no keys, so each value checked here is the fallback that
// LoadSettings supplies.
TEST(PictpressSettings, DefaultsOfAnEmptyFile) {
  const PictpressSettings s = LoadSettings(IniFile());
  EXPECT_TRUE(s.ShowCompletionDialog);
  EXPECT_EQ(s.OutputPath, DesktopFolder());
  EXPECT_EQ(s.InputPath, DesktopFolder());
  EXPECT_EQ(s.MaxWidth, 0);
  EXPECT_EQ(s.MaxHeight, 0);
  EXPECT_FALSE(s.Thumb4864_15bit);
  EXPECT_TRUE(s.Thumb192256_15bit);
  EXPECT_TRUE(s.UseExif);
  EXPECT_EQ(s.Format, 1);
  EXPECT_TRUE(s.zlib_Dither15bitChk);
  EXPECT_EQ(s.customjpeg_QualityBar, 75);
}

TEST(PictpressSettings, ReadsTheFileAndWritesEveryKeyBack) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/pictpress.ini";
  // Section and key names differ in case from the default text ("[system]", "width"), so the
  // values load only if lookup ignores case. InputPath is left out on purpose and gets set below.
  WriteBytes(path,
             "[system]\r\nShowCompletionDialog=0\r\nOutputPath=/data/ipk/\r\n"
             "[MAXSIZE]\r\nwidth=640\r\nHeight=abc\r\n"
             "[ThumbnailOption]\r\nThumb4864_15bit=-3\r\nThumb192256_15bit=0\r\n"
             "[ImageOption]\r\nUseExif=0\r\nFormat=0\r\nzlib_Dither15bitChk=2\r\ncustomjpeg_QualityBar=40\r\n");
  PictpressSettings s = LoadSettings(IniFile(path));
  EXPECT_FALSE(s.ShowCompletionDialog);
  EXPECT_EQ(s.OutputPath, "/data/ipk/");
  EXPECT_EQ(s.MaxWidth, 640);
  EXPECT_EQ(s.MaxHeight, 0);       // not an integer: the default
  EXPECT_TRUE(s.Thumb4864_15bit);  // any non-zero value is true
  EXPECT_FALSE(s.Thumb192256_15bit);
  EXPECT_FALSE(s.UseExif);
  EXPECT_EQ(s.Format, 0);
  EXPECT_TRUE(s.zlib_Dither15bitChk);
  EXPECT_EQ(s.customjpeg_QualityBar, 40);

  // One key the file lacked and one whose text was unusable: saving has to add the first and
  // replace "abc" with 480.
  s.InputPath = "/pictures/";
  s.MaxHeight = 480;
  IniFile ini(path);
  // The settings go into ini first; the file is read back only after save() has succeeded.
  SaveSettings(s, ini);
  ASSERT_TRUE(ini.save());
  const QByteArray text = ReadBytes(path);
  // Booleans come back normalised: -3 and 2 were read as true and are written as 1. Width is
  // missing from this list and is checked by the reload below.
  for (const char* line :
       {"ShowCompletionDialog=0", "OutputPath=/data/ipk/", "InputPath=/pictures/", "Height=480", "Thumb4864_15bit=1",
        "Thumb192256_15bit=0", "UseExif=0", "Format=0", "zlib_Dither15bitChk=1", "customjpeg_QualityBar=40"})
    EXPECT_TRUE(text.contains(line)) << line;
  const PictpressSettings back = LoadSettings(IniFile(path));
  EXPECT_EQ(back.InputPath, "/pictures/");
  EXPECT_EQ(back.MaxWidth, 640);
  EXPECT_EQ(back.MaxHeight, 480);
}

TEST(PictpressSettings, DefaultFileText) {
  const QByteArray text = DefaultSettingsText();
  // The size is exact and counts both bytes of each CRLF, so any edit to the default text must
  // update it.
  EXPECT_EQ(text.size(), 190);
  EXPECT_TRUE(text.startsWith("; Setting file for pictpress.exe\r\n\r\n[System]\r\n"));
  EXPECT_TRUE(text.endsWith("Width=0\r\nHeight=0\r\n"));
}
}  // namespace
