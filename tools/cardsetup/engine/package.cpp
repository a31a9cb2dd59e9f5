// SPDX-License-Identifier: MIT
#include "package.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>

namespace {
constexpr int kSumDigits = 8;
constexpr int kWordBytes = 4;

// Adds the data up as little-endian 32-bit words, wrapping modulo 2^32. Bytes after the last whole
// word are ignored: 01 00 00 00 02 00 00 00 FF gives 3.
uint32_t SumWords(const QByteArray& data) {
  uint32_t sum = 0;
  const qsizetype words = data.size() / kWordBytes;
  for (qsizetype i = 0; i < words; ++i) sum += qFromLittleEndian<uint32_t>(data.constData() + i * kWordBytes);
  return sum;
}

// The digits are spelled out because QChar's own digit test also accepts other scripts, and toUInt
// in base 16 would take a "0x" prefix.
bool IsHexSum(const QString& text) {
  if (text.size() != kSumDigits) return false;
  return std::all_of(text.begin(), text.end(),
                     [](QChar c) { return QStringLiteral("0123456789ABCDEFabcdef").contains(c); });
}

// A manifest path: relative, "/" between folders, no empty, "." or ".." parts.
bool IsPackagePath(const QString& path) {
  // Callers append the path straight to a folder name, so these rules keep it below that folder.
  // The split keeps empty parts, so "a//b" and "a/" fail as well.
  if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\')) return false;
  const QStringList parts = path.split(u'/');
  return std::none_of(parts.begin(), parts.end(),
                      [](const QString& p) { return p.isEmpty() || p == u"." || p == u".."; });
}
}  // namespace

// Returns 0 for an absent file, but nullopt for a link, a folder or a failed read, so
// CheckSourceFiles can fail those whatever sum is listed.
std::optional<uint32_t> ReadFileSum(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links and is false for a dangling one; without the second test such a link
  // would count as an absent file.
  if (!info.exists() && !info.isSymLink()) return 0u;
  // A link is not followed: what it points at is no part of the package.
  if (!info.isFile() || info.isSymLink()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = file.size();
  // Only whole words are read: a 10-byte file gives 10 - 10 % 4 = 8 bytes. A shorter read counts
  // as a failure, not as a smaller sum.
  const QByteArray words = file.read(size - size % kWordBytes);
  if (words.size() != size - size % kWordBytes) return std::nullopt;
  return SumWords(words);
}

// Here 0 can mean absent, unreadable or a real sum of 0; use ReadFileSum where the difference
// matters.
uint32_t FileSum(const QString& path) { return ReadFileSum(path).value_or(0u); }

// JudgeDrive compares this text, not the number, with kCurrentVersionText, so rewording a name can
// change its verdict.
QString VersionName(uint32_t version) {
  switch (version) {
    case 0x02000001:
      return QStringLiteral("Ver2.00 beta.10");
    case 0x02000003:
      return QStringLiteral("Ver2.00 beta.11");
    case 0x02000006:
      return QStringLiteral("Ver2.02");
    case 0x02000007:
      return QStringLiteral("Ver2.05");
    case 0x02000008:
      return QStringLiteral("Ver2.08");
    case 0x02000009:
      return QStringLiteral("Ver2.09");
    case 0x02000010:
      return QStringLiteral("Ver2.10");
    case 0x02010010:
      return QStringLiteral("Ver2.10 for child");
    case 0x02020010:
      return QStringLiteral("Ver2.10 for child Orlo beta");
    case 0x02020011:
      return QStringLiteral("Ver2.10 for child Orlo");
    default:
      return QStringLiteral("Unknown version.");
  }
}

// Builds a flat list of path, sum, path, sum, which CheckSourceFiles reads in pairs. One malformed
// line discards the whole list.
std::optional<TChecksumList> ParseManifest(const QByteArray& text, QString* error) {
  TChecksumList list;
  const QList<QByteArray> lines = text.split('\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QString line = QString::fromUtf8(lines[n]);
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    // The path may hold spaces itself: the sum follows the last one.
    const qsizetype space = line.lastIndexOf(u' ');
    // "data/my file.bin 0000abcd" splits into "data/my file.bin" and "0000abcd". Without a space
    // the path is empty, which IsPackagePath rejects.
    const QString path = space < 0 ? QString() : line.left(space);
    const QString sum = space < 0 ? line : line.mid(space + 1);
    if (!IsPackagePath(path) || !IsHexSum(sum)) {
      // The line's text is filled in last, so a "%1" inside it is not taken for a placeholder.
      if (error)
        *error = QStringLiteral("line %1 is not a package path, a space and eight hexadecimal digits: %2")
                     .arg(n + 1)
                     .arg(line);
      return std::nullopt;
    }
    list << path << sum.toUpper();
  }
  return list;
}

std::optional<TChecksumList> ReadManifestFile(const QString& path, QString* error) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
  }
  // Kept apart from error so that the manifest's path can be put in front of the line message.
  QString lineError;
  auto list = ParseManifest(file.readAll(), &lineError);
  if (!list && error) *error = path + QStringLiteral(": ") + lineError;
  return list;
}

extern const char kBuiltInManifestText[];

TChecksumList BuiltInManifest() {
  return ParseManifest(QByteArray(kBuiltInManifestText), nullptr).value_or(TChecksumList{});
}

namespace {
// Every regular file below root, hidden ones included. Links, FIFOs, sockets
// and devices are no package files (and reading a FIFO would wait forever).
QList<QFileInfo> PackageFiles(const QString& root) {
  QList<QFileInfo> files;
  // Without FollowSymlinks the iterator does not descend into linked folders; the System filter
  // also lists special files, which the test below drops.
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info = it.nextFileInfo();
    if (info.isFile() && !info.isSymLink()) files << info;
  }
  return files;
}
}  // namespace

qint64 PackageBytes(const QString& packageDir) {
  qint64 bytes = 0;
  for (const QFileInfo& file : PackageFiles(packageDir)) bytes += file.size();
  return bytes;
}

QByteArray MakeManifest(const QString& packageDir) {
  const QDir root(QFileInfo(packageDir).absoluteFilePath());
  QStringList paths;
  for (const QFileInfo& file : PackageFiles(root.path())) paths << root.relativeFilePath(file.filePath());
  // Directory order is not defined, so sorting makes the same package give the same text.
  paths.sort();
  QByteArray text;
  for (const QString& path : paths)
    text += path.toUtf8() + ' ' +
            QByteArray::number(FileSum(root.filePath(path)), 16).toUpper().rightJustified(kSumDigits, '0') + '\n';
  return text;
}

// Goes on after a mismatch, so failed names each bad file and not just the first.
TSourceCheck CheckSourceFiles(const QString& sourceDir, const TChecksumList& list) {
  TSourceCheck check;
  const qsizetype pairs = list.size() / 2;
  for (qsizetype k = 0; k < pairs; ++k) {
    const QString& path = list[2 * k];
    bool valid = false;
    const uint32_t expected = list[2 * k + 1].toUInt(&valid, 16);
    const std::optional<uint32_t> sum = ReadFileSum(sourceDir + path);
    // The test of sum must come before *sum, since reading an empty optional is undefined.
    if (!valid || !sum || *sum != expected) {
      check.ok = false;
      check.failed << path;
    }
  }
  return check;
}

bool VerifySourceFiles(const QString& sourceDir, const TChecksumList& list) {
  return CheckSourceFiles(sourceDir, list).ok;
}

TDriveState JudgeDrive(const QString& driveRoot) {
  const QString path = driveRoot + kVersionFile;
  if (!QFileInfo::exists(path)) return {};
  // Stays 0 when the file cannot be read or has under four bytes; VersionName then gives "Unknown
  // version."
  uint32_t number = 0;
  QFile file(path);
  if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
    const QByteArray head = file.read(kWordBytes);
    // The bytes 10 00 00 02 read as 0x02000010, which is "Ver2.10".
    if (head.size() == kWordBytes) number = qFromLittleEndian<uint32_t>(head.constData());
  }
  TDriveState state;
  state.installedVersion = VersionName(number);
  state.judgement =
      state.installedVersion == kCurrentVersionText ? TDriveJudgement::SameVersion : TDriveJudgement::Update;
  return state;
}
