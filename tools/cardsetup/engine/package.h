// SPDX-License-Identifier: MIT
#pragma once
// The package check and the installed version.
//
// FileSum: the sum, modulo 2^32, of a file's bytes read as consecutive
// little-endian 32-bit words; the last (size mod 4) bytes do not count. The
// checksum list names every package file (relative path, "/" between folders)
// with its expected sum as eight upper-case hexadecimal digits. The installed
// version is the first little-endian word of "tessaro2/version.dat" on a card.
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Current version: the one this installer carries.
inline const QString kCurrentVersionText = QStringLiteral("Ver2.10 for child Orlo");
inline const QString kPackageFolder = QStringLiteral("tessaro2");
inline const QString kVersionFile = QStringLiteral("tessaro2/version.dat");

// Sum of a file; a missing file or one shorter than 4 bytes sums to 0.
uint32_t FileSum(const QString& path);
// The same, telling a file that exists but cannot be read (nullopt) apart.
// Anything but a regular file (a folder, a FIFO, a link) counts as unreadable.
std::optional<uint32_t> ReadFileSum(const QString& path);

QString VersionName(uint32_t version);

// The checksum list as entries taken two at a time: path, then sum text.
using TChecksumList = QStringList;

// One line per file: "path HHHHHHHH". Empty lines and lines starting with
// "#" are skipped. A line that is not a path, a space and eight hexadecimal
// digits makes the whole list unusable: nullopt, with the line named in error.
std::optional<TChecksumList> ParseManifest(const QByteArray& text, QString* error);
std::optional<TChecksumList> ReadManifestFile(const QString& path, QString* error);
// The list carried inside the program, made at build time from package.sums.
TChecksumList BuiltInManifest();
// The manifest text of a package folder: every regular file, hidden ones
// included, sorted by path; links are left out.
QByteArray MakeManifest(const QString& packageDir);
// The bytes of every regular file below packageDir, hidden ones included
// (links left out): the size below which a volume cannot take the package.
qint64 PackageBytes(const QString& packageDir);

struct TSourceCheck {
  bool ok = true;
  QStringList failed;  // relative paths whose sum differs or that cannot be read
};
// Sums every pair of the list against sourceDir (ending in "/"); an odd last
// entry is ignored. All pairs are always summed.
TSourceCheck CheckSourceFiles(const QString& sourceDir, const TChecksumList& list);
bool VerifySourceFiles(const QString& sourceDir, const TChecksumList& list);

// The drive judgement from a drive's version file.
enum class TDriveJudgement { NewInstall, SameVersion, Update };
struct TDriveState {
  TDriveJudgement judgement = TDriveJudgement::NewInstall;
  QString installedVersion;  // VersionName of the installed number; empty for a new install
};
// driveRoot ends in "/".
TDriveState JudgeDrive(const QString& driveRoot);
