// SPDX-License-Identifier: MIT
#include "dlditool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/apppaths.h"
#include "common/atomicfile.h"
#include "common/inputfile.h"
#include "common/messages.h"
#include "common/mltext.h"

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
constexpr qsizetype kStartBlockSize = 512;
// The game code of the console program header: four characters at 12..15.
constexpr qsizetype kOffGameCode = 12;
constexpr qsizetype kGameCodeSize = 4;
// The problems a completion names; the log and the messages hold them all.
constexpr int kProblemsShown = 5;

enum class StartBlockKind { None, M3, SC, Unknown };

StartBlockKind StartBlockOf(const QString& bootStrap) {
  if (bootStrap == QLatin1String("None")) return StartBlockKind::None;
  if (bootStrap == QLatin1String("M3")) return StartBlockKind::M3;
  if (bootStrap == QLatin1String("SC")) return StartBlockKind::SC;
  return StartBlockKind::Unknown;
}

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

// The state of one Create run between its steps.
struct CreateRun {
  const DriverStampPaths& paths;
  const CreateHooks& hooks;
  Messenger* messenger;
  QStringList& log;  // the log lines so far; the log file receives them when the batch ends
  int& failures;
  int& written;
  QStringList& problems;
};

// Passes every message on and keeps the text of each failure, so that the
// completion can name the problems and not only count them.
class ProblemRecorder : public Messenger {
 public:
  ProblemRecorder(Messenger& target, QStringList& problems) : target_(target), problems_(problems) {}
  void show(const QString& text) override { target_.show(text); }
  void error(const QString& text) override {
    // One line each: "path: what went wrong".
    problems_ << QString(text).replace(kLineBreak, QStringLiteral(": "));
    target_.error(text);
  }
  bool ask(const QString& text, Answers answers = Answers::OkCancel) override { return target_.ask(text, answers); }
  void fatal(const QString& text) override { target_.fatal(text); }

 private:
  Messenger& target_;
  QStringList& problems_;
};

enum class PairOutcome {
  Done,     // the output was written (a refused patch or unknown start block counts as a failure)
  Skipped,  // driver unreadable or source missing: no output, reported
  Stopped,  // a file could not be read or written: the batch ends here
};

// A file error of the run: the path, a line break and what went wrong.
void ReportFileError(CreateRun& run, const QString& path, const QString& what) {
  run.messenger->error(path + kLineBreak + what);
  ++run.failures;
}

// Reads at most maxBytes of a regular file (all of it, or the file is refused
// unless prefixOnly).
std::optional<QByteArray> ReadInput(CreateRun& run, const QString& path, qint64 maxBytes, bool prefixOnly = false) {
  const QString found = FindFileIgnoringCase(path);
  if (!QFileInfo::exists(found)) {
    ReportFileError(run, path, QStringLiteral("Not found file."));
    return std::nullopt;
  }
  QString reason;
  std::optional<QByteArray> bytes =
      prefixOnly ? ReadRegularFilePrefix(found, maxBytes, reason) : ReadRegularFile(found, maxBytes, reason);
  if (!bytes) ReportFileError(run, path, QStringLiteral("Cannot read file. ") + reason);
  return bytes;
}

// The 512-byte block that precedes the image for the adaptors that start a
// program through a loader of their own. "SC" is written like "M3": the
// SuperCard, like the M3 adaptor, starts the image behind its loader block.
std::optional<QByteArray> ReadStartBlock(CreateRun& run, const TDLDIInfo& info) {
  const StartBlockKind kind = StartBlockOf(info.BootStrap);
  if (kind == StartBlockKind::None) return QByteArray();
  if (kind == StartBlockKind::Unknown) {
    run.messenger->error(info.BootStrap + QStringLiteral(" is unknown boot strap type."));
    ++run.failures;
    return QByteArray();
  }
  const QString path = run.paths.DriverDir + (kind == StartBlockKind::M3 ? QStringLiteral("M3_BootStrap.bin")
                                                                         : QStringLiteral("SC_BootStrap.bin"));
  std::optional<QByteArray> block = ReadInput(run, path, kStartBlockSize, /*prefixOnly=*/true);
  if (!block) return std::nullopt;
  if (block->size() < kStartBlockSize) {
    ReportFileError(run, path, QStringLiteral("File is shorter than 512 bytes."));
    return std::nullopt;
  }
  return block;
}

void FixGameCode(QByteArray& image, const QString& gameCode) {
  if (gameCode.size() != kGameCodeSize || image.size() < kOffGameCode + kGameCodeSize) return;
  image.replace(kOffGameCode, kGameCodeSize, gameCode.toLatin1());
}

bool WriteOutput(CreateRun& run, const QString& path, const QByteArray& startBlock, const QByteArray& image) {
  // Written whole or not at all: an entry already there (a planted link
  // included) is replaced, never written through.
  const QString reason = WriteFileAtomically(path, {startBlock, image});
  if (reason.isEmpty()) return true;
  ReportFileError(run, path, QStringLiteral("Cannot write file. ") + reason);
  return false;
}

// The run's log lines, each ending in CR LF, replace the log file.
void SaveLog(CreateRun& run) {
  QByteArray text;
  for (const QString& line : run.log) text += (line + kLineBreak).toUtf8();
  if (const QString reason = WriteFileAtomically(run.paths.LogPath, {text}); !reason.isEmpty())
    ReportFileError(run, run.paths.LogPath, QStringLiteral("Cannot write file. ") + reason);
}
}  // namespace

DriverStampPaths MakeDriverStampPaths(const QString& appDir) {
  DriverStampPaths paths;
  paths.AppDir = WithTrailingSlash(QFileInfo(appDir).absoluteFilePath());
  paths.DriverDir = paths.AppDir + QStringLiteral("DLDI/");
  paths.LogPath = paths.AppDir + QStringLiteral("driverstamp.log");
  return paths;
}

const QStringList& ShellFiles() {
  static const QStringList files{QStringLiteral("tessaro2"), QStringLiteral("tessaro2_DirectBoot")};
  return files;
}

QString DriverListLine(const TDriverEntry& driver) { return driver.name + u' ' + driver.deviceName; }

DriverList ListDrivers(const QString& driverDir, Messenger& messenger) {
  DriverList list;
  const QDir dir(driverDir);
  if (!dir.exists()) return list;
  // The pattern matches without regard to case, as on the card's file system.
  const QFileInfoList entries =
      dir.entryInfoList({QStringLiteral("*.dldi")}, QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& entry : entries) {
    const QString base = entry.completeBaseName();
    TDLDIInfo info;
    if (ReadDLDIInfo(WithTrailingSlash(driverDir) + base + QStringLiteral(".dldi"), info, messenger)) {
      list.drivers.append({base.toUpper(), info.DeviceName});
    } else {
      ++list.refused;
    }
  }
  return list;
}

QString SafeFileName(const QString& name) {
  QString safe = name;
  for (QChar& c : safe)
    if (c == u'/' || c == u'\\' || c.unicode() < u' ' || c.unicode() == 0x7F) c = u'_';
  if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
    safe.replace(u'.', u'_').prepend(u'_');
  return safe;
}

QString OutputName(const QString& shellFile, const QString& driverName, const TDLDIInfo& info) {
  const QString device = info.FixDeviceName.isEmpty() ? info.DeviceName : info.FixDeviceName;
  return SafeFileName(shellFile + u'_' + driverName + u'_' + device + info.FileExt);
}

void ClearLog(const DriverStampPaths& paths) { QFile::remove(paths.LogPath); }

namespace {
// Adds the line to the run's log and passes it on to the progress hook.
void WriteLog(CreateRun& run, const QString& line) {
  run.log << line;
  run.hooks.report(line);
}

PairOutcome MakePatchedImage(CreateRun& run, const QString& driverName, const QString& shellFile) {
  const QString driverPath = run.paths.DriverDir + driverName + QStringLiteral(".dldi");
  TDLDIInfo info;
  if (!ReadDLDIInfo(driverPath, info, *run.messenger)) {
    ++run.failures;
    return PairOutcome::Skipped;
  }
  const QString outputPath = run.paths.AppDir + OutputName(shellFile, driverName, info);
  WriteLog(run, QStringLiteral("Create ROM image and copy to ") + Quoted(outputPath));

  const QString sourcePath = run.paths.AppDir + QStringLiteral("../../") + shellFile + QStringLiteral(".nds");
  if (!QFileInfo(FindFileIgnoringCase(sourcePath)).isFile()) {
    const QString problem = QStringLiteral("Not found source file. ") + Quoted(sourcePath);
    WriteLog(run, problem);
    if (run.hooks.problemLine) run.hooks.problemLine(problem);
    run.problems << problem;
    ++run.failures;
    return PairOutcome::Skipped;
  }
  // Everything is read before the output is made, so a read error leaves no
  // empty output behind.
  const std::optional<QByteArray> startBlock = ReadStartBlock(run, info);
  if (!startBlock) return PairOutcome::Stopped;
  std::optional<QByteArray> image = ReadInput(run, sourcePath, kMaxProgramImageBytes);
  if (!image) return PairOutcome::Stopped;
  FixGameCode(*image, info.FixGameCode);
  std::optional<QByteArray> driver = ReadInput(run, driverPath, kMaxDriverFileBytes);
  if (!driver) return PairOutcome::Stopped;
  if (!PatchDLDIOrReport(*image, *driver, *run.messenger)) ++run.failures;
  if (!WriteOutput(run, outputPath, *startBlock, *image)) return PairOutcome::Stopped;
  return PairOutcome::Done;
}

// False when a file error or a cancel stopped the batch early.
bool MakeAllPairs(CreateRun& run, const QList<TDriverEntry>& drivers) {
  for (const TDriverEntry& driver : drivers)
    for (const QString& shellFile : ShellFiles()) {
      if (run.hooks.stopRequested()) return false;
      const PairOutcome outcome = MakePatchedImage(run, driver.name, shellFile);
      if (outcome == PairOutcome::Stopped) return false;
      if (outcome == PairOutcome::Done) ++run.written;
    }
  return true;
}
}  // namespace

CreateResult RunCreateBatch(const CreateJob& job, const CreateHooks& hooks, Messenger& messenger) {
  CreateResult result;
  result.folder = job.paths.AppDir;
  result.drivers = int(job.drivers.size());
  ProblemRecorder recorder(messenger, result.problems);
  CreateRun run{job.paths, hooks, &recorder, result.log, result.failures, result.written, result.problems};
  const bool finished = MakeAllPairs(run, job.drivers);
  if (finished) WriteLog(run, GetMLStr(kCreateDone));
  SaveLog(run);
  result.outcome = finished ? CreateOutcome::Finished : CreateOutcome::Stopped;
  return result;
}

QString NoDriversText(const QString& driverDir) {
  return GetMLStr(
             QStringLiteral("No DLDI driver was found in %1: put each driver's NAME.dldi and NAME.ini there.|"
                            "%1 にDLDIドライバが見つかりません。各ドライバの NAME.dldi と NAME.ini を置いてください。"))
      .arg(QDir::toNativeSeparators(QDir::cleanPath(driverDir)));
}

bool HasProblems(const CreateResult& result) { return result.failures > 0 || result.drivers == 0; }

QString CreateCompletionText(const CreateResult& result) {
  QString text =
      GetMLStr(kCreateDone) + u'\n' +
      GetMLStr(QStringLiteral("Patched files written: %1|作成したパッチ済みファイル: %1個")).arg(result.written) +
      u'\n' + GetMLStr(QStringLiteral("Folder:|保存先:")) + u' ' +
      QDir::toNativeSeparators(QDir::cleanPath(result.folder));
  if (result.drivers == 0) text += u'\n' + NoDriversText(MakeDriverStampPaths(result.folder).DriverDir);
  if (result.failures > 0) {
    text += u'\n' + GetMLStr(QStringLiteral("Problems reported (see driverstamp.log): %1|"
                                            "報告した問題（driverstamp.logを参照）: %1件"))
                        .arg(result.failures);
    for (const QString& line :
         FirstLines(result.problems, kProblemsShown, QStringLiteral("(and %1 more)|（ほか %1 件）")))
      text += QStringLiteral("\n  ") + line;
  }
  return text;
}
