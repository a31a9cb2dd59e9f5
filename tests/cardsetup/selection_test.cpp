// SPDX-License-Identifier: MIT
// The install selection: the option boxes, the exclusion rules, the install
// list with its size, and the texts built from them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>

#include "common/mltext.h"
#include "selection.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// Checks the install selection with no window involved. A TInstallSelection pairs a language with
// option ticks; IsExcludedFolder and IsExcludedFile judge single names by it, and BuildInstallList
// applies it to a real package tree in a temporary folder, giving the entries and their byte
// total. The caption tests depend instead on the language set through SetMLType, which is shared
// state, so they run in this fixture and the others do not.
class LanguageTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops while Japanese is set does not pass
  // that language on to the next one.
  void TearDown() override { ResetMLState(); }
};

// The language goes in twice because the rules read it in two places: the read-me files follow
// s.language, while fonts and code-page files follow the ticks that ApplyLanguageDefaults sets.
TInstallSelection Selection(int language) {
  TInstallSelection s;
  s.language = language;
  s.options.ApplyLanguageDefaults(language);
  return s;
}

TEST(InstallOptions, NamesDefaultsAndLanguageDefaults) {
  EXPECT_EQ(TInstallOptions::Names().size(), 15);
  EXPECT_EQ(TInstallOptions::Names().first(), "SetCreateDustBoxFolderChk");
  EXPECT_EQ(TInstallOptions::Names().last(), "SetBackupChk");
  TInstallOptions o;
  // A fresh set of options has every box ticked. The result of find is dereferenced at once, so
  // each listed name must belong to a real option.
  for (const QString& name : TInstallOptions::Names()) EXPECT_TRUE(*o.find(name)) << name.toStdString();
  // The return value tells whether the name was known, not the value stored: unticking a known box
  // still returns true.
  EXPECT_TRUE(o.set("Set949KORChk", false));
  EXPECT_FALSE(o.Set949KORChk);
  EXPECT_FALSE(o.set("set949korchk", false)) << "names are exact";
  EXPECT_FALSE(o.set("Nonsense", true));

  o.ApplyLanguageDefaults(kMLJapanese);
  EXPECT_TRUE(o.Set932JPNChk);
  EXPECT_FALSE(o.Set101FRAChk || o.Set866RUSChk || o.Set936CHSChk || o.Set949KORChk || o.Set950CHTChk);
  // The same object changes over from Japanese, so all six code-page boxes must flip. Defaults
  // that only ticked boxes, or only unticked them, would fail here.
  o.ApplyLanguageDefaults(kMLEnglish);
  EXPECT_FALSE(o.Set932JPNChk);
  EXPECT_TRUE(o.Set101FRAChk && o.Set866RUSChk && o.Set936CHSChk && o.Set949KORChk && o.Set950CHTChk);
}

// Each row unticks a few boxes, leaves all others ticked and asks about one name. Neighbouring
// rows differ in one thing, such as the box, the case of the name or file against folder, so a
// failing row points to the rule that broke.
TEST(Exclusion, RulesFollowTheTicksAndTheLanguage) {
  const struct {
    const char* name;
    bool folder;
    // A list is needed for tfontchn, which serves both 936 and 950: it stays while either box is
    // ticked and goes only when both are off.
    const char* untick;  // boxes unticked, comma-separated
    int language;
    bool excluded;
  } cases[] = {
      {"extlink", true, "", kMLEnglish, false},
      {"EXTLINK", true, "SetInstallExtLinkChk", kMLEnglish, true},
      {"extlink", false, "SetInstallExtLinkChk", kMLEnglish, false},  // a file of that name is no folder
      {"TextEdit", true, "SetInstallTextEditorChk", kMLEnglish, true},
      {"_te.TextEdit.nds", false, "SetInstallTextEditorChk", kMLEnglish, true},
      {"VoiceRec", true, "SetInstallVoiceRecorderChk", kMLEnglish, true},
      {"VoiceRec", true, "SetInstallExtLinkChk", kMLEnglish, false},  // only the box's own tick counts
      {"Voice recorder.nds", false, "SetInstallVoiceRecorderChk", kMLEnglish, true},
      {"Voice recorder Ver1.0.nds", false, "SetInstallVoiceRecorderChk", kMLEnglish, false},
      {"SC88PROE.BIN", false, "SetInstallSoftMIDIChk", kMLEnglish, true},
      {"launch", true, "SetInstallLaunchAppChk", kMLEnglish, true},
      {"tfontfra", true, "Set101FRAChk", kMLEnglish, true},
      {"TFontRus", true, "Set866RUSChk", kMLEnglish, true},
      {"tfontrus", true, "Set101FRAChk", kMLEnglish, false},
      {"def_866.skn", false, "Set866RUSChk", kMLEnglish, true},
      {"messages.933", false, "Set932JPNChk", kMLEnglish, true},
      {"tfontjpn", true, "Set932JPNChk", kMLEnglish, true},
      {"tfontkor", true, "Set949KORChk", kMLEnglish, true},
      {"chrglyph.950", false, "Set950CHTChk", kMLEnglish, true},
      {"chrglyph.9500", false, "Set950CHTChk", kMLEnglish, false},
      {"tfontchn", true, "Set936CHSChk", kMLEnglish, false},
      {"tfontchn", true, "Set950CHTChk", kMLEnglish, false},
      {"tfontchn", true, "Set936CHSChk,Set950CHTChk", kMLEnglish, true},
      {"readme_eng.txt", false, "", kMLEnglish, false},
      {"readme_eng.txt", false, "", kMLJapanese, true},
      {"README_RUS.TXT", false, "", kMLJapanese, true},
      {"readme_jpn.txt", false, "", kMLJapanese, false},
      {"eng.txt.bak", false, "", kMLJapanese, true},  // "contains", not "ends with"
      {"eng.txt", true, "", kMLJapanese, false},      // folders are not read-me files
  };
  for (const auto& c : cases) {
    TInstallSelection s;
    // Only the language is set here, without ApplyLanguageDefaults. With the defaults applied, an
    // English row would start with Set932JPNChk already off and no longer show the effect of its
    // own unticked box.
    s.language = c.language;
    // "Set936CHSChk,Set950CHTChk" unticks two boxes. The assertion on set stops the test at a
    // misspelt box name, which would otherwise leave the row running with everything ticked.
    for (const QString& box : QString::fromLatin1(c.untick).split(',', Qt::SkipEmptyParts))
      ASSERT_TRUE(s.options.set(box, false));
    const QString name = QString::fromUtf8(c.name);
    // Files and folders have separate rules, so the folder flag picks the function: "extlink" is
    // excluded as a folder but kept as a file with the same box unticked.
    EXPECT_EQ(c.folder ? IsExcludedFolder(name, s) : IsExcludedFile(name, s), c.excluded)
        << c.name << " untick " << c.untick << " language " << c.language;
  }
}

TEST(InstallList, FollowsTheOptionsAndCountsTheBytes) {
  QTemporaryDir dir;
  Package package = SmallPackage(dir.path() + "/app/");
  package.write();
  const QString source = package.appDir + "tessaro2/";

  // Only the set of entries matters, not the order in which the walk meets them, so both sides are
  // sorted before comparing.
  auto sorted = [](QStringList l) {
    l.sort();
    return l;
  };
  // The expected list is the whole package less the two 932 files, because the English defaults
  // leave only Set932JPNChk unticked.
  const TInstallList english = BuildInstallList(source, Selection(kMLEnglish));
  QStringList expected = package.files.keys();
  expected.removeAll("language/chrglyph.932");
  expected.removeAll("tfontjpn/font12.glf");
  EXPECT_EQ(sorted(english.entries), sorted(expected));
  // Names starting with a dot are hidden on this platform, and a directory listing that skips
  // hidden files would lose this one without any error.
  EXPECT_TRUE(english.entries.contains("internal/.hidden"));
  // Sizes by hand: every file of the package but the two 932 ones (4 + 2 bytes).
  uint64_t all = 0;
  for (const QByteArray& data : package.files) all += data.size();
  EXPECT_EQ(english.RequiredBytes, all - 6);

  // Two rules meet here: the ticks drop the 936 files and, with 936 and 950 both off, tfontchn;
  // the language itself drops readme_eng.txt.
  const TInstallList japanese = BuildInstallList(source, Selection(kMLJapanese));
  EXPECT_TRUE(japanese.entries.contains("language/chrglyph.932"));
  EXPECT_TRUE(japanese.entries.contains("tfontjpn/font12.glf"));
  EXPECT_FALSE(japanese.entries.contains("language/chrglyph.936"));
  EXPECT_FALSE(japanese.entries.contains("tfontchn/font12.glf"));
  EXPECT_FALSE(japanese.entries.contains("language/readme_eng.txt"));

  TInstallSelection noPlugins = Selection(kMLEnglish);
  noPlugins.options.SetInstallExtLinkChk = false;
  const TInstallList without = BuildInstallList(source, noPlugins);
  // Excluding a folder takes everything below it along. This loop would also pass on an empty
  // list, so the check after it proves that other entries are still there.
  for (const QString& entry : without.entries) EXPECT_FALSE(entry.startsWith("extlink/")) << entry.toStdString();
  EXPECT_TRUE(without.entries.contains("launch/VoiceRec/Voice recorder.nds"));

  // A FIFO and a link back up the tree: neither stops nor traps the walk. A
  // link to a file is no package file either.
  ASSERT_EQ(::mkfifo(QFile::encodeName(source + "internal/pipe").constData(), 0600), 0);
  // The link points back to the root of the walk, so following it would list the package again
  // inside itself without end.
  ASSERT_TRUE(QFile::link(source, source + "internal/loop"));
  WriteFile(dir.path() + "/outside.txt", "a file of this computer");
  ASSERT_TRUE(QFile::link(dir.path() + "/outside.txt", source + "internal/outside.txt"));
  const TInstallList hostile = BuildInstallList(source, Selection(kMLEnglish));
  // Equal entries and equal bytes together show that the pipe and the links are neither listed nor
  // counted. MakeManifest must leave them out as well.
  EXPECT_EQ(sorted(hostile.entries), sorted(english.entries));
  EXPECT_EQ(hostile.RequiredBytes, english.RequiredBytes);
  EXPECT_FALSE(MakeManifest(source).contains("internal/pipe"));
  EXPECT_FALSE(MakeManifest(source).contains("internal/outside.txt"));

  // A source folder that does not exist gives an empty list and zero bytes, not an error.
  const TInstallList none = BuildInstallList(dir.path() + "/missing/", Selection(kMLEnglish));
  EXPECT_TRUE(none.entries.isEmpty());
  EXPECT_EQ(none.RequiredBytes, 0u);
}

TEST_F(LanguageTest, SpaceLabel) {
  // The figure is bytes divided by 1048576, rounded to one decimal, not cut off: 1048575 is just
  // under one MByte and shows as 1.0, and 36909875 gives 35.19999... and shows as 35.2.
  const struct {
    uint64_t bytes;
    const char* english;
  } cases[] = {{0, "Capacity of disk necessary: 0.0MByte."},
               {36909875, "Capacity of disk necessary: 35.2MByte."},
               {1363149, "Capacity of disk necessary: 1.3MByte."},  // 1.29999...
               {1048575, "Capacity of disk necessary: 1.0MByte."}};
  SetMLType(kMLEnglish);
  for (const auto& c : cases) EXPECT_EQ(SpaceLabelText(c.bytes), QString::fromUtf8(c.english));
  SetMLType(kMLJapanese);
  EXPECT_EQ(SpaceLabelText(36909875), QStringLiteral("インストールに必要なディスク容量： 約35.2MByte."));
}

TEST_F(LanguageTest, DriveOkCaptionsAndTopLines) {
  // A default TDriveState stands for a drive without an installation, so it gets the caption for a
  // new one.
  const TDriveState fresh;
  // The version text is set here, yet the caption for the same version does not show it; only the
  // update caption names the version found on the drive.
  const TDriveState same{TDriveJudgement::SameVersion, "Ver2.10 for child Orlo"};
  const TDriveState old{TDriveJudgement::Update, "Ver2.08"};
  const struct {
    int language;
    // A reference is enough because the three states are locals declared before the table and
    // outlive it.
    const TDriveState& state;
    const char* caption;
  } cases[] = {
      {kMLEnglish, fresh, "Newly installed to /media/SD CARD."},
      {kMLEnglish, same, "Installed to /media/SD CARD."},
      {kMLEnglish, old, "Ver2.08 of /media/SD CARD is updated."},
      {kMLJapanese, fresh, "/media/SD CARD に新規インストールする"},
      {kMLJapanese, same, "/media/SD CARD にインストールする"},
      {kMLJapanese, old, "/media/SD CARD の Ver2.08 をアップデートする"},
  };
  for (const auto& c : cases) {
    SetMLType(c.language);
    EXPECT_EQ(DriveOkCaption(c.state, "/media/SD CARD"), QString::fromUtf8(c.caption));
  }
  SetMLType(kMLEnglish);
  // Folder names may hold any of these characters. "%s" must not be taken for a placeholder, nor
  // "|" for a separator within the text: the path has to come out exactly as it went in.
  EXPECT_EQ(DriveOkCaption(old, "/media/100%s|x"), "Ver2.08 of /media/100%s|x is updated.");
  EXPECT_EQ(BackupCaption("/media/a|b/"), "The file that has been installed in /media/a|b/ is backup.");
  EXPECT_EQ(NewInstallCaption("/media/card/"), "Newly installs in the drive /media/card/.");
  SetMLType(kMLJapanese);
  EXPECT_EQ(BackupCaption("/media/card/"),
            QStringLiteral("/media/card/ にインストール済のファイルをバックアップする。"));
  EXPECT_EQ(NewInstallCaption("/media/card/"), QStringLiteral("ドライブ /media/card/ に新規インストールを行います。"));
}
}  // namespace
