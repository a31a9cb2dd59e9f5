// SPDX-License-Identifier: MIT
#include "common/cli.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "mlfixture.h"

namespace {
// The declaration most tests below parse against. Some tests change a copy of it, so each starts
// from the same options and settings.
ToolInfo Tool() {
  ToolInfo info;
  info.program = QStringLiteral("tool");
  // The number is how many arguments the option consumes: one for output, three for patch.
  info.options = {{QStringLiteral("output"), 1, QStringLiteral("DIR"), QStringLiteral("output folder")},
                  {QStringLiteral("patch"), 3, QStringLiteral("A B C"), QStringLiteral("three values")}};
  info.settings = {{QStringLiteral("MaxSize"), QStringLiteral("Width")},
                   {QStringLiteral("System"), QStringLiteral("OutputPath")}};
  return info;
}

// Gives no value when the arguments are refused. The reason goes to error, which may be left out
// by tests that expect success.
std::optional<CommandLine> Parse(QStringList args, QString* error = nullptr) {
  return ParseCommandLine(args, Tool(), error);
}
}  // namespace

TEST(CommandLine, ParsesCommonAndToolOptions) {
  // The --set text is split at its first "=" only, so System.OutputPath=/a=b/ yields the value
  // /a=b/. Since --patch takes exactly a, b and c, f1 and f2 are left over as positional
  // arguments.
  const auto cl =
      Parse({"--batch", "--settings", "s.ini", "--set", "MaxSize.Width=640", "--set", "System.OutputPath=/a=b/",
             "--lang", "ja", "--output", "out", "--patch", "a", "b", "c", "f1", "f2"});
  ASSERT_TRUE(cl);
  EXPECT_TRUE(cl->batch);
  EXPECT_EQ(cl->settingsFile, QStringLiteral("s.ini"));
  EXPECT_EQ(cl->lang, QStringLiteral("ja"));
  EXPECT_EQ(cl->value(QStringLiteral("output")), QStringLiteral("out"));
  EXPECT_EQ(cl->values(QStringLiteral("patch")), QStringList({"a", "b", "c"}));
  EXPECT_EQ(cl->positional, QStringList({"f1", "f2"}));

  IniFile ini;
  // Parsing only collects the --set values; this call writes them into the settings. The
  // lower-case read afterwards shows that the lookup ignores case.
  ApplyOverrides(*cl, ini);
  EXPECT_EQ(ini.readInteger(QStringLiteral("maxsize"), QStringLiteral("width"), 0), 640);
  EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("OutputPath"), {}), QStringLiteral("/a=b/"));
}

TEST(CommandLine, UsageErrors) {
  // In order: a language that is not offered, a setting without a dot, one with an empty key, one
  // without "=", an unknown option, and three options with too few values. --patch gets two of its
  // three here.
  const QStringList bad[] = {{"--lang", "fr"}, {"--set", "NoDot=1"}, {"--set", "A.=1"},     {"--set", "A.B"},
                             {"--unknown"},    {"--output"},         {"--patch", "a", "b"}, {"--settings"}};
  for (const QStringList& args : bad) {
    QString error;
    EXPECT_FALSE(Parse(args, &error)) << args.join(u' ').toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}

// A mistyped key must not pass unnoticed in any tool: only the keys the
// tool declares may be set, named without regard to case as in the file.
TEST(CommandLine, SetTakesOnlyTheToolsOwnKeys) {
  const struct {
    const char* set;
    const char* error;  // empty: accepted
  } cases[] = {
      {"MaxSize.Width=1", ""},
      {"maxsize.WIDTH=1", ""},
      {"System.OutputPath=/a", ""},
      {"Bogus.Key=1", "--set: unknown setting Bogus.Key"},
      {"MaxSize.Height=1", "--set: unknown setting MaxSize.Height"},
      {"System.Width=1", "--set: unknown setting System.Width"},
      {"system.isJP=1", "--set: unknown setting system.isJP"},
  };
  for (const auto& c : cases) {
    QString error;
    // The tested setting comes second, after a good one, so the option must be repeatable and an
    // earlier valid setting must not hide a later bad one.
    const auto cl = Parse({"--batch", "--set", "MaxSize.Width=2", "--set", c.set}, &error);
    // An accepted setting must leave the error empty. System.Width is refused although both names
    // are declared, because section and key are matched as a pair.
    EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.set;
    EXPECT_EQ(cl.has_value(), error.isEmpty()) << c.set;
  }
  ToolInfo none = Tool();
  none.settings.clear();
  QString error;
  EXPECT_FALSE(ParseCommandLine({"--batch", "--set", "MaxSize.Width=1"}, none, &error));
  EXPECT_EQ(error, "--set: unknown setting MaxSize.Width") << "a tool without settings takes no --set";
  // The error still holds text from the call before, so only the result is checked.
  EXPECT_TRUE(ParseCommandLine({"--batch"}, none, &error));
}

TEST(CommandLine, ToolsWithoutSettingsRefuseTheirOptions) {
  ToolInfo info = Tool();
  info.hasSettings = false;
  info.hasLanguage = false;
  QString error;
  EXPECT_FALSE(ParseCommandLine({"--lang", "en"}, info, &error));
  EXPECT_FALSE(ParseCommandLine({"--settings", "x.ini"}, info, &error));
  // The help must agree with the parser: an option the tool refuses is not listed either.
  EXPECT_FALSE(HelpText(info).contains(QStringLiteral("--lang")));
  EXPECT_FALSE(HelpText(info).contains(QStringLiteral("--settings")));
}

// A tool with fixed texts may still keep a settings file (the player).
TEST(CommandLine, SettingsWithoutLanguage) {
  ToolInfo info = Tool();
  // Only the language is switched off; hasSettings keeps its default, which shows that the two
  // flags work independently.
  info.hasLanguage = false;
  QString error;
  const auto cl = ParseCommandLine({"--settings", "x.ini", "clip.dpg"}, info, &error);
  ASSERT_TRUE(cl) << error.toStdString();
  EXPECT_EQ(cl->settingsFile, QStringLiteral("x.ini"));
  EXPECT_EQ(cl->positional, QStringList{"clip.dpg"});
  EXPECT_FALSE(ParseCommandLine({"--lang", "en"}, info, &error));
  // A switched-off option gets the same message as one that never existed.
  EXPECT_EQ(error, QStringLiteral("unknown option --lang"));
  EXPECT_TRUE(HelpText(info).contains(QStringLiteral("--settings FILE")));
  EXPECT_FALSE(HelpText(info).contains(QStringLiteral("--lang")));
}

TEST(CommandLine, DoubleDashEndsOptions) {
  // The "--" itself is dropped, and what follows is taken as a file name even if it looks like an
  // option.
  const auto cl = Parse({"--", "--batch"});
  ASSERT_TRUE(cl);
  EXPECT_FALSE(cl->batch);
  EXPECT_EQ(cl->positional, QStringList({"--batch"}));
}

TEST(CommandLine, HelpListsTheToolOptions) {
  const QString help = HelpText(Tool());
  EXPECT_TRUE(help.contains(QStringLiteral("--output DIR")));
  EXPECT_TRUE(help.contains(QStringLiteral("--set Section.Key=Value")));
}

TEST(CommandLine, HelpPutsTheTextOfALongOptionOnTheNextLine) {
  ToolInfo info = Tool();
  info.options = {
      {QStringLiteral("patch"), 3, QStringLiteral("DRIVER.dldi IMAGE.nds OUT.nds"), QStringLiteral("patch one")}};
  const QString help = HelpText(info);
  // Descriptions start after 31 characters. This option with its indent takes 39, so its text
  // moves to a line of its own, indented by 31 spaces, while the short --help keeps its text on
  // the same line.
  EXPECT_TRUE(help.contains(QStringLiteral("\n  --patch DRIVER.dldi IMAGE.nds OUT.nds\n") + QString(31, u' ') +
                            QStringLiteral("patch one\n")))
      << help.toStdString();
  EXPECT_TRUE(help.contains(QStringLiteral("\n  --help                       show this help\n")));
}

TEST(CommandLine, HelpListsAWindowsKeysBetweenTheExitStatusAndTheFiles) {
  ToolInfo info = Tool();
  EXPECT_FALSE(HelpText(info).contains(QStringLiteral("Keys in the window:")));
  info.windowKeys = {QStringLiteral("Space  pause"), QStringLiteral("F      full screen")};
  const QString help = HelpText(info);
  // indexOf gives -1 for text that is not found, so a missing key block fails the first comparison
  // below and a missing Files heading fails the second.
  const qsizetype keys = help.indexOf(QStringLiteral("\nKeys in the window:\n  Space  pause\n  F      full screen\n"));
  EXPECT_GT(keys, help.indexOf(QStringLiteral("Exit status:"))) << help.toStdString();
  EXPECT_LT(keys, help.indexOf(QStringLiteral("\nFiles:\n")));
}

TEST(CommandLine, HelpEndsWithTheFilesOfTheRun) {
  ToolInfo info = Tool();
  info.places = {{QStringLiteral("log"), QStringLiteral("/tmp/tool.log")}};
  const QString help = HelpText(info);
  // The settings path depends on the user and the program running the test, so it is asked for
  // here instead of being written out.
  const QString files = QStringLiteral("\nFiles:\n  settings                     ") + CurrentPlaces().settingsFile +
                        QStringLiteral("\n  log                          /tmp/tool.log\n");
  EXPECT_TRUE(help.endsWith(files)) << help.toStdString();
  // The heading goes away only when there is nothing to list, so both the settings file and the
  // extra places must be removed.
  info.hasSettings = false;
  info.places.clear();
  EXPECT_FALSE(HelpText(info).contains(QStringLiteral("Files:")));
}

// Batch mode shows no language dialog: --lang, else the language stored in
// the settings file, else English.
class BatchLanguage : public SettingsFixture {};

TEST_F(BatchLanguage, FollowsLangThenTheStoredChoiceThenEnglish) {
  const struct {
    const char* stored;  // the settings file's text; null: no file
    QStringList args;
    int language;
  } cases[] = {
      {"[system]\r\nisJP=1\r\n", {"--batch"}, kMLJapanese},
      {"[System]\r\nisjp=0\r\n", {"--batch"}, kMLEnglish},
      {"[system]\r\nisJP=1\r\n", {"--batch", "--lang", "en"}, kMLEnglish},
      {"[system]\r\nisJP=0\r\n", {"--batch", "--lang", "ja"}, kMLJapanese},
      {nullptr, {"--batch"}, kMLEnglish},
      {"[system]\r\nisJP=2\r\n", {"--batch"}, kMLEnglish},
  };
  for (const auto& c : cases) {
    // The chosen language is global state, and the settings file outlives a loop pass. Both are
    // cleared, or a row could succeed on what the row before it left behind.
    ResetMLState();
    QFile::remove(SettingsPath());
    if (c.stored) Store(c.stored);
    const auto cl = Parse(c.args);
    ASSERT_TRUE(cl);
    ApplyBatchLanguage(*cl);
    EXPECT_EQ(GetMLType(), c.language) << (c.stored ? c.stored : "no file") << c.args.join(' ').toStdString();
    // Falling back to English counts as a choice too, so later code does not find the language
    // still open.
    EXPECT_TRUE(IsMLTypeSet());
  }
  // The fixture's recorder gathers the messages of all rows; an empty list means that none of them
  // asked or reported anything.
  EXPECT_TRUE(messages_.shown.isEmpty());
}

TEST(DesktopFolder, FallsBackWhereThereIsNoDesktop) {
  // A fresh home: no desktop folder, then a pictures folder.
  QTemporaryDir home;
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  // The desktop's own folder settings are read from here, so a user's configured desktop path
  // cannot leak into the test.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  EXPECT_EQ(DesktopFolder(), home.path() + u'/');
  // The folders are made from the least to the most preferred, so each new one must win over the
  // result before it: home, then Pictures, then Desktop.
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
  EXPECT_EQ(DesktopFolder(), home.filePath(QStringLiteral("Pictures/")));
  ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
  EXPECT_EQ(DesktopFolder(), home.filePath(QStringLiteral("Desktop/")));
  qputenv("HOME", oldHome);
  // A null value means the variable was not set at all; putting it back as empty text would leave
  // it defined.
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A report or list written to standard output: every byte, or the system's
// reason when the output cannot take them (/dev/full stands for a full disk
// under a redirected output).
TEST(WriteToStream, GivesTheSystemsReasonWhenTheOutputIsFull) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // An output stream may hold data in its buffer, so the failure has to be noticed before
  // WriteToStream returns, not first at fclose.
  EXPECT_EQ(WriteToStream(full, QByteArray(100000, 'r')), QString::fromLocal8Bit(std::strerror(ENOSPC)));
  std::fclose(full);

  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const QByteArray text(100000, 'r');
  // Empty text means success.
  EXPECT_EQ(WriteToStream(file, text), "");
  // Going back to the start is needed to read the data, and C also requires a repositioning
  // between writing to a stream and reading from it.
  std::rewind(file);
  // One byte more than was written, so that surplus output would show up as a count of 100001
  // instead of 100000.
  QByteArray back(text.size() + 1, '\0');
  EXPECT_EQ(std::fread(back.data(), 1, size_t(back.size()), file), size_t(text.size()));
  EXPECT_EQ(back.left(text.size()), text);
  std::fclose(file);
}
