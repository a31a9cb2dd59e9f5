// cardsetup: installs or updates the shell on a memory card from the package
// that lies next to the program.
#include <QFileInfo>
#include <cstdio>

#include "common/apppaths.h"
#include "common/messages.h"
#include "batch.h"
#include "ui/window_main.h"
#include "widgets/toolmain.h"

namespace {
ToolInfo CardSetupInfo() {
  ToolInfo info;
  info.program = QStringLiteral("cardsetup");
  info.version = QStringLiteral("1.1");
  info.summary = QStringLiteral("installs or updates the shell on a memory card");
  info.usageLines = {
      QStringLiteral("cardsetup [--app-dir DIR] [--manifest FILE]          open the window"),
      QStringLiteral("cardsetup --batch --target DIR [--app-dir DIR] [--manifest FILE] [--lang en|ja] "
                     "[--option Name=0|1]... [--no-space-check]"),
      QStringLiteral("cardsetup --write-manifest PACKAGEDIR")};
  info.options = {
      {QStringLiteral("target"), 1, QStringLiteral("DIR"), QStringLiteral("install onto DIR as the chosen card (batch mode)")},
      {QStringLiteral("app-dir"), 1, QStringLiteral("DIR"),
       QStringLiteral("the folder holding the boot files and the package folder tessaro2/ (default: the work folder)")},
      {QStringLiteral("manifest"), 1, QStringLiteral("FILE"),
       QStringLiteral("check the package against this checksum list instead of the one built in")},
      {QStringLiteral("option"), 1, QStringLiteral("Name=0|1"),
       QStringLiteral("untick (0) or tick (1) a check box by its name, e.g. SetInstallSoftMIDIChk=0 (repeatable)")},
      {QStringLiteral("no-space-check"), 0, QString(),
       QStringLiteral("install without comparing with the card's free space (batch mode; needed where the file system "
                      "tells no size)")},
      {QStringLiteral("write-manifest"), 1, QStringLiteral("PACKAGEDIR"),
       QStringLiteral("print the checksum list of a package folder")}};
  info.places = {{QStringLiteral("work folder"), CurrentPlaces().workDir}};
  return info;
}

QString AppDir(const CommandLine& cl) { return WithTrailingSlash(cl.value(QStringLiteral("app-dir"), WorkDir())); }

QStringList AllValues(const CommandLine& cl, const QString& option) {
  QStringList values;
  for (const QStringList& use : cl.options.value(option)) values << use;
  return values;
}

bool Usage(const QString& error) {
  UsageError(QStringLiteral("cardsetup"), error);
  return false;
}

bool UsageIsValid(const CommandLine& cl) {
  if (!cl.positional.isEmpty()) return Usage(QStringLiteral("unexpected argument ") + cl.positional.first());
  if (!QFileInfo(AppDir(cl)).isDir()) return Usage(QStringLiteral("--app-dir ") + AppDir(cl) + QStringLiteral(" is not a folder"));
  if (cl.has(QStringLiteral("write-manifest"))) return true;
  if (cl.batch && !cl.has(QStringLiteral("target"))) return Usage(QStringLiteral("--batch needs --target DIR"));
  if (!cl.batch && (cl.has(QStringLiteral("target")) || cl.has(QStringLiteral("option")) ||
                    cl.has(QStringLiteral("no-space-check"))))
    return Usage(QStringLiteral("--target, --option and --no-space-check belong to --batch"));
  QString error;
  if (!BatchOptions(QString(), 0, AllValues(cl, QStringLiteral("option")), &error)) return Usage(error);
  return true;
}

TChecksumList Checksums(const CommandLine& cl, Messenger& messenger, bool* ok) {
  *ok = true;
  if (!cl.has(QStringLiteral("manifest"))) return BuiltInManifest();
  QString error;
  const auto list = ReadManifestFile(cl.value(QStringLiteral("manifest")), &error);
  if (!list) {
    messenger.show(error);
    *ok = false;
    return {};
  }
  return *list;
}

int RunHeadless(const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  StderrMessenger messenger;
  if (cl.has(QStringLiteral("write-manifest")))
    return RunWriteManifest(cl.value(QStringLiteral("write-manifest")), messenger, stdout);
  TBatchRequest request;
  request.target = cl.value(QStringLiteral("target"));
  request.appDir = AppDir(cl);
  request.manifestFile = cl.value(QStringLiteral("manifest"));
  request.options = AllValues(cl, QStringLiteral("option"));
  request.noSpaceCheck = cl.has(QStringLiteral("no-space-check"));
  return RunBatchInstall(request, messenger);
}

int RunWindow(QApplication& app, const CommandLine& cl) {
  if (!UsageIsValid(cl)) return kExitUsage;
  bool ok = false;
  TMain::Environment environment;
  environment.appDir = AppDir(cl);
  StderrMessenger early;
  environment.checksums = Checksums(cl, early, &ok);
  if (!ok) return kExitFailed;
  TMain window(environment);
  window.show();
  return app.exec();
}
}  // namespace

int main(int argc, char** argv) {
  return ToolMain(argc, argv, CardSetupInfo(), {QStringLiteral("write-manifest")}, RunHeadless, RunWindow);
}
