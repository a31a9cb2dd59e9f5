// SPDX-License-Identifier: MIT
#include "common/apppaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString g_settingsOverride;

QString ExecutablePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The shipped files of an installed program, relative to its bin folder.
const QString kInstalledDataDir = QStringLiteral("../share/tessaro2-tools/");

// An installed program lives in the bin folder of a prefix that holds the
// tools' shared files; a build folder never has that shape.
bool IsInstalled(const QString& programDir) {
  return QDir(programDir).dirName() == QLatin1String("bin") && QFileInfo(programDir + kInstalledDataDir).isDir();
}

// $XDG_STATE_HOME, which QStandardPaths of this Qt does not know yet; a
// relative value is ignored, as the XDG rules ask.
QString StateHome() {
  const QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (QDir::isAbsolutePath(state)) return state;
  return QDir::homePath() + QStringLiteral("/.local/state");
}

QString UserFolder(const QString& base) { return WithTrailingSlash(base) + QStringLiteral("tessaro2-tools/"); }

QString WithFolderMade(const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  return file;
}
}  // namespace

QString WithTrailingSlash(const QString& path) { return path.endsWith(u'/') ? path : path + u'/'; }

QString ProgramDir() { return WithTrailingSlash(QFileInfo(ExecutablePath()).absolutePath()); }

QString ProgramName() { return QFileInfo(ExecutablePath()).fileName(); }

QString ProgramPlaces::dataDir(const QString& tool) const {
  if (layout == ProgramLayout::Installed) return QDir::cleanPath(programDir + kInstalledDataDir + tool) + u'/';
  return programDir + tool + QStringLiteral("-data/");
}

ProgramPlaces PlacesOf(const QString& programDir, const QString& programName) {
  ProgramPlaces places;
  places.programDir = WithTrailingSlash(programDir);
  places.layout = IsInstalled(places.programDir) ? ProgramLayout::Installed : ProgramLayout::InPlace;
  const QString beside = places.programDir + programName + QStringLiteral(".ini");
  // A settings file that lies beside the program stays in use even when the
  // folder has become read-only since.
  places.besideProgram = places.layout == ProgramLayout::InPlace &&
                         (QFileInfo::exists(beside) || QFileInfo(places.programDir).isWritable());
  if (places.besideProgram) {
    places.settingsFile = beside;
    places.logFile = places.programDir + programName + QStringLiteral(".log");
    places.workDir = places.programDir;
  } else {
    places.settingsFile = UserFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
                          programName + QStringLiteral(".ini");
    places.logFile = UserFolder(StateHome()) + programName + QStringLiteral(".log");
    places.workDir =
        UserFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + programName + u'/';
  }
  return places;
}

ProgramPlaces CurrentPlaces() { return PlacesOf(ProgramDir(), ProgramName()); }

QString SettingsPath() {
  if (!g_settingsOverride.isEmpty()) return g_settingsOverride;
  return WithFolderMade(CurrentPlaces().settingsFile);
}

void SetSettingsPath(const QString& path) {
  g_settingsOverride = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString LogPath() { return WithFolderMade(CurrentPlaces().logFile); }

QString WorkDir() {
  const QString dir = CurrentPlaces().workDir;
  QDir().mkpath(dir);
  return dir;
}

QString ToolDataDir(const QString& tool) { return CurrentPlaces().dataDir(tool); }

QString DesktopFolder() {
  // Many Linux machines have no desktop folder, a fresh one never.
  for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return WithTrailingSlash(folder);
  }
  return WithTrailingSlash(QDir::homePath());
}

QString FindFileIgnoringCase(const QString& path) {
  const QFileInfo info(path);
  if (info.exists()) return path;
  const QDir dir = info.dir();
  const QString wanted = info.fileName();
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (entry.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return path;
}
