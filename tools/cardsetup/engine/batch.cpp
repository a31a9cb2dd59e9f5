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
bool IsSystemRoot(const QString& folder) { return QFileInfo(folder).canonicalFilePath() == QLatin1String("/"); }
}  // namespace

std::optional<TInstallOptions> BatchOptions(const QString& targetRoot, int language, const QStringList& options,
                                            QString* error) {
  TInstallOptions result;
  result.ApplyLanguageDefaults(language);
  result.SetBackupChk = QFileInfo(WithTrailingSlash(targetRoot) + kPackageFolder).isDir();
  for (const QString& option : options) {
    const qsizetype eq = option.indexOf(u'=');
    const QString name = option.left(eq), value = eq < 0 ? QString() : option.mid(eq + 1);
    if (eq < 0 || (value != u"0" && value != u"1") || !result.set(name, value == u"1")) {
      if (error)
        *error = QStringLiteral("--option takes Name=0 or Name=1 with one of ") +
                 TInstallOptions::Names().join(QStringLiteral(", ")) + QStringLiteral("; got ") + option;
      return std::nullopt;
    }
  }
  return result;
}

int RunBatchInstall(const TBatchRequest& request, Messenger& messenger) {
  const int language = GetMLType();
  if (IsSystemRoot(request.target)) {
    messenger.show(GetMLStr(QStringLiteral("Can not installed to %1 drive.|%1 ドライブにはインストールできません。"))
                       .arg(QStringLiteral("/")));
    return kExitFailed;
  }
  TInstallJob job;
  job.paths = MakeInstallPaths(request.appDir, request.target);
  QString error;
  const auto options = BatchOptions(job.paths.DriveRoot, language, request.options, &error);
  if (!options) {
    messenger.show(error);
    return kExitUsage;
  }
  job.selection.options = *options;
  job.selection.language = language;
  if (request.manifestFile.isEmpty()) {
    job.checksums = BuiltInManifest();
  } else {
    const auto list = ReadManifestFile(request.manifestFile, &error);
    if (!list) {
      messenger.show(error);
      return kExitFailed;
    }
    job.checksums = *list;
  }

  TInstallEvents events;
  events.messenger = &messenger;
  // Step captions are lines; the per-file counters only a progress line on a terminal.
  events.caption = [](const QString& caption) {
    EndBatchProgress();
    std::fprintf(stderr, "%s\n", caption.toUtf8().constData());
    std::fflush(stderr);
  };
  events.counterCaption = [](const QString& caption) { ShowBatchProgress(caption); };
  std::atomic<bool>& interrupt = InstallInterruptFlag();
  events.interrupted = [&interrupt] { return interrupt.load(); };
  const TInstallOutcome outcome = RunInstall(job, events);
  EndBatchProgress();
  return outcome == TInstallOutcome::Completed ? kExitOk : kExitFailed;
}

int RunWriteManifest(const QString& packageDir, Messenger& messenger, FILE* out) {
  if (!QFileInfo(packageDir).isDir()) {
    messenger.show(packageDir + QStringLiteral(" is not a folder."));
    return kExitFailed;
  }
  if (const QString reason = WriteToStream(out, MakeManifest(packageDir)); !reason.isEmpty()) {
    messenger.show(QStringLiteral("Cannot write the checksum list: ") + reason);
    return kExitFailed;
  }
  return kExitOk;
}
