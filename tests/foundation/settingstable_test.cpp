// SPDX-License-Identifier: MIT
// A settings table: one line per key gives the defaults, loading, saving and
// the --set overrides, with the settings file's Windows semantics.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/inifile.h"
#include "common/settingstable.h"

namespace {

// The initialisers differ from the table's defaults (false against true, 0 against 7), so a
// default that was not applied shows.
struct Sample {
  bool Flag = false;
  int Count = 0;
  QString Folder;
  QString Name;
  int Untabled = 42;  // no key: keeps its initialiser
};

int g_folderDefaults = 0;  // how often the computed default was asked for
// Stands in the table as a function and not as a value; the counter shows when it is called.
QString FolderDefault() {
  ++g_folderDefaults;
  return QStringLiteral("/home/user/Desktop/");
}

const SettingsTable<Sample>& Table() {
  // Built on the first call and then shared by the tests, which only get it as const.
  static const SettingsTable<Sample> table{{
      {"Options", "Flag", &Sample::Flag, true},
      {"Options", "Count", &Sample::Count, 7},
      {"System", "Folder", &Sample::Folder, FolderDefault},
      {"System", "Name", &Sample::Name, "plain"},
  }};
  return table;
}

QByteArray Text(const IniFile& ini) { return ini.serialize(); }

TEST(SettingsTable, DefaultsAndAnEmptyFileAgree) {
  const Sample d = Table().defaults();
  EXPECT_TRUE(d.Flag);
  EXPECT_EQ(d.Count, 7);
  EXPECT_EQ(d.Folder, "/home/user/Desktop/");
  EXPECT_EQ(d.Name, "plain");
  EXPECT_EQ(d.Untabled, 42);
  // A file without keys gives every tabled field its default.
  const Sample e = Table().load(IniFile());
  EXPECT_EQ(e.Flag, d.Flag);
  EXPECT_EQ(e.Count, d.Count);
  EXPECT_EQ(e.Folder, d.Folder);
  EXPECT_EQ(e.Name, d.Name);
  // The computed default is worked out when needed, not once for ever.
  const int before = g_folderDefaults;
  Table().defaults();
  EXPECT_EQ(g_folderDefaults, before + 1);
}

TEST(SettingsTable, LoadsWithoutCaseAndSavesEveryKeyKeepingOtherLines) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/tool.ini";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sections and keys are written in another case than in the table, $10 is hexadecimal for 16,
    // and Name is left out so that it takes its default.
    f.write("; kept comment\r\n[OPTIONS]\r\nflag=0\r\ncount=$10\r\n[system]\r\nFOLDER=/data/\r\nOther=x\r\n");
  }
  Sample s = Table().load(IniFile(path));
  EXPECT_FALSE(s.Flag);
  EXPECT_EQ(s.Count, 16);
  EXPECT_EQ(s.Folder, "/data/");
  EXPECT_EQ(s.Name, "plain");

  s.Flag = true;
  s.Count = -3;
  s.Name = "given";
  // The file is read again and the values are saved into that copy, which is how the comment and
  // the unknown key Other survive.
  IniFile ini(path);
  Table().save(s, ini);
  const QByteArray text = Text(ini);
  for (const char* line : {"; kept comment", "Flag=1", "Count=-3", "Folder=/data/", "Other=x", "Name=given"})
    EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
  // Both spellings together may occur once: a second section beside the one in the file would make
  // two.
  EXPECT_EQ(text.count("[Options]") + text.count("[OPTIONS]"), 1);
  const Sample back = Table().load(ini);
  EXPECT_EQ(back.Count, -3);
  EXPECT_EQ(back.Name, "given");
}

TEST(SettingsTable, OverridesFitTheirKeysOrAreRefusedWhole) {
  struct Case {
    QList<SettingOverride> sets;
    const char* error;  // empty when accepted
  } cases[] = {
      {{{"options", "COUNT", "12"}, {"System", "Name", "a=b"}}, ""},
      {{{"Options", "Count", "0x1F"}}, ""},
      {{{"Options", "Count", "twelve"}}, "--set: Options.Count needs an integer"},
      {{{"Options", "Flag", "yes"}}, "--set: Options.Flag needs an integer"},
      {{{"Options", "Count", "3"}, {"Options", "Missing", "1"}}, "--set: unknown setting Options.Missing"},
      {{{"Elsewhere", "Count", "3"}}, "--set: unknown setting Elsewhere.Count"},
  };
  for (const Case& c : cases) {
    IniFile ini;
    // Section and key match in any case. In the list with Count and Missing the first entry alone
    // would be valid, so all entries must be checked before one is written.
    const QString error = Table().applyOverrides(c.sets, ini);
    EXPECT_EQ(error, QString::fromUtf8(c.error));
    const Sample s = Table().load(ini);
    if (error.isEmpty()) {
      // Both accepted lists set Count, to 12 and to 0x1F, which is 31, so neither leaves the
      // default 7.
      EXPECT_NE(s.Count, 7);
    } else {
      EXPECT_EQ(s.Count, 7);  // nothing of a refused list is applied
    }
  }
  IniFile ini;
  ASSERT_EQ(Table().applyOverrides({{"options", "COUNT", "12"}, {"System", "Name", "a=b"}}, ini), "");
  const Sample s = Table().load(ini);
  EXPECT_EQ(s.Count, 12);
  // The value keeps its own equals sign.
  EXPECT_EQ(s.Name, "a=b");
}

}  // namespace
