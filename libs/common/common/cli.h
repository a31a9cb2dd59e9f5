// SPDX-License-Identifier: MIT
#pragma once
// The command line every tool keeps:
//   TOOL --help | --version
//   TOOL [ARGS]                       opens the window
//   TOOL --batch ...                  the job without any window or display
//   --settings FILE                   another settings file
//   --set Section.Key=Value           one settings key for this run (repeatable)
//   --lang en|ja                      the language of this run, not stored
// plus options of the tool's own. Exit status: 0 done in full, 1 something was
// refused or failed (each reported), 2 usage error.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdio>
#include <optional>

#include "common/terminalprogress.h"

class IniFile;

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// The one way a usage error goes out: "<program>: <text>" and a pointer to
// --help on standard error, in English whatever the language. Returns
// kExitUsage for the caller to return.
int UsageError(const QString& program, const QString& text);

struct CliOption {
  QString name;        // without the leading "--"
  int valueCount = 0;  // values that follow the option
  QString valueNames;  // for the help text, e.g. "DIR"
  QString help;
};

// One place a tool reads or writes, e.g. {"log", CurrentPlaces().logFile}.
struct ToolPlace {
  QString what;
  QString path;
};

// A settings key by its section and name (compared without case, as the
// settings file's names are).
struct SettingName {
  QString section, key;
};

struct ToolInfo {
  QString program;           // e.g. "pictpress"
  QString version;           // e.g. "1.1 test1"
  QString summary;           // one line about the tool
  QStringList usageLines;    // lines of the usage section
  QList<CliOption> options;  // the tool's own options
  bool hasBatch = true;      // offers --batch
  bool hasSettings = true;   // keeps a settings file: --settings
  bool hasLanguage = true;   // speaks two languages: --lang
  // The keys --set may name: the tool's settings table. Any other section or
  // key is a usage error, so a mistyped key never passes unnoticed (a tool
  // without settings of its own refuses every --set).
  QList<SettingName> settings;
  QList<ToolPlace> places;  // files and folders besides the settings file, listed by --help
  QStringList windowKeys;   // the window's keys, listed by --help after the exit status
  // The tool's own options that do their job without a window, like --batch
  // (e.g. "report", "info", "patch").
  QStringList headlessOptions;
};

struct SettingOverride {
  QString section, key, value;
};

struct CommandLine {
  bool help = false;
  bool version = false;
  bool batch = false;
  QString settingsFile;
  QList<SettingOverride> sets;
  QString lang;                               // "", "en" or "ja"
  QMap<QString, QList<QStringList>> options;  // tool option -> values of each use
  QStringList positional;

  bool has(const QString& option) const { return options.contains(option); }
  QString value(const QString& option, const QString& def = {}) const;  // first value of the last use
  QStringList values(const QString& option) const;                      // values of the last use
};

// Parses the arguments after the program name. On a usage error returns
// nullopt and fills error; a --set naming a key outside info.settings is one.
std::optional<CommandLine> ParseCommandLine(const QStringList& args, const ToolInfo& info, QString* error);

// The help: usage, options, exit status, then the files of this run. An
// option too long for its column has its text on the next line.
QString HelpText(const ToolInfo& info);
QString VersionText(const ToolInfo& info);

// Applies --settings and the language choice of a batch run: --lang when
// given, else the stored language, else English. Never stores anything.
void ApplyBatchLanguage(const CommandLine& cl);
void ApplySettingsFile(const CommandLine& cl);
// Why the file of --settings gives the default settings (it does not exist,
// is a folder, is no regular file, cannot be read or is larger than
// kMaxIniFileBytes), in the run's language with the file's name;
// empty when it is a readable file or none was given. Batch mode shows it as a
// warning; a window creates the file when it saves.
QString SettingsFileWarning(const CommandLine& cl);

// A file or folder of the command line as an absolute, clean path, so that
// "." or "pics/" are named after what they stand for.
QString AbsoluteArgument(const QString& argument);

// The usage error's text for the first override whose section and key are
// not among known ("--set: unknown setting Section.Key"); empty when all are.
QString UnknownSettingError(const QList<SettingOverride>& sets, const QList<SettingName>& known);

// Writes the --set overrides into settings read from the file (in memory
// only), unchecked. A tool with a SettingsTable uses its applyOverrides,
// which refuses keys it does not know.
void ApplyOverrides(const CommandLine& cl, IniFile& ini);

// Writes bytes (a report, a manifest) to a standard stream and flushes it.
// Empty when every byte went out, else the system's reason (a full disk under
// a redirected output, for one).
QString WriteToStream(FILE* stream, const QByteArray& bytes);

// Ctrl-C, kill and a hang-up in batch mode: the first one sets the flag so
// the run stops at its next cancel check; a second one removes the temporary
// output files and ends the process at once (status 130).
std::atomic<bool>& InstallInterruptFlag();
