// SPDX-License-Identifier: MIT
#include "common/cli.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/mltext.h"
#include "common/tempfiles.h"
#include "common/terminalprogress.h"

namespace {
// Names are compared exactly, case included, and without the leading dashes. The pointer leads
// into info.options, so it holds only while that list is left unchanged; null means the tool has
// no such option.
const CliOption* FindOption(const ToolInfo& info, const QString& name) {
  for (const CliOption& o : info.options)
    if (o.name == name) return &o;
  return nullptr;
}

// Splits at the first "=" and the first ".", so a value may hold both and a key may hold dots, but
// a section cannot. "View.Zoom=2" has its dot at 4 and "=" at 9, giving View, Zoom and 2.
bool ParseSet(const QString& text, SettingOverride* out) {
  const qsizetype eq = text.indexOf(u'=');
  const qsizetype dot = text.indexOf(u'.');
  // dot <= 0 refuses a missing dot or an empty section. dot > eq - 2 refuses an empty key ("A.=1":
  // 1 > 0) and a dot that belongs to the value ("A=1.5": 3 > -1).
  if (eq < 0 || dot <= 0 || dot > eq - 2) return false;
  *out = {text.left(dot), text.mid(dot + 1, eq - dot - 1), text.mid(eq + 1)};
  return true;
}

// Atomic because a signal handler sets it while the program's normal code reads it.
std::atomic<bool> g_interrupted{false};

// The shells' status for a program ended by Ctrl-C (128 + SIGINT).
constexpr int kExitInterrupted = 128 + SIGINT;

// The second signal ends the program at once; its temporary files go first.
void OnInterrupt(int) {
  // exchange returns the earlier value: false for the first signal, which only leaves the flag
  // set, and true from the second on.
  if (!g_interrupted.exchange(true)) return;
  RemoveRegisteredTemporaryFiles();
  // _exit may be called in a signal handler; exit would run the atexit handlers and flush streams
  // that the interrupted code may be using.
  _exit(kExitInterrupted);
}
}  // namespace

int UsageError(const QString& program, const QString& text) {
  EndBatchProgress();
  const QString line =
      program + QStringLiteral(": ") + text + QStringLiteral("\nTry '") + program + QStringLiteral(" --help'.\n");
  std::fputs(line.toUtf8().constData(), stderr);
  std::fflush(stderr);
  return kExitUsage;
}

// The first value of the option's last occurrence. An option that takes no values yields def even
// when it was given, so its presence has to be looked up in options itself.
QString CommandLine::value(const QString& option, const QString& def) const {
  const QStringList v = values(option);
  return v.isEmpty() ? def : v.first();
}

// A repeated option replaces the earlier one: after "--size 1 2 --size 3 4" this returns 3 and 4.
QStringList CommandLine::values(const QString& option) const {
  const auto it = options.find(option);
  return it == options.end() || it->isEmpty() ? QStringList() : it->last();
}

// Parsing starts at args[0], so the program's name must already be removed. The first error ends
// it, and --help does not stop the loop, so a bad argument after it still fails.
std::optional<CommandLine> ParseCommandLine(const QStringList& args, const ToolInfo& info, QString* error) {
  CommandLine cl;
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return std::nullopt;
  };
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Takes the next argument whatever it looks like, even one beginning with "--", and moves i
    // onto it so that the loop does not parse it again.
    auto takeValue = [&](QString* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (a == QLatin1String("--")) {
      cl.positional += args.mid(i + 1);
      break;
    }
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      cl.help = true;
    } else if (a == QLatin1String("--version")) {
      cl.version = true;
    } else if (a == QLatin1String("--batch") && info.hasBatch) {
      // Where the tool lacks this feature the condition fails and the argument goes on to the
      // tool's own options below, usually ending as an unknown option.
      cl.batch = true;
    } else if (a == QLatin1String("--settings") && info.hasSettings) {
      if (!takeValue(&cl.settingsFile)) return fail(QStringLiteral("--settings needs a file"));
    } else if (a == QLatin1String("--set")) {
      QString text;
      SettingOverride set;
      if (!takeValue(&text) || !ParseSet(text, &set)) return fail(QStringLiteral("--set needs Section.Key=Value"));
      // Checked while parsing, so a misspelt name is reported as a usage error before any setting
      // is applied.
      if (const QString unknown = UnknownSettingError({set}, info.settings); !unknown.isEmpty()) return fail(unknown);
      cl.sets << set;
    } else if (a == QLatin1String("--lang") && info.hasLanguage) {
      if (!takeValue(&cl.lang) || (cl.lang != QLatin1String("en") && cl.lang != QLatin1String("ja")))
        return fail(QStringLiteral("--lang needs en or ja"));
    } else if (a.startsWith(QLatin1String("--"))) {
      const CliOption* option = FindOption(info, a.mid(2));
      if (!option) return fail(QStringLiteral("unknown option %1").arg(a));
      // i + valueCount is the index of the last value needed. With 4 arguments, an option at index
      // 2 taking 2 values needs index 4 and is refused.
      if (i + option->valueCount >= args.size()) return fail(QStringLiteral("%1 needs %2").arg(a, option->valueNames));
      cl.options[option->name] << args.mid(i + 1, option->valueCount);
      i += option->valueCount;
    } else {
      // An argument with a single dash, "-h" excepted, counts as positional too.
      cl.positional << a;
    }
  }
  return cl;
}

QString HelpText(const ToolInfo& info) {
  QString text = info.program + QStringLiteral(" - ") + info.summary + QStringLiteral("\n\nUsage:\n");
  for (const QString& line : info.usageLines) text += QStringLiteral("  ") + line + u'\n';
  text += QStringLiteral("\nOptions:\n");
  constexpr int kColumn = 28;
  // A short left side is padded to 28, which with two spaces before and one after puts the help at
  // column 31. A longer one gets its own line, and the help below is indented by the same 28 + 3.
  auto add = [&](const QString& left, const QString& help) {
    if (left.size() < kColumn)
      text += QStringLiteral("  %1 %2\n").arg(left, -kColumn).arg(help);
    else
      text += QStringLiteral("  ") + left + u'\n' + QString(kColumn + 3, u' ') + help + u'\n';
  };
  add(QStringLiteral("--help"), QStringLiteral("show this help"));
  add(QStringLiteral("--version"), QStringLiteral("show the version"));
  if (info.hasBatch) {
    add(QStringLiteral("--batch"), QStringLiteral("do the job without a window"));
    add(QStringLiteral("--set Section.Key=Value"), QStringLiteral("override one setting for this run (repeatable)"));
  }
  if (info.hasSettings) add(QStringLiteral("--settings FILE"), QStringLiteral("use another settings file"));
  if (info.hasLanguage) add(QStringLiteral("--lang en|ja"), QStringLiteral("language of this run (not stored)"));
  for (const CliOption& o : info.options)
    add(QStringLiteral("--") + o.name + (o.valueNames.isEmpty() ? QString() : u' ' + o.valueNames), o.help);
  text += QStringLiteral("\nExit status: 0 done, 1 something failed (reported), 2 usage error.\n");
  if (!info.windowKeys.isEmpty()) {
    text += QStringLiteral("\nKeys in the window:\n");
    for (const QString& line : info.windowKeys) text += QStringLiteral("  ") + line + u'\n';
  }
  QList<ToolPlace> places = info.places;
  // Shows the default file, not one named by --settings. CurrentPlaces is used because
  // SettingsPath would create a missing folder merely to print help.
  if (info.hasSettings) places.prepend({QStringLiteral("settings"), CurrentPlaces().settingsFile});
  if (!places.isEmpty()) {
    text += QStringLiteral("\nFiles:\n");
    for (const ToolPlace& place : places) text += QStringLiteral("  %1 %2\n").arg(place.what, -kColumn).arg(place.path);
  }
  return text;
}

QString VersionText(const ToolInfo& info) { return info.program + QStringLiteral(" ") + info.version + u'\n'; }

void ApplySettingsFile(const CommandLine& cl) { SetSettingsPath(cl.settingsFile); }

// Only a file named by --settings is checked. The tests run from missing to folder to unreadable
// to oversized, and the first that applies gives the reason.
QString SettingsFileWarning(const CommandLine& cl) {
  if (cl.settingsFile.isEmpty()) return {};
  const QFileInfo file(cl.settingsFile);
  QString reason;
  if (!file.exists())
    reason = QStringLiteral(
        "The settings file does not exist; the default settings are used.|"
        "設定ファイルが存在しません。既定の設定を使います。");
  else if (file.isDir())
    reason = QStringLiteral(
        "The settings file is a folder, not a file; the default settings are used.|"
        "設定ファイルはファイルではなくフォルダです。既定の設定を使います。");
  else if (!file.isFile() || !file.isReadable())
    reason = QStringLiteral(
        "The settings file cannot be read; the default settings are used.|"
        "設定ファイルを読み込めません。既定の設定を使います。");
  else if (file.size() > kMaxIniFileBytes)
    reason = QStringLiteral(
        "The settings file is too large to be one; the default settings are used.|"
        "設定ファイルが大きすぎます。既定の設定を使います。");
  // The path is added after GetMLStr has chosen the language, so a "|" in a file name cannot be
  // mistaken for the separator of the two texts.
  return reason.isEmpty() ? QString() : GetMLStr(reason) + u'\n' + cl.settingsFile;
}

// --lang wins, then a language that is already set, and English is the last resort.
void ApplyBatchLanguage(const CommandLine& cl) {
  if (cl.lang == QLatin1String("en")) {
    SetMLType(kMLEnglish);
  } else if (cl.lang == QLatin1String("ja")) {
    SetMLType(kMLJapanese);
  } else if (!IsMLTypeSet()) {
    SetMLType(kMLEnglish);
  }
}

// Reports the first unknown name only. Section and key are compared without regard to case.
QString UnknownSettingError(const QList<SettingOverride>& sets, const QList<SettingName>& known) {
  for (const SettingOverride& set : sets) {
    const bool found = std::any_of(known.begin(), known.end(), [&](const SettingName& name) {
      return set.section.compare(name.section, Qt::CaseInsensitive) == 0 &&
             set.key.compare(name.key, Qt::CaseInsensitive) == 0;
    });
    if (!found) return QStringLiteral("--set: unknown setting %1.%2").arg(set.section, set.key);
  }
  return {};
}

// Written in command-line order, so a later --set of the same key comes after the earlier one.
void ApplyOverrides(const CommandLine& cl, IniFile& ini) {
  for (const SettingOverride& s : cl.sets) ini.writeString(s.section, s.key, s.value);
}

QString WriteToStream(FILE* stream, const QByteArray& bytes) {
  // Cleared so that the error of some earlier call is not reported as this one's.
  errno = 0;
  // fwrite repeats the system's partial writes itself: a short count is a
  // failure, and so is a flush that fails.
  const bool whole = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
  // The flush comes first in the condition so that it runs even after a short write.
  if (std::fflush(stream) == 0 && whole) return {};
  return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

// The temporary-file cleanup is installed first, so that OnInterrupt is the handler left in place
// for the three signals below. The caller has to poll the returned flag, since the first signal
// does nothing else.
std::atomic<bool>& InstallInterruptFlag() {
  InstallTemporaryFileCleanup();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls that can be restarted resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  // A closed terminal (hang-up) stops the run like Ctrl-C and kill do.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  return g_interrupted;
}

// A relative path is taken from the current folder at the time of the call. ".." is resolved in
// the text alone, without following symbolic links, and the file need not exist.
QString AbsoluteArgument(const QString& argument) { return QDir::cleanPath(QFileInfo(argument).absoluteFilePath()); }
