// SPDX-License-Identifier: MIT
#include "install.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStorageInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "common/atomicfile.h"
#include "common/messages.h"
#include "common/mltext.h"

namespace {
const QString kResetFolder = QStringLiteral("resettpe/");
const QString kLanguageFile = QStringLiteral("language.set");
const QByteArray kJapaneseCodePage = "932";
const QByteArray kNeutralCodePage = "000";
const QStringList kUserFolders{QStringLiteral("DustBox/"), QStringLiteral("Jotpad/"), QStringLiteral("VoiceRec/")};
const QString kCRLF = QStringLiteral("\r\n");
// Names tried for a backup entry before the run gives up.
constexpr int kMaxNameCounter = 1000;
// Names listed in a message; the rest are counted.
constexpr int kMaxNamesShown = 10;

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void Fail(const QString& path, const QString& reason) { throw TFileError{path, reason}; }

QString FolderOf(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

// Makes a folder and any missing parents; a folder that exists is no error.
void MakeFolder(const QString& folder) {
  const QString path = folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder;
  const QFileInfo info(path);
  if (info.isDir()) return;
  if (info.exists() || info.isSymLink()) Fail(folder, SystemReason(EEXIST));
  MakeFolder(info.path());
  if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) Fail(folder, SystemReason(errno));
}

bool EntryExists(const QString& path) {
  struct stat info;
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// The first of stem + extension, stem + "-2" + extension, ... that names no
// entry in folder; empty when all are taken.
QString FreeName(const QString& folder, const QString& stem, const QString& extension) {
  for (int n = 1; n <= kMaxNameCounter; ++n) {
    const QString name = stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + extension;
    if (!EntryExists(folder + name)) return name;
  }
  return {};
}

// A rename that never replaces what is at `to`. Where the file system cannot
// promise that (RENAME_NOREPLACE unsupported), the name was found free just
// before and a plain rename does.
bool RenameNoReplace(const QString& from, const QString& to) {
  const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::rename(source.constData(), target.constData()) == 0;
}

// "  name" lines, at most kMaxNamesShown of them, then how many more.
QString NameLines(const QStringList& names) {
  QString lines;
  for (const QString& line : FirstLines(names, kMaxNamesShown, QStringLiteral("(and %1 more)|（ほか %1 件）")))
    lines += QStringLiteral("  ") + line + kCRLF;
  return lines;
}

// Written, flushed and synced: the card may be pulled out right after the
// completion message. The file takes its name only when written whole, so a
// file it replaces is never left half overwritten.
void WriteWholeFile(const QString& path, const QByteArray& data) {
  if (const QString reason = WriteFileAtomically(path, {data}); !reason.isEmpty()) Fail(path, reason);
}

void RenameOrFail(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
    Fail(from, SystemReason(errno));
}

void RemoveFileOrFail(const QString& path) {
  if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) Fail(path, SystemReason(errno));
}

// Files on the card are handled by the bytes of their names: a name that is
// not valid UTF-8 (written by another system) does not survive a trip
// through QString, and such a file would be passed over without a word.
struct RawEntry {
  QByteArray name;
  QByteArray path;
  struct stat info;  // of the entry itself, not of what a link points to
};

// The entries of folder (its path ending in "/"), "." and ".." left out.
std::vector<RawEntry> ListFolderRaw(const QByteArray& folder) {
  DIR* dir = ::opendir(folder.constData());
  if (!dir) Fail(QFile::decodeName(folder), SystemReason(errno));
  std::vector<RawEntry> entries;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      error = errno;
      break;
    }
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..") continue;
    RawEntry raw{name, folder + name, {}};
    if (::lstat(raw.path.constData(), &raw.info) != 0) {
      error = errno;
      break;
    }
    entries.push_back(raw);
  }
  ::closedir(dir);
  if (error != 0) Fail(QFile::decodeName(folder), SystemReason(error));
  return entries;
}

QByteArray ReadRawFile(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail(QFile::decodeName(path), SystemReason(errno));
  QByteArray data;
  char buffer[1 << 16];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) data.append(buffer, got);
  const int error = errno;
  ::close(fd);
  if (got < 0) Fail(QFile::decodeName(path), SystemReason(error));
  return data;
}

// A link is never followed: it could point at any file of this computer.
QByteArray ReadWholeFile(const QString& path) {
  const QByteArray raw = QFile::encodeName(path);
  struct stat info;
  if (::lstat(raw.constData(), &info) != 0) Fail(path, SystemReason(errno));
  if (!S_ISREG(info.st_mode)) Fail(path, SystemReason(S_ISLNK(info.st_mode) ? ELOOP : EINVAL));
  return ReadRawFile(raw);
}

bool WriteAll(int fd, const QByteArray& data) {
  for (qsizetype done = 0; done < data.size();) {
    const ssize_t wrote = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += wrote;
  }
  return true;
}

// Written under a temporary name, synced, then renamed: a file it replaces
// is never left half overwritten.
void WriteRawFile(const QByteArray& path, const QByteArray& data, mode_t mode) {
  QByteArray temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) Fail(QFile::decodeName(path), SystemReason(errno));
  bool ok = ::fchmod(fd, mode & 0777) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.constData(), path.constData()) != 0) {
    ok = false;
    error = errno;
  }
  if (ok) return;
  ::unlink(temporary.constData());
  Fail(QFile::decodeName(path), SystemReason(error));
}

// Removes path: a folder with all it holds, anything else (a link included,
// never what it points to) by itself.
void DeleteRawTree(const QByteArray& path) {
  struct stat info;
  if (::lstat(path.constData(), &info) != 0) {
    if (errno == ENOENT) return;
    Fail(QFile::decodeName(path), SystemReason(errno));
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(path.constData()) != 0 && errno != ENOENT) Fail(QFile::decodeName(path), SystemReason(errno));
    return;
  }
  for (const RawEntry& entry : ListFolderRaw(path + '/')) DeleteRawTree(entry.path);
  if (::rmdir(path.constData()) != 0) Fail(QFile::decodeName(path) + u'/', SystemReason(errno));
}

void SyncFileSystem(const QString& driveRoot) {
  const int fd = ::open(QFile::encodeName(driveRoot).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) Fail(driveRoot, SystemReason(errno));
  const int result = ::syncfs(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) Fail(driveRoot, SystemReason(error));
}

uint64_t RoundUp(uint64_t bytes, uint64_t unit) { return unit ? (bytes + unit - 1) / unit * unit : bytes; }

uint64_t TreeBytes(const QString& folder, uint64_t blockSize) {
  uint64_t bytes = 0;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) bytes += RoundUp(uint64_t(it.nextFileInfo().size()), blockSize);
  return bytes;
}

// The user's soft-reset modules that RestoreResetModules copies back from the
// backup: the regular files directly in resettpe/. All of them count, those
// the package replaces too: a replacement is written whole before the copy
// it replaces goes. A folder that cannot be listed counts nothing here; the
// restore step then fails on it and puts the card back.
uint64_t ResetModuleBytes(const QString& installDir, uint64_t blockSize) {
  const QFileInfo folder(installDir + kResetFolder.chopped(1));
  if (!folder.isDir() || folder.isSymLink()) return 0;
  uint64_t bytes = 0;
  try {
    for (const RawEntry& entry : ListFolderRaw(QFile::encodeName(installDir + kResetFolder)))
      if (S_ISREG(entry.info.st_mode)) bytes += RoundUp(uint64_t(entry.info.st_size), blockSize);
  } catch (const TFileError&) {
    return 0;
  }
  return bytes;
}

// The links below folder + relative (both "/"-ended), as paths below folder.
// Linked folders are listed, not entered; a folder that cannot be listed is
// passed over (the package check then finds its files unreadable).
void CollectLinks(const QByteArray& folder, const QByteArray& relative, QStringList& links) {
  std::vector<RawEntry> entries;
  try {
    entries = ListFolderRaw(folder + relative);
  } catch (const TFileError&) {
    return;
  }
  for (const RawEntry& entry : entries) {
    if (S_ISLNK(entry.info.st_mode))
      links << QFile::decodeName(relative + entry.name);
    else if (S_ISDIR(entry.info.st_mode))
      CollectLinks(folder, relative + entry.name + '/', links);
  }
}

// What the run changed so far, so that a failure can put the card back.
struct RunState {
  bool installDirExisted = false;
  QString backupDir;                      // set once the old installation was renamed
  QMap<QString, QString> movedBootFiles;  // boot file -> its name in the backup folder
  QSet<QString> bootFilesBefore;          // boot files that were in the root before the run
  QStringList createdFolders;             // folders outside the installation made by the run
  bool replacedBootFile = false;          // a boot file of the user's replaced without a backup
};

class InstallRun {
 public:
  InstallRun(const TInstallJob& job, const TInstallEvents& events, Messenger& messenger)
      : job_(job), ev_(events), messenger_(messenger), p_(job.paths) {}
  TInstallOutcome run();

 private:
  void caption(const QString& text) {
    if (ev_.caption) ev_.caption(GetMLStr(text));
  }
  // A step text in the chosen language, then a counter such as " 12 / 180".
  void counterCaption(const QString& text, const QString& counter) {
    const auto& show = ev_.counterCaption ? ev_.counterCaption : ev_.caption;
    if (show) show(GetMLStr(text) + counter);
  }
  void progress(int position, int maximum) { ev_.report({position, maximum}); }
  void checkInterrupt() {
    if (ev_.stopRequested()) Fail(p_.DriveRoot, GetMLStr(QStringLiteral("Interrupted.|中断されました。")));
  }
  void error(const QString& text) { messenger_.error(text); }
  bool targetIsUsable();
  bool packageHasNoLinks();
  bool packageIsSound();
  bool fitsOnTarget(const TInstallList& list);
  bool unknownSpaceAccepted(uint64_t needed);
  bool backUp();
  void makeFolders();
  void copyEntries(const QStringList& entries);
  void copyBootFiles();
  TInstallOutcome recover(const TFileError& error);
  void putBackupBack();
  void removeNewInstallation();

  const TInstallJob& job_;
  const TInstallEvents& ev_;
  Messenger& messenger_;
  const TInstallPaths& p_;
  RunState state_;
};

bool InstallRun::targetIsUsable() {
  const QFileInfo root(p_.DriveRoot);
  QString problem;
  if (!root.isDir()) {
    problem =
        GetMLStr(QStringLiteral(
                     "The installation destination %1 is not a folder.|インストール先 %1 はフォルダではありません。"))
            .arg(p_.DriveRoot);
  } else if (::access(QFile::encodeName(p_.DriveRoot).constData(), W_OK | X_OK) != 0) {
    problem = GetMLStr(QStringLiteral(
                           "The installation destination %1 cannot be written:|インストール先 %1 に書き込めません："))
                  .arg(p_.DriveRoot) +
              kCRLF + SystemReason(errno);
  } else {
    const QString installDir = p_.InstallDir.chopped(1);
    const QFileInfo install(installDir);
    if ((install.exists() || install.isSymLink()) && (!install.isDir() || install.isSymLink()))
      problem = GetMLStr(QStringLiteral("%1 is not a folder. Please move it away and try again.|%1 "
                                        "はフォルダではありません。移動してから再度お試しください。"))
                    .arg(installDir);
  }
  if (problem.isEmpty()) return true;
  error(problem + kCRLF + kCRLF +
        GetMLStr(QStringLiteral("The installation was interrupted. Nothing on the card was "
                                "changed.|インストールを中断しました。カードは変更されていません。")));
  return false;
}

bool InstallRun::packageHasNoLinks() {
  const QStringList links = PackageLinks(p_);
  if (links.isEmpty()) return true;
  error(GetMLStr(QStringLiteral(
            "The installation files hold links, which could bring any file of this computer onto "
            "the card:|インストール元ファイルにリンクが含まれています。リンク先のファイルがカードにコピー"
            "されるおそれがあります：")) +
        kCRLF + NameLines(links) + kCRLF +
        GetMLStr(QStringLiteral("Please remove them, or download the package again.\r\n\r\n"
                                "The installation was interrupted. Nothing on the card was changed.|"
                                "リンクを削除するか、再度ダウンロードしてください。\r\n\r\n"
                                "インストールを中断しました。カードは変更されていません。")));
  return false;
}

bool InstallRun::packageIsSound() {
  const TSourceCheck check = CheckSourceFiles(p_.SourceDir, job_.checksums);
  if (check.ok) return true;
  // The names go in after the language half is chosen: a "|" in a file name
  // must not split the text.
  error(GetMLStr(QStringLiteral("Found fatal error. The installation file is abnormal.|"
                                "インストール元ファイル群に異常が発見されました。")) +
        kCRLF + GetMLStr(QStringLiteral("Damaged or missing:|異常のあるファイル：")) + kCRLF + NameLines(check.failed) +
        GetMLStr(QStringLiteral("Please try downloading from an official homepage again.\r\n"
                                "\r\n"
                                "The installation was interrupted.|"
                                "公式ページから再度ダウンロードを試みてください。\r\n"
                                "\r\n"
                                "インストールを中断しました。")));
  return false;
}

bool InstallRun::fitsOnTarget(const TInstallList& list) {
  if (job_.spaceCheck == TSpaceCheck::Skip) return true;
  const TDiskSpace space = job_.diskSpace(p_.DriveRoot);
  const TInstallOptions& options = job_.selection.options;
  const uint64_t needed = SpaceNeeded(p_, list, options, space.blockSize);
  // Without a backup the old installation is deleted first, so its space is
  // free again.
  const uint64_t available = space.freeBytes + (options.SetBackupChk ? 0 : TreeBytes(p_.InstallDir, space.blockSize));
  if (!space.sizeKnown) return unknownSpaceAccepted(needed);
  if (needed <= available) return true;
  error(GetMLStr(QStringLiteral("There is not enough free space on %1.\r\nNecessary: %2MByte, free: %3MByte.\r\n\r\n"
                                "The installation was interrupted. Nothing on the card was changed.|"
                                "%1 の空き容量が足りません。\r\n必要な容量： 約%2MByte、空き容量： 約%3MByte\r\n\r\n"
                                "インストールを中断しました。カードは変更されていません。"))
            .arg(p_.DriveRoot, FormatMBytes(needed), FormatMBytes(space.freeBytes)));
  return false;
}

bool InstallRun::unknownSpaceAccepted(uint64_t needed) {
  const QString unknown =
      GetMLStr(QStringLiteral(
                   "The free space of %1 is unknown: its file system tells no size.\r\nNecessary: %2MByte.|"
                   "%1 の空き容量が分かりません（ファイルシステムが容量を報告しません）。\r\n必要な容量： 約%2MByte"))
          .arg(p_.DriveRoot, FormatMBytes(needed)) +
      kCRLF + kCRLF;
  if (job_.spaceCheck == TSpaceCheck::AskWhenUnknown)
    return messenger_.ask(unknown + GetMLStr(QStringLiteral("Is the installation continued?|"
                                                            "インストールを続行しますか？")));
  error(unknown + GetMLStr(QStringLiteral("The installation was interrupted. Nothing on the card was changed.\r\n"
                                          "--no-space-check installs without this check.|"
                                          "インストールを中断しました。カードは変更されていません。\r\n"
                                          "--no-space-check を付けると確認せずにインストールします。")));
  return false;
}

bool InstallRun::backUp() {
  caption(QStringLiteral("Backup files...|ファイルをバックアップしています…"));
  // An entry of the backup's name is never replaced: it is not ours.
  const QString backupDir = BackupDirFor(p_.DriveRoot, job_.startTime);
  if (backupDir.isEmpty() || !RenameNoReplace(p_.InstallDir.chopped(1), backupDir.chopped(1))) {
    error(
        GetMLStr(QStringLiteral("The installation was discontinued because it had failed in the backup.\r\n"
                                "Is not the folder at the installation destination opened?|"
                                "バックアップに失敗したので中止しました。\r\n"
                                "インストール先フォルダを開いていないか確認してください。")));
    return false;
  }
  state_.backupDir = backupDir;
  for (int i = 0; i < kBootFiles.size(); ++i) {
    const QString savedAs = BackUpBootFile(p_.DriveRoot, backupDir, kBootFiles[i], kBootBackupNames[i]);
    if (!savedAs.isEmpty()) state_.movedBootFiles.insert(kBootFiles[i], savedAs);
  }
  return true;
}

void InstallRun::makeFolders() {
  caption(QStringLiteral("Make folders...|フォルダを作成しています…"));
  MakeFolder(p_.InstallDir);
  const TInstallOptions& o = job_.selection.options;
  const bool wanted[] = {o.SetCreateDustBoxFolderChk, o.SetCreateMemoFolderChk, o.SetCreateVoiceRecFolderChk};
  for (int i = 0; i < kUserFolders.size(); ++i) {
    if (!wanted[i]) continue;
    const QString folder = p_.DriveRoot + kUserFolders[i];
    if (!QFileInfo(folder).isDir()) state_.createdFolders << folder;
    MakeFolder(folder);
  }
  MakeFolder(p_.InstallDir + QStringLiteral("extlink/"));
  MakeFolder(p_.InstallDir + QStringLiteral("launch/"));
}

void InstallRun::copyEntries(const QStringList& entries) {
  const int count = int(entries.size());
  progress(0, count);
  for (int k = 0; k < count; ++k) {
    counterCaption(QStringLiteral("Makes...|作成中…"), QStringLiteral(" %1 / %2").arg(k + 1).arg(count));
    progress(k, count);
    MakeFolder(FolderOf(p_.InstallDir + entries[k]));
  }
  progress(0, count);
  for (int k = 0; k < count; ++k) {
    counterCaption(QStringLiteral("Copy...|コピー中…"), QStringLiteral(" %1 / %2").arg(k + 1).arg(count));
    progress(k, count);
    checkInterrupt();
    CopyPackageFile(p_.SourceDir, p_.InstallDir, entries[k]);
  }
}

void InstallRun::copyBootFiles() {
  caption(QStringLiteral("Copy boot loader...|ブートローダをコピー中…"));
  for (const QString& boot : kBootFiles) {
    CopyPackageFile(p_.AppDir, p_.DriveRoot, boot);
    if (state_.bootFilesBefore.contains(boot) && !state_.movedBootFiles.contains(boot) &&
        QFileInfo::exists(p_.AppDir + boot))
      state_.replacedBootFile = true;
  }
}

// Back to the card as it was: the partial installation goes, the backup and
// the moved boot files return to their names.
void InstallRun::putBackupBack() {
  DeleteFolderTree(p_.InstallDir);
  for (const QString& boot : kBootFiles) {
    if (state_.movedBootFiles.contains(boot)) {
      RemoveFileOrFail(p_.DriveRoot + boot);
      RenameOrFail(state_.backupDir + state_.movedBootFiles.value(boot), p_.DriveRoot + boot);
    } else if (!state_.bootFilesBefore.contains(boot)) {
      RemoveFileOrFail(p_.DriveRoot + boot);
    }
  }
  RenameOrFail(state_.backupDir.chopped(1), p_.InstallDir.chopped(1));
}

// A new installation fails: what the run wrote goes again.
void InstallRun::removeNewInstallation() {
  DeleteFolderTree(p_.InstallDir);
  for (const QString& boot : kBootFiles)
    if (!state_.bootFilesBefore.contains(boot)) RemoveFileOrFail(p_.DriveRoot + boot);
}

TInstallOutcome InstallRun::recover(const TFileError& error) {
  QString text =
      GetMLStr(QStringLiteral("The installation stopped at %1|%1 でインストールが止まりました。")).arg(error.path) +
      kCRLF + error.reason + kCRLF + kCRLF;
  const bool restorable = !state_.backupDir.isEmpty() || (!state_.installDirExisted && !state_.replacedBootFile);
  TInstallOutcome outcome = TInstallOutcome::FailedPartial;
  if (restorable) {
    try {
      if (!state_.backupDir.isEmpty())
        putBackupBack();
      else
        removeNewInstallation();
      for (const QString& folder : state_.createdFolders) QDir().rmdir(folder);  // only while empty
      SyncFileSystem(p_.DriveRoot);
      text += !state_.backupDir.isEmpty()
                  ? GetMLStr(QStringLiteral("The previous installation was put back; the card is as it was before.|"
                                            "以前のインストールを元に戻しました。カードはインストール前の状態です。"))
                  : GetMLStr(QStringLiteral(
                        "The files written so far were removed; the card is as it was before.|"
                        "ここまでに書き込んだファイルを削除しました。カードはインストール前の状態です。"));
      outcome = TInstallOutcome::FailedRestored;
    } catch (const TFileError& restoreError) {
      text +=
          GetMLStr(
              QStringLiteral(
                  "The card could not be put back as it was (%1: %2).|カードを元の状態に戻せませんでした（%1: %2）。"))
              .arg(restoreError.path, restoreError.reason);
      if (!state_.backupDir.isEmpty())
        text += kCRLF +
                GetMLStr(
                    QStringLiteral("The previous installation is kept in %1.|以前のインストールは %1 に残っています。"))
                    .arg(state_.backupDir);
    }
  } else {
    text +=
        GetMLStr(QStringLiteral("The card holds a partial installation. Please run the installation again.|"
                                "カードには途中までのインストールが残っています。もう一度インストールしてください。"));
  }
  progress(0, 0);
  messenger_.error(text);
  return outcome;
}

TInstallOutcome InstallRun::run() {
  if (!targetIsUsable()) return TInstallOutcome::Refused;
  caption(QStringLiteral("Check source files...|インストール元ファイルを確認しています…"));
  if (!packageHasNoLinks() || !packageIsSound()) return TInstallOutcome::PackageDamaged;
  caption(QStringLiteral("Install...|インストールしています…"));
  const TInstallList list = BuildInstallList(p_.SourceDir, job_.selection);
  if (!fitsOnTarget(list)) return TInstallOutcome::Refused;

  state_.installDirExisted = QFileInfo(p_.InstallDir).isDir();
  for (const QString& boot : kBootFiles)
    if (QFileInfo::exists(p_.DriveRoot + boot)) state_.bootFilesBefore.insert(boot);
  try {
    if (job_.selection.options.SetBackupChk && state_.installDirExisted) {
      if (!backUp()) return TInstallOutcome::BackupFailed;
    } else {
      DeleteFolderTree(p_.InstallDir);
    }
    caption(QStringLiteral("Restore ResetTPE...|ResetTPEを復帰しています…"));
    if (!state_.backupDir.isEmpty()) RestoreResetModules(state_.backupDir, p_.InstallDir);
    makeFolders();
    copyEntries(list.entries);
    if (job_.selection.language == kMLEnglish) {
      caption(QStringLiteral("Update language setting...|言語設定をアップデート中…"));
      ResetLanguageSetting(p_.InstallDir);
    }
    copyBootFiles();
    SyncFileSystem(p_.DriveRoot);
  } catch (const TFileError& error) {
    return recover(error);
  }
  progress(0, 0);
  caption(QStringLiteral("The installation was completed.|インストールが完了しました。"));
  // The card is synced already, but a desktop may still hold it mounted:
  // the user ejects it in the file manager before pulling it out.
  messenger_.show(GetMLStr(QStringLiteral(
      "The installation was completed.\r\n"
      "Please execute tessaro2.nds after taking out the SD card.\r\n"
      "\r\n"
      "Caution!! Before taking out the SD card, always eject (unmount) it in the file manager.\r\n"
      "\r\n"
      "Please try \"tessaro2_AltLoader_DKPr27.nds\" when \"Tessaro2 cannot be started\" or \"The voice is silent\".\r\n"
      "|"
      "インストールが完了しました。\r\n"
      "SDカードの tessaro2.nds を起動してください。\r\n"
      "\r\n"
      "注意！！ SDカードを抜くときは、必ずファイルマネージャで取り出し（アンマウント）を行ってから抜いてください。\r\n"
      "\r\n"
      "起動できない問題や、音が出ない問題があるときは、\"tessaro2_AltLoader_DKPr27.nds\"を試みてください。\r\n")));
  return TInstallOutcome::Completed;
}
}  // namespace

TInstallPaths MakeInstallPaths(const QString& appDir, const QString& selectedDrive) {
  TInstallPaths paths;
  paths.AppDir = appDir.endsWith(u'/') ? appDir : appDir + u'/';
  paths.SourceDir = paths.AppDir + kPackageFolder + u'/';
  paths.DriveRoot = selectedDrive.endsWith(u'/') ? selectedDrive : selectedDrive + u'/';
  paths.InstallDir = paths.DriveRoot + kPackageFolder + u'/';
  return paths;
}

bool IsUpdate(const TInstallPaths& paths) { return QFileInfo(paths.InstallDir).isDir(); }

QString BackupDirFor(const QString& driveRoot, const QDateTime& localTime) {
  const QString stamp = localTime.toString(QStringLiteral("yyyyMMdd-hhmmss"));
  const QString name = FreeName(driveRoot, QStringLiteral("tessaro2_Backup") + stamp, {});
  return name.isEmpty() ? QString() : driveRoot + name + u'/';
}

void CopyPackageFile(const QString& sourceDir, const QString& targetDir, const QString& path) {
  const QString source = sourceDir + path;
  if (!EntryExists(source)) return;
  const QByteArray data = ReadWholeFile(source);
  const QString target = targetDir + path;
  MakeFolder(FolderOf(target));
  WriteWholeFile(target, data);
}

void MoveFileInto(const QString& sourceDir, const QString& targetDir, const QString& name, const QString& targetName) {
  const QString source = sourceDir + name;
  if (!QFileInfo::exists(source)) return;
  MakeFolder(targetDir);
  // On one card a rename moves the file without a second copy's space; across
  // file systems the file is copied, and the source goes only once the copy is
  // complete.
  const QString target = targetDir + targetName;
  if (RenameNoReplace(source, target)) return;
  if (errno != EXDEV) Fail(source, SystemReason(errno));
  if (EntryExists(target)) Fail(target, SystemReason(EEXIST));
  WriteWholeFile(target, ReadWholeFile(source));
  RemoveFileOrFail(source);
}

QString BackUpBootFile(const QString& driveRoot, const QString& backupDir, const QString& name,
                       const QString& backupName) {
  if (!QFileInfo::exists(driveRoot + name)) return {};
  const qsizetype dot = backupName.lastIndexOf(u'.');
  const QString freeName = FreeName(backupDir, backupName.left(dot), backupName.mid(dot));
  if (freeName.isEmpty()) Fail(backupDir + backupName, SystemReason(EEXIST));
  MoveFileInto(driveRoot, backupDir, name, freeName);
  return freeName;
}

void RestoreResetModules(const QString& backupDir, const QString& installDir) {
  const QString modules = backupDir + kResetFolder;
  const QFileInfo folder(modules.chopped(1));
  if (!folder.isDir() || folder.isSymLink()) return;
  MakeFolder(installDir + kResetFolder);
  const QByteArray target = QFile::encodeName(installDir + kResetFolder);
  // Links are left behind: one on the card could point at any file of this
  // computer, which would then be copied onto the card.
  for (const RawEntry& entry : ListFolderRaw(QFile::encodeName(modules)))
    if (S_ISREG(entry.info.st_mode)) WriteRawFile(target + entry.name, ReadRawFile(entry.path), entry.info.st_mode);
}

void DeleteFolderTree(const QString& folder) {
  DeleteRawTree(QFile::encodeName(folder.endsWith(u'/') && folder.size() > 1 ? folder.chopped(1) : folder));
}

void ResetLanguageSetting(const QString& installDir) {
  const QString path = installDir + kLanguageFile;
  if (!QFileInfo(path).isFile()) return;
  QByteArray data = ReadWholeFile(path);
  if (!data.startsWith(kJapaneseCodePage)) return;
  data.replace(0, kNeutralCodePage.size(), kNeutralCodePage);
  WriteWholeFile(path, data);
}

TDiskSpace QueryDiskSpace(const QString& driveRoot) {
  const QStorageInfo storage(driveRoot);
  TDiskSpace space;
  space.freeBytes = storage.isValid() ? uint64_t(std::max<qint64>(storage.bytesAvailable(), 0)) : 0;
  space.blockSize = storage.isValid() ? uint64_t(std::max(storage.blockSize(), 0)) : 0;
  space.sizeKnown = storage.isValid() && storage.bytesTotal() > 0;
  return space;
}

uint64_t SpaceNeeded(const TInstallPaths& paths, const TInstallList& list, const TInstallOptions& options,
                     uint64_t blockSize) {
  uint64_t bytes = 0;
  QSet<QString> folders{QString()};
  for (const QString& entry : list.entries) {
    bytes += RoundUp(uint64_t(std::max<qint64>(QFileInfo(paths.SourceDir + entry).size(), 0)), blockSize);
    folders.insert(FolderOf(entry));
  }
  for (const QString& boot : kBootFiles) {
    const QFileInfo file(paths.AppDir + boot);
    if (file.isFile()) bytes += RoundUp(uint64_t(file.size()), blockSize);
  }
  // A backup keeps the old installation where it is and copies the user's
  // modules out of it.
  if (options.SetBackupChk) bytes += ResetModuleBytes(paths.InstallDir, blockSize);
  // The folders always made: tessaro2, extlink, launch and the user folders.
  return bytes + uint64_t(folders.size() + 5) * blockSize;
}

QStringList PackageLinks(const TInstallPaths& paths) {
  QStringList links;
  CollectLinks(QFile::encodeName(paths.AppDir), QFile::encodeName(kPackageFolder + u'/'), links);
  for (const QString& boot : kBootFiles) {
    struct stat info;
    if (::lstat(QFile::encodeName(paths.AppDir + boot).constData(), &info) == 0 && S_ISLNK(info.st_mode)) links << boot;
  }
  return links;
}

TInstallOutcome RunInstall(const TInstallJob& job, const TInstallEvents& events, Messenger& messenger) {
  return InstallRun(job, events, messenger).run();
}
