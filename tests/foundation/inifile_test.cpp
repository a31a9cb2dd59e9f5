// SPDX-License-Identifier: MIT
#include "common/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("settings.ini"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

const QByteArray kSample =
    "; Setting file\r\n"
    "\r\n"
    "[System]\r\n"
    "ShowCompletionDialog=0\r\n"
    "\r\n"
    "[MaxSize]\r\n"
    "; The maximum image size is limited.\r\n"
    "Width = 640\r\n"
    "Height=abc\r\n"
    "Hex=$1F\r\n";
}  // namespace

TEST(IniFile, ReadsIgnoringCaseOfSectionsAndKeys) {
  QTemporaryDir dir;
  const IniFile ini(WriteFile(dir, kSample));
  struct Case {
    const char* section;
    const char* key;
    int def;
    int expected;
  } cases[] = {
      {"system", "showcompletiondialog", 1, 0},
      {"MAXSIZE", "width", 0, 640},  // blanks around "=" do not count
      {"MaxSize", "Height", 7, 7},   // not an integer: the default
      {"MaxSize", "Hex", 0, 31},
      {"MaxSize", "Missing", 42, 42},
      {"Nowhere", "Width", -3, -3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.readInteger(QLatin1String(c.section), QLatin1String(c.key), c.def), c.expected)
        << c.section << "." << c.key;
  EXPECT_FALSE(ini.readBool(QStringLiteral("System"), QStringLiteral("ShowCompletionDialog"), true));
  EXPECT_TRUE(ini.readBool(QStringLiteral("MaxSize"), QStringLiteral("Width"), false));  // any non-zero
}

TEST(IniFile, WriteKeepsOtherLinesAndComments) {
  QTemporaryDir dir;
  const QString path = WriteFile(dir, kSample);
  IniFile ini(path);
  ini.writeInteger(QStringLiteral("maxsize"), QStringLiteral("WIDTH"), 800);  // replaced in place
  ini.writeBool(QStringLiteral("System"), QStringLiteral("UseExif"), true);   // appended to its section
  ini.writeString(QStringLiteral("system"), QStringLiteral("isJP"), QStringLiteral("1"));
  ini.writeString(QStringLiteral("ImageOption"), QStringLiteral("Format"), QStringLiteral("0"));  // new section
  ASSERT_TRUE(ini.save());
  EXPECT_EQ(ReadFile(path), QByteArray("; Setting file\r\n"
                                       "\r\n"
                                       "[System]\r\n"
                                       "ShowCompletionDialog=0\r\n"
                                       "UseExif=1\r\n"
                                       "isJP=1\r\n"
                                       "\r\n"
                                       "[MaxSize]\r\n"
                                       "; The maximum image size is limited.\r\n"
                                       "WIDTH=800\r\n"
                                       "Height=abc\r\n"
                                       "Hex=$1F\r\n"
                                       "\r\n"
                                       "[ImageOption]\r\n"
                                       "Format=0\r\n"));
}

TEST(IniFile, MissingOrUnreadableFileGivesDefaults) {
  QTemporaryDir dir;
  const IniFile missing(dir.filePath(QStringLiteral("none.ini")));
  EXPECT_FALSE(missing.existed());
  EXPECT_EQ(missing.readInteger(QStringLiteral("a"), QStringLiteral("b"), 5), 5);

  // Bytes that are no text at all still read as "no keys", never a crash.
  const IniFile garbage(WriteFile(dir, QByteArray("\xff\xfe\x00[\x01=\n\n=\n[", 11)));
  EXPECT_EQ(garbage.readString(QStringLiteral("x"), QString(), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(IniFile, FailedWriteNamesTheFile) {
  QTemporaryDir dir;
  IniFile ini(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
  ini.writeInteger(QStringLiteral("system"), QStringLiteral("isJP"), 0);
  QString error;
  EXPECT_FALSE(ini.save(&error));
  EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder/x.ini"))) << error.toStdString();
}

TEST(IniFile, NewFileUsesWindowsLineEnds) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("new.ini"));
  IniFile ini(path);
  ini.writeInteger(QStringLiteral("system"), QStringLiteral("isJP"), 0);
  ASSERT_TRUE(ini.save());
  EXPECT_EQ(ReadFile(path), QByteArray("[system]\r\nisJP=0\r\n"));
}

TEST(IniFile, ParsesIntegersLikeTheSettingsReader) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {{"12", 12},
               {" -4 ", -4},
               {"0x10", 16},
               {"$ff", 255},
               {"1.5", std::nullopt},
               {"", std::nullopt},
               {"12abc", std::nullopt},
               {"99999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(QLatin1String(c.text)), c.value) << c.text;
}

TEST(IniFile, QuotedValuesReadWithoutTheirQuotes) {
  QTemporaryDir dir;
  const IniFile ini(WriteFile(dir,
                              "[System]\r\n"
                              "OutputPath=\"/home/me/My Pictures/\"\r\n"
                              "InputPath='/srv/in/'\r\n"
                              "Width=\"640\"\r\n"
                              "Odd=\"half\r\n"
                              "Mixed=\"a'\r\n"));
  const QString s = QStringLiteral("System");
  EXPECT_EQ(ini.readString(s, QStringLiteral("OutputPath"), {}), QStringLiteral("/home/me/My Pictures/"));
  EXPECT_EQ(ini.readString(s, QStringLiteral("InputPath"), {}), QStringLiteral("/srv/in/"));
  EXPECT_EQ(ini.readInteger(s, QStringLiteral("Width"), 0), 640);
  EXPECT_EQ(ini.readString(s, QStringLiteral("Odd"), {}), QStringLiteral("\"half"));  // no closing quote: kept
  EXPECT_EQ(ini.readString(s, QStringLiteral("Mixed"), {}), QStringLiteral("\"a'"));
}

TEST(IniFile, LineEndsOfTheFileAreKept) {
  // A file edited on Linux (LF only) stays LF only; one without a final line
  // end gets none added.
  struct Case {
    QByteArray before, after;
  } cases[] = {
      {"; mine\n[System]\nisJP=1\n", "; mine\n[System]\nisJP=0\nUseExif=1\n"},
      {"[System]\r\nisJP=1", "[System]\r\nisJP=0\r\nUseExif=1"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, c.before);
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("system"), QStringLiteral("isJP"), 0);
    ini.writeBool(QStringLiteral("system"), QStringLiteral("UseExif"), true);
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(ReadFile(path), c.after) << c.before.data();
  }
}

TEST(IniFile, RepeatedByteOrderMarksAreAllSkipped) {
  // Editors that add a mark to a file that already has one leave several;
  // the first section must still be found, and a value written into it
  // must read back after the file is saved and read again.
  QTemporaryDir dir;
  const QString path = WriteFile(dir, "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[ImageOption]\r\nFormat=1\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger(QStringLiteral("ImageOption"), QStringLiteral("Format"), 0), 1);
  ini.writeInteger(QStringLiteral("ImageOption"), QStringLiteral("Quality"), 77);
  ASSERT_TRUE(ini.save());
  EXPECT_EQ(ReadFile(path), QByteArray("[ImageOption]\r\nFormat=1\r\nQuality=77\r\n"));
  const IniFile again(path);
  EXPECT_EQ(again.readInteger(QStringLiteral("ImageOption"), QStringLiteral("Quality"), 0), 77);
}

// A key written twice in one section: the first occurrence is the one read
// and the one a write replaces in place; the later one stays as it was
// (Windows does the same).
TEST(IniFile, ARepeatedKeyIsReadAndRewrittenAtItsFirstOccurrence) {
  QTemporaryDir dir;
  const QString path = WriteFile(dir,
                                 "[Sec]\r\n"
                                 "Key=1\r\n"
                                 "Other=x\r\n"
                                 "KEY=2\r\n"
                                 "[Next]\r\n"
                                 "Key=3\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.readInteger(QStringLiteral("sec"), QStringLiteral("key"), 0), 1);
  ini.writeInteger(QStringLiteral("Sec"), QStringLiteral("Key"), 9);
  EXPECT_EQ(ini.readInteger(QStringLiteral("Sec"), QStringLiteral("Key"), 0), 9);
  ASSERT_TRUE(ini.save());
  EXPECT_EQ(ReadFile(path), QByteArray("[Sec]\r\n"
                                       "Key=9\r\n"
                                       "Other=x\r\n"
                                       "KEY=2\r\n"
                                       "[Next]\r\n"
                                       "Key=3\r\n"));
}

// Only a regular file of a settings file's size is read: a FIFO would block
// the reader for ever and a device like /dev/zero never ends. Such a name,
// or a file far too large, gives the defaults at once, and a save never
// replaces what could not be read.
TEST(IniFile, OnlyASmallRegularFileIsRead) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString large = dir.filePath(QStringLiteral("large.ini"));
  {
    QFile f(large);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[system]\r\nisJP=1\r\n");
    ASSERT_TRUE(f.resize(kMaxIniFileBytes + 1));
  }
  for (const QString& path : {fifo, QStringLiteral("/dev/zero"), large}) {
    SCOPED_TRACE(path.toStdString());
    const IniFile ini(path);
    EXPECT_FALSE(ini.existed());
    EXPECT_EQ(ini.readInteger(QStringLiteral("system"), QStringLiteral("isJP"), 7), 7);
  }
  for (const QString& path : {fifo, large}) {
    IniFile ini(path);
    ini.writeInteger(QStringLiteral("system"), QStringLiteral("isJP"), 0);
    QString error;
    EXPECT_FALSE(ini.save(&error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
  }
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_EQ(QFileInfo(large).size(), kMaxIniFileBytes + 1);

  // The largest file that is read still is.
  QFile f(large);
  ASSERT_TRUE(f.resize(kMaxIniFileBytes));
  EXPECT_EQ(IniFile(large).readInteger(QStringLiteral("system"), QStringLiteral("isJP"), 7), 1);
}
