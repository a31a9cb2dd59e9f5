// SPDX-License-Identifier: MIT
#include "outputs.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/messages.h"
#include "common/mltext.h"
#include "run.h"

namespace {
// Where a path leads: the file itself when it exists (a link followed, a
// hard link or another spelling of the name found), else its folder and its
// name in one case.
struct FileKey {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool folderExists = false;
  dev_t folderDevice = 0;
  ino_t folderInode = 0;
  QString name;  // case folded
  QString path;  // absolute, cleaned, case folded: for a folder that does not exist
};

bool Stat(const QString& path, dev_t& device, ino_t& inode) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  device = st.st_dev;
  inode = st.st_ino;
  return true;
}

// The system resolves the path as written ("link/.." is not cleaned away
// before it is looked up).
FileKey KeyOf(const QString& path) {
  const QFileInfo info(path);
  FileKey key;
  key.exists = Stat(info.absoluteFilePath(), key.device, key.inode);
  key.folderExists = Stat(info.absolutePath(), key.folderDevice, key.folderInode);
  key.name = info.fileName().toCaseFolded();
  key.path = QDir::cleanPath(info.absoluteFilePath()).toCaseFolded();
  return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
  if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
  if (a.name != b.name) return false;
  if (a.folderExists && b.folderExists) return a.folderDevice == b.folderDevice && a.folderInode == b.folderInode;
  return a.path == b.path;
}

bool AnySame(const std::vector<FileKey>& keys, const FileKey& key) {
  return std::any_of(keys.begin(), keys.end(), [&key](const FileKey& k) { return SameFile(k, key); });
}

// "NAME (2).dpg", "NAME (3).dpg"... beside taken: the first that is neither a
// video of the run nor a DPG planned before. Each candidate is another name in
// one folder, so only as many can be taken as there are such files.
QString FreeName(const QString& taken, const std::vector<FileKey>& inputs, const std::vector<FileKey>& planned) {
  const QFileInfo info(taken);
  for (int n = 2;; ++n) {
    const QString path =
        QDir(info.absolutePath())
            .filePath(QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    const FileKey key = KeyOf(path);
    if (!AnySame(inputs, key) && !AnySame(planned, key)) return path;
  }
}

QString Name(const QString& path) { return QFileInfo(path).fileName(); }

QString RenameNote(const QString& source, const QString& taken, const QString& written, bool takenByVideo) {
  const QString text = takenByVideo
                           ? QStringLiteral(
                                 "%1: %2 is one of the videos being converted, so its DPG is written as %3.|"
                                 "%1: %2 は変換する動画の一つなので、DPG を %3 として書き込みます。")
                           : QStringLiteral(
                                 "%1: %2 is written for another video of this run, so its DPG is written as %3.|"
                                 "%1: %2 はこの変換で別の動画の DPG になるので、DPG を %3 として書き込みます。");
  return GetMLStr(text).arg(QDir::toNativeSeparators(source), Name(taken), Name(written));
}
}  // namespace

OutputPlan PlanOutputs(const OutputRequest& request, Messenger& messenger) {
  OutputPlan plan;
  std::vector<FileKey> inputs, planned;
  for (const QString& source : request.sources) inputs.push_back(KeyOf(source));
  if (!request.file.isEmpty() && AnySame(inputs, KeyOf(request.file))) {
    plan.refusal = GetMLStr(QStringLiteral("%1 is one of the videos being converted; a DPG never replaces its video.|"
                                           "%1 は変換する動画そのものです。動画を DPG で置き換えることはしません。"))
                       .arg(QDir::toNativeSeparators(request.file));
    return plan;
  }
  for (const QString& source : request.sources) {
    const QString wished =
        QFileInfo(request.file.isEmpty() ? DpgPathFor(QFileInfo(source).absoluteFilePath(), request.folder)
                                         : request.file)
            .absoluteFilePath();
    PlannedOutput output{wished, {}};
    FileKey key = KeyOf(wished);
    const bool takenByVideo = AnySame(inputs, key);
    if (takenByVideo || AnySame(planned, key)) {
      output.path = FreeName(wished, inputs, planned);
      key = KeyOf(output.path);
      output.note = RenameNote(source, wished, output.path, takenByVideo);
      messenger.show(output.note);
    }
    planned.push_back(key);
    plan.outputs.push_back(output);
  }
  return plan;
}
