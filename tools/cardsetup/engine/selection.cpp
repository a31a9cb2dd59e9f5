// SPDX-License-Identifier: MIT
#include "selection.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <cstdio>

#include "common/mltext.h"

namespace {
// Turns the ticked boxes and the language into the list of package files to copy, their total
// size, and the texts that announce an installation. BuildInstallList walks the package folder and
// asks IsExcludedFolder and IsExcludedFile about what it meets; both compare lower-case names with
// rule tables whose rows point at a box of TInstallOptions. The same member pointers let callers
// reach a box by its text name. The captions hold an English and a Japanese half around a "|", and
// GetMLStr picks the half before the drive is filled in.
struct NamedBox {
  const char* name;
  bool TInstallOptions::*box;
};
// Names() and find() both read this table, so a box without a row cannot be reached by name. The
// row order is the order Names() returns. A size larger than the number of rows would leave rows
// with a null name and a null member pointer.
constexpr std::array<NamedBox, 15> kBoxes{{
    {"SetCreateDustBoxFolderChk", &TInstallOptions::SetCreateDustBoxFolderChk},
    {"SetCreateMemoFolderChk", &TInstallOptions::SetCreateMemoFolderChk},
    {"SetCreateVoiceRecFolderChk", &TInstallOptions::SetCreateVoiceRecFolderChk},
    {"SetInstallExtLinkChk", &TInstallOptions::SetInstallExtLinkChk},
    {"SetInstallTextEditorChk", &TInstallOptions::SetInstallTextEditorChk},
    {"SetInstallVoiceRecorderChk", &TInstallOptions::SetInstallVoiceRecorderChk},
    {"SetInstallSoftMIDIChk", &TInstallOptions::SetInstallSoftMIDIChk},
    {"SetInstallLaunchAppChk", &TInstallOptions::SetInstallLaunchAppChk},
    {"Set101FRAChk", &TInstallOptions::Set101FRAChk},
    {"Set866RUSChk", &TInstallOptions::Set866RUSChk},
    {"Set932JPNChk", &TInstallOptions::Set932JPNChk},
    {"Set936CHSChk", &TInstallOptions::Set936CHSChk},
    {"Set949KORChk", &TInstallOptions::Set949KORChk},
    {"Set950CHTChk", &TInstallOptions::Set950CHTChk},
    {"SetBackupChk", &TInstallOptions::SetBackupChk},
}};

// A rule leaves its names out while its box is not ticked.
struct NameRule {
  bool TInstallOptions::*box;
  // The list only refers to its array, which lives as long as the tables below because they are
  // brace-initialised in place. A rule assigned from a temporary later would dangle.
  std::initializer_list<const char*> names;
};
// Names must be lower case, since the entry's name is folded before the comparison. "tfontchn" has
// no row because it depends on two boxes; IsExcludedFolder tests it.
const std::array<NameRule, 8> kFolderRules{{
    {&TInstallOptions::SetInstallExtLinkChk, {"extlink"}},
    {&TInstallOptions::SetInstallTextEditorChk, {"textedit"}},
    {&TInstallOptions::SetInstallVoiceRecorderChk, {"voicerec"}},
    {&TInstallOptions::SetInstallLaunchAppChk, {"launch"}},
    {&TInstallOptions::Set101FRAChk, {"tfontfra"}},
    {&TInstallOptions::Set866RUSChk, {"tfontrus"}},
    {&TInstallOptions::Set932JPNChk, {"tfontjpn"}},
    {&TInstallOptions::Set949KORChk, {"tfontkor"}},
}};
// A file named in no row is copied whatever the boxes say, apart from the read-me test in
// IsExcludedFile. Set932JPNChk governs both the 932 and the 933 files.
const std::array<NameRule, 9> kFileRules{{
    {&TInstallOptions::SetInstallTextEditorChk, {"_te.textedit.nds"}},
    {&TInstallOptions::SetInstallVoiceRecorderChk, {"voice recorder.nds"}},
    {&TInstallOptions::SetInstallSoftMIDIChk, {"sc88proe.bin"}},
    {&TInstallOptions::Set101FRAChk, {"chrglyph.101", "messages.101", "def_101.skn"}},
    {&TInstallOptions::Set866RUSChk, {"chrglyph.866", "messages.866", "def_866.skn"}},
    {&TInstallOptions::Set932JPNChk,
     {"chrglyph.932", "chrglyph.933", "messages.932", "messages.933", "def_932.skn", "def_933.skn"}},
    {&TInstallOptions::Set936CHSChk, {"chrglyph.936", "messages.936", "def_936.skn"}},
    {&TInstallOptions::Set949KORChk, {"chrglyph.949", "messages.949", "def_949.skn"}},
    {&TInstallOptions::Set950CHTChk, {"chrglyph.950", "messages.950", "def_950.skn"}},
}};
// Read-me translations other than Japanese, left out for Japanese users.
constexpr std::array<const char*, 8> kForeignReadmeEndings{"chs.txt", "eng.txt", "esp.txt", "fra.txt",
                                                           "ger.txt", "kor.txt", "por.txt", "rus.txt"};

// True means "leave out". N lets one body serve the tables of eight and nine rows.
template <std::size_t N>
bool MatchesRule(const QString& lowerName, const std::array<NameRule, N>& rules, const TInstallOptions& options) {
  for (const NameRule& rule : rules) {
    // A ticked box only skips its own rule; a name listed under two boxes would be left out as
    // soon as one of them is unticked.
    if (options.*rule.box) continue;
    for (const char* name : rule.names)
      if (lowerName == QLatin1String(name)) return true;
  }
  return false;
}

// relative is empty at the top and ends in "/" below it, so names can be appended directly: "a/"
// and "b.txt" give "a/b.txt". An excluded folder is not entered, which drops everything beneath it
// without testing the file rules.
void WalkFolder(const QString& sourceDir, const QString& relative, const TInstallSelection& selection,
                QStringList& entries) {
  // A folder that is missing or cannot be listed yields no entries here, so it adds nothing and
  // raises no error.
  const QFileInfoList infos =
      QDir(sourceDir + relative)
          .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QFileInfo& info : infos) {
    // Links are no package files: one could point at any file of this
    // computer (and a linked folder could trap the walk in a loop); nor are
    // FIFOs, sockets and devices.
    if (info.isSymLink()) continue;
    // isDir() and isFile() look through a link at its target, so the link test has to come before
    // them.
    if (info.isDir()) {
      if (!IsExcludedFolder(info.fileName(), selection))
        WalkFolder(sourceDir, relative + info.fileName() + u'/', selection, entries);
    } else if (info.isFile()) {
      if (!IsExcludedFile(info.fileName(), selection)) entries << relative + info.fileName();
    }
  }
}
}  // namespace

const QStringList& TInstallOptions::Names() {
  // Built on the first call and shared afterwards; callers get a reference to the one list.
  static const QStringList names = [] {
    QStringList list;
    for (const NamedBox& b : kBoxes) list << QLatin1String(b.name);
    return list;
  }();
  return names;
}

// The match is exact, case included. The pointer leads into this object and is valid only as long
// as the object is; an unknown name gives nullptr.
bool* TInstallOptions::find(const QString& name) {
  for (const NamedBox& b : kBoxes)
    if (name == QLatin1String(b.name)) return &(this->*b.box);
  return nullptr;
}

// Casting const away is harmless because the other overload writes nothing, and the result becomes
// a const pointer again.
const bool* TInstallOptions::find(const QString& name) const { return const_cast<TInstallOptions*>(this)->find(name); }

bool TInstallOptions::set(const QString& name, bool ticked) {
  bool* box = find(name);
  if (!box) return false;
  *box = ticked;
  return true;
}

// Writes the six code-page boxes only; the others keep their state. A language other than
// kMLJapanese gets the English defaults.
void TInstallOptions::ApplyLanguageDefaults(int language) {
  const bool japanese = language == kMLJapanese;
  Set932JPNChk = japanese;
  Set101FRAChk = Set866RUSChk = Set936CHSChk = Set949KORChk = Set950CHTChk = !japanese;
}

bool IsExcludedFolder(const QString& name, const TInstallSelection& selection) {
  const QString lower = name.toLower();
  const TInstallOptions& o = selection.options;
  // The folder goes with both Chinese boxes, so it stays while either 936 or 950 is ticked.
  if (lower == u"tfontchn" && !o.Set936CHSChk && !o.Set950CHTChk) return true;
  return MatchesRule(lower, kFolderRules, o);
}

bool IsExcludedFile(const QString& name, const TInstallSelection& selection) {
  const QString lower = name.toLower();
  if (MatchesRule(lower, kFileRules, selection.options)) return true;
  if (selection.language != kMLJapanese) return false;
  // A substring test on the folded name: "ReadMe_ENG.TXT" becomes "readme_eng.txt", contains
  // "eng.txt" and is left out.
  for (const char* ending : kForeignReadmeEndings)
    if (lower.contains(QLatin1String(ending))) return true;
  return false;
}

TInstallList BuildInstallList(const QString& sourceDir, const TInstallSelection& selection) {
  TInstallList list;
  WalkFolder(sourceDir, QString(), selection, list.entries);
  for (const QString& entry : list.entries) {
    const QFileInfo info(sourceDir + entry);
    // An unreadable file stays in entries but adds nothing to the size. The sum takes plain file
    // sizes, without rounding up to disk blocks.
    if (info.isFile() && info.isReadable()) list.RequiredBytes += uint64_t(info.size());
  }
  return list;
}

QString FormatMBytes(uint64_t bytes) {
  // Large enough for the full range: 2^64 bytes come to 17592186044416.0, sixteen characters. As a
  // usual case, 36909875 bytes give 35.2.
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f", double(bytes) / 1024 / 1024);
  return QString::fromLatin1(text);
}

QString SpaceLabelText(uint64_t neededBytes) {
  // Only the leading text differs by language; the number and "MByte." follow whichever half was
  // chosen.
  return GetMLStr(QStringLiteral("Capacity of disk necessary: ") + u'|' +
                  QStringLiteral("インストールに必要なディスク容量： 約")) +
         FormatMBytes(neededBytes) + QStringLiteral("MByte.");
}

QString DriveOkCaption(const TDriveState& state, const QString& selectedDrive) {
  QString text;
  switch (state.judgement) {
    case TDriveJudgement::NewInstall:
      text = QStringLiteral("Newly installed to %s.|%s に新規インストールする");
      break;
    case TDriveJudgement::SameVersion:
      text = QStringLiteral("Installed to %s.|%s にインストールする");
      break;
    case TDriveJudgement::Update:
      // The version is put into both halves, since the language is picked only afterwards. Each
      // half keeps one "%s" for the drive.
      text = state.installedVersion + QStringLiteral(" of %s is updated.|%s の ") + state.installedVersion +
             QStringLiteral(" をアップデートする");
      break;
  }
  // printf with one string argument: the first "%s" takes the drive.
  QString caption = GetMLStr(text);
  // Replacing by position inserts the drive literally, so a percent sign in its path is not read
  // as a format.
  const qsizetype at = caption.indexOf(QLatin1String("%s"));
  if (at >= 0) caption.replace(at, 2, selectedDrive);
  return caption;
}

// The drive root goes in after the language half is chosen, so that a "|" in
// a mount point cannot split the text.
QString BackupCaption(const QString& driveRoot) {
  return GetMLStr(
             QStringLiteral(
                 "The file that has been installed in %1 is backup.|%1 にインストール済のファイルをバックアップする。"))
      .arg(driveRoot);
}

QString NewInstallCaption(const QString& driveRoot) {
  return GetMLStr(QStringLiteral("Newly installs in the drive %1.|ドライブ %1 に新規インストールを行います。"))
      .arg(driveRoot);
}
