// SPDX-License-Identifier: MIT
#pragma once
// A card (or a folder of one) as the console will find it: every file the
// shell reads, recognised wherever it lies, with the facts of its header,
// and the card's check: what will go wrong on the console, each with the
// program that mends it.
//
// Recognition: bgpack.dat and _tsthumb.dat by name; packages (.ipk), videos
// (.dpg) and programs (.nds) by extension, their content then read by the
// format's own reader; language files as messages.* in a "language" folder.
// The walk never follows a link and never opens anything but a regular file
// (a FIFO or device named like a package is left alone).
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>

#include "common/runhooks.h"
#include "package.h"

class Messenger;

enum class CardFileKind { Package, BgPack, ThumbCache, Video, Program, LanguageFile };

// The file kind's name in JSON and the window ("package", "bgpack", ...).
QString CardFileKindName(CardFileKind kind);

// One fact of a file, for the header table and the JSON output.
struct CardFact {
  QString key;    // stable, English ("pictures", "bodyFormat", ...)
  QString value;  // as shown
};

struct CardFile {
  QString path;  // relative to the card, "/" between folders
  CardFileKind kind = CardFileKind::Package;
  QList<CardFact> facts;
  bool readsWhole = true;  // false: its problem says why
};

// The stable codes of the check, one per kind of fault.
namespace ProblemCode {
inline const QString ThumbCacheStale = QStringLiteral("thumbcache-stale-entry");
inline const QString ThumbCacheIncomplete = QStringLiteral("thumbcache-missing-picture");
inline const QString ThumbCacheDamaged = QStringLiteral("thumbcache-damaged");
inline const QString PackageDamaged = QStringLiteral("package-damaged");
inline const QString BgPackDamaged = QStringLiteral("bgpack-damaged");
inline const QString VideoDamaged = QStringLiteral("video-damaged");
inline const QString VideoDisagrees = QStringLiteral("video-header-disagrees");
inline const QString ProgramUnpatched = QStringLiteral("program-unpatched-stub");
inline const QString ProgramUnreadable = QStringLiteral("program-unreadable");
inline const QString ShellMissing = QStringLiteral("shell-missing");
inline const QString ShellDamaged = QStringLiteral("shell-files-damaged");
inline const QString LanguageErrors = QStringLiteral("language-file-errors");
inline const QString LanguageUnreadable = QStringLiteral("language-file-unreadable");
}  // namespace ProblemCode

// The program that mends a problem and what it is asked to do.
struct CardMend {
  QString program;  // "thumbsmith", "pictpress", ...
  QString action;   // in the run's language: "make the folder's thumbnail cache again"
  QString target;   // absolute path the program is opened on; empty: opened without one
};

struct CardProblem {
  QString code;         // ProblemCode
  QString file;         // relative to the card ("." for the card itself)
  QString consequence;  // what the console will do, in the run's language
  QString detail;       // what is wrong in the file (English, the reader's words)
  CardMend mend;
};

struct ShellFacts {
  bool present = false;
  QString version;  // VersionName of tessaro2/version.dat
  bool backupPresent = false;
  QStringList damaged;  // package files that fail the check, relative to tessaro2/
};

struct CardReport {
  QString root;             // absolute, no trailing "/"
  bool isCardRoot = false;  // a mount point, or a folder holding tessaro2/
  QStringList folders;      // every folder walked, relative ("" for the root)
  QList<CardFile> files;    // recognised files, in walk order (folders sorted by name)
  ShellFacts shell;
  QList<CardProblem> problems;
  bool cancelled = false;
};

struct CardProgress {
  int index = 0;  // files read so far
  int count = 0;  // recognised files
  QString file;   // the one being read
};

struct CardJob {
  QString card;             // the folder to look at
  TChecksumList checksums;  // the shell's package list (BuiltInManifest() by default)
};

// Walks and checks the card. Every problem goes into the report, none
// through the messenger (a walk that cannot start, a missing folder, is
// told there and gives an empty report).
CardReport ScanCard(const CardJob& job, const RunHooks<CardProgress>& hooks, Messenger& messenger);

// A card's root: a mount point, or a folder holding tessaro2/.
bool IsCardRoot(const QString& folder);

// The removable card that cardsetup would choose, empty when there is none.
QString DefaultCard();
