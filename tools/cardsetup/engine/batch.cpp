// SPDX-License-Identifier: MIT
#include "batch.h"

#include <QDir>
#include <QFileInfo>

#include "common/apppaths.h"
#include "common/cli.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "common/terminalprogress.h"
#include "install.h"

namespace {
// Carries out the cardsetup commands given on the command line. CardsetupBatch has the arguments
// checked first, then either writes a checksum list or fills a request that RunBatchInstall turns
// into an install job and passes to RunInstall. Option texts are parsed by one function for both
// the check and the install, so a bad option is refused before the install begins. Errors go to
// the messenger or the usage printer, and the exit code tells wrong usage from a failed run.
bool IsSystemRoot(const QString& folder) { return QFileInfo(folder).canonicalFilePath() == QLatin1String("/"); }
}  // namespace

// Starts from the language's defaults and lets the options change them in the order given. The
// first bad option ends the parse with nullopt; error may be null when the caller does not want
// the text.
std::optional<TInstallOptions> BatchOptions(const QString& targetRoot, int language, const QStringList& options,
                                            QString* error) {
  TInstallOptions result;
  result.ApplyLanguageDefaults(language);
  result.SetBackupChk = QFileInfo(WithTrailingSlash(targetRoot) + kPackageFolder).isDir();
  for (const QString& option : options) {
    const qsizetype eq = option.indexOf(u'=');
    const QString name = option.left(eq), value = eq < 0 ? QString() : option.mid(eq + 1);
    // The text splits at the first '=', so "A=1=1" gives the value "1=1" and is refused. The value
    // is checked before set() is called, which leaves set() to reject unknown names.
    if (eq < 0 || (value != u"0" && value != u"1") || !result.set(name, value == u"1")) {
      if (error)
        *error = QStringLiteral("--option takes Name=0 or Name=1 with one of ") +
                 TInstallOptions::Names().join(QStringLiteral(", ")) + QStringLiteral("; got ") + option;
      return std::nullopt;
    }
  }
  return result;
}

int RunBatchInstall(const TBatchRequest& request, Messenger& messenger, const std::atomic<bool>& interrupted) {
  const int language = GetMLType();
  // The canonical path is compared, so "/home/.." is refused like "/". A target that does not
  // exist has an empty canonical path and is not stopped here.
  if (IsSystemRoot(request.target)) {
    messenger.error(GetMLStr(QStringLiteral("Can not installed to %1 drive.|%1 ドライブにはインストールできません。"))
                        .arg(QStringLiteral("/")));
    return kExitFailed;
  }
  TInstallJob job;
  job.paths = MakeInstallPaths(request.appDir, request.target);
  QString error;
  const auto options = BatchOptions(job.paths.DriveRoot, language, request.options, &error);
  if (!options) {
    messenger.error(error);
    return kExitUsage;
  }
  job.selection.options = *options;
  job.selection.language = language;
  job.diskSpace = request.diskSpace;
  job.spaceCheck = request.noSpaceCheck ? TSpaceCheck::Skip : TSpaceCheck::RefuseWhenUnknown;
  if (request.manifestFile.isEmpty()) {
    job.checksums = BuiltInManifest();
  } else {
    const auto list = ReadManifestFile(request.manifestFile, &error);
    if (!list) {
      messenger.error(error);
      return kExitFailed;
    }
    job.checksums = *list;
  }

  TInstallEvents events;
  // Step captions are lines; the per-file counters only a progress line on a terminal.
  events.caption = [&messenger](const QString& caption) { messenger.show(caption); };
  events.counterCaption = [](const QString& caption) { ShowBatchProgress(caption); };
  // The flag is read afresh at each call, so an interruption that comes during the install is seen
  // at the next query.
  events.cancelRequested = [&interrupted] { return interrupted.load(); };
  const TInstallOutcome outcome = RunInstall(job, events, messenger);
  EndBatchProgress();
  // Any outcome other than Completed counts as a failure for the calling script.
  return outcome == TInstallOutcome::Completed ? kExitOk : kExitFailed;
}

int RunWriteManifest(const QString& appDir, Messenger& messenger, FILE* out) {
  if (!QFileInfo(appDir).isDir()) {
    messenger.error(appDir + QStringLiteral(" is not a folder."));
    return kExitFailed;
  }
  // The list names the files below tessaro2/, the folder the check sums them in.
  const QString packageDir = MakeInstallPaths(WithTrailingSlash(appDir), QString()).SourceDir;
  if (!QFileInfo(packageDir).isDir()) {
    messenger.error(QDir::toNativeSeparators(appDir) +
                    QStringLiteral(" holds no package folder tessaro2/: give the folder that --app-dir takes, the one "
                                   "holding the boot files and tessaro2/."));
    return kExitFailed;
  }
  // WriteToStream returns the reason for a failure; an empty string means the list was written.
  if (const QString reason = WriteToStream(out, MakeManifest(packageDir)); !reason.isEmpty()) {
    messenger.error(QStringLiteral("Cannot write the checksum list: ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}

QString AppDirArgument(const CommandLine& cl) {
  return WithTrailingSlash(cl.value(QStringLiteral("app-dir"), WorkDir()));
}

namespace {
// Each use of an option has its own list of values, joined here in order: "--option A=1 --option
// B=0" gives A=1, B=0.
QStringList AllValues(const CommandLine& cl, const QString& option) {
  QStringList values;
  for (const QStringList& use : cl.options.value(option)) values << use;
  return values;
}

// The result is false in every case, so a check can report its error and fail in one return
// statement.
bool Usage(const QString& error) {
  UsageError(QStringLiteral("cardsetup"), error);
  return false;
}
}  // namespace

bool UsageIsValid(const CommandLine& cl) {
  if (!cl.positional.isEmpty()) return Usage(QStringLiteral("unexpected argument ") + cl.positional.first());
  if (!QFileInfo(AppDirArgument(cl)).isDir())
    return Usage(QStringLiteral("--app-dir ") + AppDirArgument(cl) + QStringLiteral(" is not a folder"));
  // Writing a list needs no target, so the rules for --batch below are skipped.
  if (cl.has(QStringLiteral("write-manifest"))) return true;
  if (cl.batch && !cl.has(QStringLiteral("target"))) return Usage(QStringLiteral("--batch needs --target DIR"));
  if (!cl.batch && (cl.has(QStringLiteral("target")) || cl.has(QStringLiteral("option")) ||
                    cl.has(QStringLiteral("no-space-check"))))
    return Usage(QStringLiteral("--target, --option and --no-space-check belong to --batch"));
  QString error;
  // A trial parse for the error text alone: the result is dropped, so the empty target and
  // language 0 do not matter. RunBatchInstall parses again with the real ones.
  if (!BatchOptions(QString(), 0, AllValues(cl, QStringLiteral("option")), &error)) return Usage(error);
  return true;
}

// A failed read is reported here before nullopt is returned, so the caller need not report it
// again.
std::optional<TChecksumList> ChecksumsArgument(const CommandLine& cl, Messenger& messenger) {
  if (!cl.has(QStringLiteral("manifest"))) return BuiltInManifest();
  QString error;
  const auto list = ReadManifestFile(cl.value(QStringLiteral("manifest")), &error);
  if (!list) messenger.error(error);
  return list;
}

int CardsetupBatch(const CommandLine& cl, Messenger& messenger, const std::atomic<bool>& interrupted) {
  if (!UsageIsValid(cl)) return kExitUsage;
  // The folder to sum is this option's own value, not --app-dir, although UsageIsValid has checked
  // that one too.
  if (cl.has(QStringLiteral("write-manifest")))
    return RunWriteManifest(cl.value(QStringLiteral("write-manifest")), messenger, stdout);
  TBatchRequest request;
  request.target = cl.value(QStringLiteral("target"));
  request.appDir = AppDirArgument(cl);
  request.manifestFile = cl.value(QStringLiteral("manifest"));
  request.options = AllValues(cl, QStringLiteral("option"));
  request.noSpaceCheck = cl.has(QStringLiteral("no-space-check"));
  return RunBatchInstall(request, messenger, interrupted);
}
