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
}  // namespace

QString WithTrailingSlash(const QString& path) {
  return path.endsWith(u'/') ? path : path + u'/';
}

QString ProgramDir() { return WithTrailingSlash(QFileInfo(ExecutablePath()).absolutePath()); }

QString ProgramName() { return QFileInfo(ExecutablePath()).fileName(); }

QString SettingsPath() {
  if (!g_settingsOverride.isEmpty()) return g_settingsOverride;
  const QString beside = ProgramDir() + ProgramName() + QStringLiteral(".ini");
  if (QFileInfo::exists(beside) || QFileInfo(ProgramDir()).isWritable()) return beside;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(config);
  return WithTrailingSlash(config) + ProgramName() + QStringLiteral(".ini");
}

void SetSettingsPath(const QString& path) {
  g_settingsOverride = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString LogPath() { return ProgramDir() + ProgramName() + QStringLiteral(".log"); }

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
