// SPDX-License-Identifier: MIT
#include "card.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>

#include "bgpackreader.h"
#include "common/inputfile.h"
#include "common/messages.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "dldi.h"
#include "dpg.h"
#include "dpgcontent.h"
#include "drives.h"
#include "edition.h"
#include "ipkreader.h"
#include "langcheck.h"
#include "selection.h"
#include "thumbcachereader.h"

namespace {

// Checks a card's folder tree and lists what will go wrong when the console uses it. ScanCard
// first walks the tree and collects the files it recognises by name, then has CardChecker look at
// the installed shell and read the files one by one. Facts and problems gather in the one
// CardReport that these steps share. The shell check has to come before the files, because the
// version it finds decides which keys a language file needs. A stop request is polled between
// folders and files, and inside long reads.
const QString kShellFolder = QStringLiteral("tessaro2");
const QString kBackupPrefix = QStringLiteral("tessaro2_Backup");
const QString kLanguageFolder = QStringLiteral("language");
const QString kLanguageFilePrefix = QStringLiteral("messages.");
const QString kLanguageSetting = QStringLiteral("language.set");
const QString kNoSum = QStringLiteral("00000000");
// How many names a problem's detail lists before it only counts the rest.
constexpr int kNamesShown = 10;

QString Tr(const char* bilingual) { return GetMLStr(QString::fromUtf8(bilingual)); }

// What an entry is, told without following it (lstat).
enum class EntryType { Folder, RegularFile, Other };
// A link comes back as Other even when it points to a folder, so the walk cannot run in circles
// through links. A failed lstat gives Other too, so that value also covers an entry that does not
// exist.
EntryType TypeOf(const QString& path) {
  struct stat status {};
  if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return EntryType::Other;
  if (S_ISDIR(status.st_mode)) return EntryType::Folder;
  if (S_ISREG(status.st_mode)) return EntryType::RegularFile;
  return EntryType::Other;
}

// A recognised file before it is read.
struct Candidate {
  // The path below the card's root, with forward slashes and none at the start.
  QString relative;
  CardFileKind kind;
};

// Goes by the name alone, in any letter case; the content is judged later by the reader for that
// kind. A language file also needs the right parent: messages.001 counts in a folder named
// language, or Language, and is passed over elsewhere.
std::optional<CardFileKind> Recognise(const QString& name, const QString& parentName) {
  const QString lower = name.toLower();
  if (lower == QLatin1String("bgpack.dat")) return CardFileKind::BgPack;
  if (lower == QLatin1String("_tsthumb.dat")) return CardFileKind::ThumbCache;
  if (lower.endsWith(QLatin1String(".ipk"))) return CardFileKind::Package;
  if (lower.endsWith(QLatin1String(".dpg"))) return CardFileKind::Video;
  if (lower.endsWith(QLatin1String(".nds"))) return CardFileKind::Program;
  if (lower.startsWith(kLanguageFilePrefix) && parentName.toLower() == kLanguageFolder)
    return CardFileKind::LanguageFile;
  return std::nullopt;
}

// The root's relative path is empty, so its entries get no leading slash.
QString Join(const QString& folder, const QString& name) { return folder.isEmpty() ? name : folder + u'/' + name; }

// Every folder below root (sorted by name, depth first) and the recognised
// regular files in them. Links and anything else that is neither a folder
// nor a regular file are passed over.
void Walk(const QString& root, const QString& relative, CardReport& report, QList<Candidate>& found,
          const RunHooks<CardProgress>& hooks) {
  if (hooks.stopRequested()) return;
  // The root itself enters as an empty string, so a report without folders means that the walk
  // never began.
  report.folders << relative;
  const QString absolute = relative.isEmpty() ? root : root + u'/' + relative;
  // The last part of the path: tessaro2/language gives language, and the root gives an empty name.
  const QString parentName = relative.section(u'/', -1);
  QStringList names =
      QDir(absolute).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  QStringList subfolders;
  for (const QString& name : names) {
    const EntryType type = TypeOf(absolute + u'/' + name);
    // Subfolders wait until the loop is done, so a folder's own files come before those of the
    // folders below it.
    if (type == EntryType::Folder) subfolders << name;
    if (type != EntryType::RegularFile) continue;
    if (const auto kind = Recognise(name, parentName)) found.append({Join(relative, name), *kind});
  }
  for (const QString& name : subfolders) Walk(root, Join(relative, name), report, found, hooks);
}

// Compares only the start of the path, so it covers any folder at the top of the card whose name
// begins with the prefix, whatever follows it.
bool InBackup(const QString& relative) { return relative.startsWith(kBackupPrefix); }
// The slash matters: without it, tessaro2_Backup would count as part of the shell as well.
bool InShell(const QString& relative) { return relative.startsWith(kShellFolder + u'/'); }

// pictures/trip/a.ipk gives pictures/trip; a file at the top of the card gives an empty string.
QString FolderOf(const QString& relative) {
  return relative.contains(u'/') ? relative.section(u'/', 0, -2) : QString();
}

QString YesNo(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }

// The details are the readers' words, in English in either language.
QString NamesText(const QStringList& names) {
  // Both halves hold the same English words, which keeps the detail in English whichever language
  // is chosen.
  return FirstLines(names, kNamesShown, QStringLiteral("and %1 more|and %1 more")).join(QStringLiteral(", "));
}

// Turns candidates into report entries. Most readers follow one pattern: open the file, parse it,
// store the facts, and if a reason text came back, clear readsWhole and add a problem. The problem
// goes straight into the report, while the facts stay in the CardFile that read() hands round.
class CardChecker {
 public:
  // stop: asked while a long file (a video's stream, a large program) is read.
  CardChecker(const CardJob& job, CardReport& report, std::function<bool()> stop)
      : stop_(std::move(stop)), job_(job), report_(report) {}

  void read(const Candidate& c) {
    CardFile file;
    file.path = c.relative;
    file.kind = c.kind;
    const QString path = absolute(c.relative);
    switch (c.kind) {
      case CardFileKind::Package:
        readPackage(path, file);
        break;
      case CardFileKind::BgPack:
        readBgPack(path, file);
        break;
      case CardFileKind::ThumbCache:
        readThumbCache(path, file);
        break;
      case CardFileKind::Video:
        readVideo(path, file);
        break;
      case CardFileKind::Program:
        readProgram(path, file);
        break;
      case CardFileKind::LanguageFile:
        readLanguageFile(path, file);
        break;
    }
    // Appended after the switch, so a file whose reader returned early is still listed, with
    // whatever facts it got.
    report_.files << file;
  }

  // Fills report_.shell, which shellEdition() reads later, so it must run before the first
  // language file is read.
  void checkShell() {
    const QString shell = absolute(kShellFolder);
    // A link named tessaro2 does not count as a shell, since TypeOf does not follow it.
    report_.shell.present = TypeOf(shell) == EntryType::Folder;
    for (const QString& name : QDir(report_.root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      report_.shell.backupPresent = report_.shell.backupPresent || name.startsWith(kBackupPrefix);
    if (!report_.shell.present) {
      add(ProblemCode::ShellMissing, QStringLiteral("."),
          Tr("The console finds no shell on this card: tessaro2.nds cannot start it.|"
             "このカードにはシェルがありません。tessaro2.nds から起動できません。"),
          QStringLiteral("there is no tessaro2 folder"),
          {QStringLiteral("cardsetup"), Tr("install the shell on this card|このカードにシェルをインストールする"), {}});
      // Going on without the folder would report its absent files a second time, as damage.
      return;
    }
    report_.shell.version = VersionName(InstalledVersionNumber());
    // The trailing slash is needed because DamagedShellFiles puts the listed paths directly behind
    // this text.
    report_.shell.damaged = DamagedShellFiles(shell + u'/');
    if (!report_.shell.damaged.isEmpty())
      add(ProblemCode::ShellDamaged, kShellFolder,
          Tr("The shell may not start, or may fail when it reaches these files.|"
             "シェルが起動しないか、これらのファイルを使うときに失敗するおそれがあります。"),
          QStringLiteral("files that fail the package check: ") + NamesText(report_.shell.damaged),
          {QStringLiteral("cardsetup"),
           Tr("install the shell on this card again|このカードにシェルを再インストールする"),
           {}});
  }

 private:
  QString absolute(const QString& relative) const { return report_.root + u'/' + relative; }

  // The consequence is meant for the user in the chosen language, the detail holds the technical
  // reason in English, and mend names the program that can put it right.
  void add(const QString& code, const QString& file, const QString& consequence, const QString& detail,
           const CardMend& mend) {
    report_.problems.append({code, file, consequence, detail, mend});
  }

  // Clears readsWhole on failure. Callers then carry on with an empty result structure, so one
  // path stores the facts and reports the reason for both an unopened and a damaged file.
  bool open(const QString& path, FileSource& source, CardFile& file, QString* why) {
    if (source.open(path, why)) return true;
    file.readsWhole = false;
    return false;
  }

  void readPackage(const QString& path, CardFile& file) {
    FileSource source;
    QString why;
    // Stays in its default state if the file cannot be opened; the facts are then taken from that.
    IpkPackageInfo package;
    if (open(path, source, file, &why)) {
      package = ReadIpkPackage(source);
      why = package.problem;
    }
    // The set drops repeats and the loop asks for 0, 1 and 2 in turn, so records with formats 2,
    // 0, 2 give the names of 0 and 2, in that order.
    QSet<int> formats;
    for (const IpkRecordInfo& r : package.records) formats.insert(r.bodyFormat);
    QStringList formatNames;
    for (int f = 0; f <= 2; ++f)
      if (formats.contains(f)) formatNames << IpkBodyFormatName(f);
    // Stored before the check for a reason, so a damaged package still shows what was read. The
    // listed count comes from imageCount, while pictures counts the records the reader returned.
    file.facts = {{QStringLiteral("listed"), QString::number(package.imageCount)},
                  {QStringLiteral("pictures"), QString::number(package.records.size())},
                  {QStringLiteral("cover"), YesNo(package.cover.has_value())},
                  {QStringLiteral("bodyFormat"), formatNames.join(QStringLiteral(", "))}};
    if (why.isEmpty()) return;
    file.readsWhole = false;
    add(ProblemCode::PackageDamaged, file.path,
        Tr("The image viewer cannot show this package whole: pictures from the damaged one on do not open.|"
           "画像ビューアはこのパッケージを最後まで表示できません。壊れた画像から後は開けません。"),
        why,
        {QStringLiteral("pictpress"),
         Tr("convert the picture folder into this package again|画像フォルダをもう一度パッケージに変換する"),
         {}});
  }

  void readBgPack(const QString& path, CardFile& file) {
    FileSource source;
    QString why;
    BgPackInfo pack;
    if (open(path, source, file, &why)) {
      pack = ReadBgPack(source);
      why = pack.problem;
    }
    // These are stored for a damaged pack as well, since the reason is looked at only afterwards.
    file.facts = {{QStringLiteral("entries"), QString::number(pack.blocks.size())},
                  {QStringLiteral("changeIntervalMinutes"), QString::number(pack.changeIntervalMinutes())},
                  {QStringLiteral("notDrawHelpText"), YesNo(pack.notDrawHelpText())},
                  {QStringLiteral("screenSaverApply"), YesNo(pack.screenSaverApply())},
                  {QStringLiteral("screenSaverUseFilter"), YesNo(pack.screenSaverUseFilter())},
                  {QStringLiteral("screenSaverNotDrawDays"), YesNo(pack.screenSaverNotDrawDays())}};
    if (why.isEmpty()) return;
    file.readsWhole = false;
    add(ProblemCode::BgPackDamaged, file.path,
        Tr("The shell cannot show these backgrounds whole; it may show a broken picture or none.|"
           "シェルはこの背景を正しく表示できません。壊れた画像が出るか、何も出ないおそれがあります。"),
        why,
        {QStringLiteral("wallforge"),
         Tr("build bgpack.dat again and copy it into the tessaro2 folder|bgpack.dat を作り直して tessaro2 "
            "フォルダにコピーする"),
         {}});
  }

  void readThumbCache(const QString& path, CardFile& file) {
    FileSource source;
    QString why;
    ThumbCacheInfo cache;
    if (open(path, source, file, &why)) {
      cache = ReadThumbCache(source);
      why = cache.problem;
    }
    file.facts = {{QStringLiteral("entries"), QString::number(cache.entries.size())},
                  {QStringLiteral("largeThumbnails"), YesNo(cache.hasLarge)}};
    // The cache describes the folder it lies in, so that folder is both what it is compared with
    // and what the mend passes on.
    const QString folder = absolute(FolderOf(file.path));
    const CardMend remake{QStringLiteral("thumbsmith"),
                          Tr("make the folder's thumbnail cache again|フォルダのサムネイルキャッシュを作り直す"),
                          folder};
    if (!why.isEmpty()) {
      file.readsWhole = false;
      add(ProblemCode::ThumbCacheDamaged, file.path,
          Tr("The file browser cannot use this cache: the folder shows no thumbnails or broken ones.|"
             "ファイルブラウザはこのキャッシュを使えません。サムネイルが出ないか、壊れて表示されます。"),
          why, remake);
      // A damaged cache is not compared with its folder: entries that could not be read would show
      // up as pictures without a thumbnail.
      return;
    }
    compareWithFolder(cache, folder, file.path, remake);
  }

  // The names the cache holds against the names thumbsmith lists now.
  void compareWithFolder(const ThumbCacheInfo& cache, const QString& folder, const QString& file,
                         const CardMend& remake) {
    // Must list with the same rules as the program that makes the cache, or a good cache would
    // seem out of date. Names are compared exactly, including letter case.
    const QStringList listed = ListPictures(folder + u'/', ListMode::WithFolders);
    QStringList cached;
    for (const ThumbCacheEntry& e : cache.entries) cached << e.name;
    // The sets serve only for looking up; the loops run over the lists, so the names in a detail
    // keep the order of the cache or of the listing.
    const QSet<QString> listedSet(listed.begin(), listed.end()), cachedSet(cached.begin(), cached.end());
    // One cache can bring two problems. With a and b in the cache and b and c in the folder, a is
    // stale and c is missing. Neither clears readsWhole, because the cache itself could be read.
    QStringList stale, missing;
    for (const QString& name : cached)
      if (!listedSet.contains(name)) stale << name;
    for (const QString& name : listed)
      if (!cachedSet.contains(name)) missing << name;
    if (!stale.isEmpty())
      add(ProblemCode::ThumbCacheStale, file,
          Tr("The file browser's thumbnails do not match the folder: the cache names %1 pictures that are gone.|"
             "ファイルブラウザのサムネイルがフォルダと合いません。キャッシュには無くなった画像が %1 件あります。")
              .arg(stale.size()),
          QStringLiteral("entries without a picture: ") + NamesText(stale), remake);
    if (!missing.isEmpty())
      add(ProblemCode::ThumbCacheIncomplete, file,
          Tr("The file browser shows no thumbnail for %1 pictures of the folder.|"
             "ファイルブラウザはフォルダの %1 件の画像にサムネイルを表示しません。")
              .arg(missing.size()),
          QStringLiteral("pictures without an entry: ") + NamesText(missing), remake);
  }

  void readVideo(const QString& path, CardFile& file) {
    TDpgHeader header;
    int64_t fileSize = 0;
    QString why;
    // Returns 0 when the file has no usable header; why may then still be empty, which the
    // problem's detail allows for with a text of its own.
    const uint32_t magic = ReadDpgHeader(path, header, fileSize, &why);
    const CardMend convert{QStringLiteral("clippress"),
                           Tr("convert the video into a DPG file again|動画をもう一度 DPG ファイルに変換する"),
                           {}};
    if (magic == 0) {
      file.readsWhole = false;
      add(ProblemCode::VideoDamaged, file.path,
          Tr("The video player cannot play this file.|動画プレーヤーはこのファイルを再生できません。"),
          why.isEmpty() ? QStringLiteral("the file is no DPG video") : why, convert);
      return;
    }
    // The version digit is the top byte of the magic number: 0x34 there is the character 4 and
    // gives DPG4.
    file.facts = {{QStringLiteral("version"), QStringLiteral("DPG%1").arg(QChar(char(magic >> 24)))},
                  {QStringLiteral("frames"), QString::number(header.TotalFrame)},
                  {QStringLiteral("framesPerSecond"), QString::number(header.FramePerSec, 'f', 4)},
                  {QStringLiteral("soundRate"), QString::number(header.SoundRate)},
                  {QStringLiteral("soundKind"), QString::number(header.SoundChannels)},
                  {QStringLiteral("gopListBytes"), QString::number(header.GOPListDataSize)},
                  {QStringLiteral("thumbnail"), YesNo(header.HasThumbnail)}};
    // The header was read by path, so the stream check needs the file opened once more, and this
    // second opening can fail on its own.
    FileSource source;
    if (!open(path, source, file, &why)) {
      add(ProblemCode::VideoDamaged, file.path,
          Tr("The video player cannot play this file.|動画プレーヤーはこのファイルを再生できません。"), why, convert);
      return;
    }
    const auto disagreements = DpgStreamDisagreements(source, magic, header, stop_);
    // No result and an empty list both end here without a problem; only disagreements actually
    // found are reported.
    if (!disagreements || disagreements->isEmpty()) return;
    file.readsWhole = false;
    add(ProblemCode::VideoDisagrees, file.path,
        Tr("The video player may stop early, jump to the wrong place or play without sound.|"
           "動画プレーヤーが途中で止まるか、違う場所に飛ぶか、音なしで再生するおそれがあります。"),
        disagreements->join(QStringLiteral("; ")), convert);
  }

  void readProgram(const QString& path, CardFile& file) {
    FileSource source;
    QString why;
    std::optional<TProgramDriver> driver;
    if (open(path, source, file, &why)) driver = InspectProgramDriver(source, &why, stop_);
    const CardMend stamp{QStringLiteral("driverstamp"),
                         Tr("write a copy of the program with your adaptor's driver|"
                            "アダプタのドライバを組み込んだプログラムのコピーを作る"),
                         {}};
    if (!driver) {
      // After a stop request the absent driver says nothing about the file, so no problem is
      // added. The first test is needed because calling an empty std::function throws.
      if (stop_ && stop_()) return;
      file.readsWhole = false;
      add(ProblemCode::ProgramUnreadable, file.path,
          Tr("The console may not be able to start this program.|本体はこのプログラムを起動できないおそれがあります。"),
          why, stamp);
      return;
    }
    // The state serves as the index, so these names must keep the order and number of the
    // TDriverAreaState values.
    static const char* const kStates[] = {"none", "empty stub", "patched", "patched by driverstamp"};
    file.facts = {{QStringLiteral("driverArea"), QString::fromLatin1(kStates[int(driver->state)])},
                  {QStringLiteral("driver"), driver->driverName}};
    // The shell's own programs are part of its installation, which the
    // package check covers; its boot files lie outside tessaro2/.
    if (driver->state != TDriverAreaState::EmptyStub || InShell(file.path) || InBackup(file.path)) return;
    add(ProblemCode::ProgramUnpatched, file.path,
        Tr("On an adaptor that does not patch programs by itself, this program cannot read the card.|"
           "自動でパッチを当てないアダプタでは、このプログラムはカードを読めません。"),
        QStringLiteral("the driver area holds the empty stub (%1)").arg(driver->driverName), stamp);
  }

  void readLanguageFile(const QString& path, CardFile& file) {
    // Depends on checkShell() having stored the version; before that, the edition would be taken
    // from kCurrentVersionText.
    const EditionInfo edition = DescribeEdition(shellEdition());
    QString why;
    const auto boxes = RunCheck(path, edition.keys, &why);
    const CardMend audit{
        edition.program,
        Tr("add the missing keys and remove the repeated ones|足りないキーを追加し、重複したキーを削除する"), path};
    if (!boxes) {
      // An unreadable file in a backup is marked here but brings no problem, because the shell in
      // use does not read it.
      file.readsWhole = false;
      if (!InBackup(file.path))
        add(ProblemCode::LanguageUnreadable, file.path,
            Tr("The shell cannot read this language file.|シェルはこの言語ファイルを読めません。"), why, audit);
      return;
    }
    file.facts = {{QStringLiteral("edition"), edition.title},
                  {QStringLiteral("conformed"), QString::number(boxes->Conformed.size())},
                  {QStringLiteral("missing"), QString::number(boxes->Missing.size())},
                  {QStringLiteral("duplicate"), QString::number(boxes->Duplicate.size())},
                  {QStringLiteral("ignored"), QString::number(boxes->Ignore.size())}};
    // The counts are stored by now, so a backup's language file shows its figures without being
    // reported.
    if (PassesCheck(*boxes) || InBackup(file.path)) return;
    // Here the file could be read, but missing or repeated keys are enough to mark it as not
    // whole.
    file.readsWhole = false;
    add(ProblemCode::LanguageErrors, file.path,
        Tr("In this language the shell shows empty or wrong texts in places.|"
           "この言語では、シェルの表示が所々空になるか、違う文になります。"),
        QStringLiteral("%1 keys missing, %2 repeated").arg(boxes->Missing.size()).arg(boxes->Duplicate.size()), audit);
  }

  // Gives 0 when the version file cannot be read or has fewer than four bytes.
  uint32_t InstalledVersionNumber() const {
    QString ignored;
    const auto bytes = ReadRegularFilePrefix(absolute(QString(kVersionFile)), 4, ignored);
    if (!bytes || bytes->size() < 4) return 0;
    // Read as unsigned bytes, because a plain char of 0x80 or more could be sign-extended and
    // spoil the higher bits. The lowest byte comes first: 01 02 00 00 gives 0x0201, which is 513.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes->constData());
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

  // The partner edition's shell is the one "for child"; without an
  // installation the language files are taken as this installer's version's.
  Edition shellEdition() const {
    // The version is empty when the card has no shell or was not checked as a card's root.
    const QString version = report_.shell.version.isEmpty() ? kCurrentVersionText : report_.shell.version;
    return version.contains(QLatin1String("for child")) ? Edition::Partner : Edition::Standard;
  }

  // The package files that fail their sum. Files the shell itself writes
  // (listed with sum 0), the language setting that cardsetup adapts for
  // English, and files an installation may leave out by its options are not
  // counted when they are missing or changed accordingly.
  QStringList DamagedShellFiles(const QString& shellDir) const {
    QStringList damaged;
    // The list is flat, with each path followed by its sum: six entries are visited at 0, 2 and 4.
    // The bound k + 1 ignores a last path that has no sum.
    for (qsizetype k = 0; k + 1 < job_.checksums.size(); k += 2) {
      const QString& path = job_.checksums[k];
      const QString& sum = job_.checksums[k + 1];
      if (sum == kNoSum || path == kLanguageSetting) continue;
      const QString file = shellDir + path;
      const EntryType type = TypeOf(file);
      if (type == EntryType::Folder || type == EntryType::Other) {
        // Only an absent file can be excused by the options. A folder in its place, or a link to
        // something that exists, is damage. QFileInfo::exists follows links, so a link that leads
        // nowhere counts as absent.
        if (!QFileInfo::exists(file) && MayBeLeftOut(path)) continue;
        damaged << path;
        continue;
      }
      const std::optional<uint32_t> got = ReadFileSum(file);
      // The sums are compared as text, so the number is brought to the list's form of eight
      // upper-case digits: 0x1a2b becomes 00001A2B. A file that cannot be read counts as damaged
      // too.
      if (!got || QStringLiteral("%1").arg(*got, 8, 16, QLatin1Char('0')).toUpper() != sum) damaged << path;
    }
    return damaged;
  }

  // A file that an installation leaves out with some choice of options.
  static bool MayBeLeftOut(const QString& path) {
    const QStringList parts = path.split(u'/');
    // Both languages are tried, since the language is part of the selection that decides what is
    // left out; one match is enough.
    for (int language : {kMLEnglish, kMLJapanese}) {
      TInstallSelection leanest;
      // With each option switched off the selection leaves out as much as options can, so one
      // trial per language replaces trying the combinations.
      for (const QString& name : TInstallOptions::Names()) leanest.options.set(name, false);
      leanest.language = language;
      if (IsExcludedFile(parts.last(), leanest)) return true;
      // Stops before the last part, which is the file name tested above. One excluded folder
      // anywhere on the path leaves out the files below it.
      for (qsizetype i = 0; i + 1 < parts.size(); ++i)
        if (IsExcludedFolder(parts[i], leanest)) return true;
    }
    return false;
  }

  std::function<bool()> stop_;
  // Job and report are held by reference, so both must outlive the checker. ScanCard keeps filling
  // the same report between calls.
  const CardJob& job_;
  CardReport& report_;
};

}  // namespace

// The names are fixed and not translated, so they stay the same in either language.
QString CardFileKindName(CardFileKind kind) {
  switch (kind) {
    case CardFileKind::Package:
      return QStringLiteral("package");
    case CardFileKind::BgPack:
      return QStringLiteral("bgpack");
    case CardFileKind::ThumbCache:
      return QStringLiteral("thumbcache");
    case CardFileKind::Video:
      return QStringLiteral("video");
    case CardFileKind::Program:
      return QStringLiteral("program");
    case CardFileKind::LanguageFile:
      return QStringLiteral("language");
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new kind has no name.
  return {};
}

bool IsCardRoot(const QString& folder) {
  // A tessaro2 folder is enough, so a copy of a card inside an ordinary folder is treated as a
  // card too.
  if (TypeOf(folder + u'/' + kShellFolder) == EntryType::Folder) return true;
  struct stat self {
  }, parent{};
  const QByteArray name = QFile::encodeName(folder);
  // Unlike TypeOf, this follows links: a link to a mounted card is judged by the folder it leads
  // to.
  if (::stat(name.constData(), &self) != 0) return false;
  if (::stat(QFile::encodeName(folder + QStringLiteral("/..")).constData(), &parent) != 0) return false;
  // A mount point lies on another device than its parent folder, or is the
  // parent's own folder (the system's root).
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

CardReport ScanCard(const CardJob& job, const RunHooks<CardProgress>& hooks, Messenger& messenger) {
  CardReport report;
  report.root = QDir::cleanPath(QFileInfo(job.card).absoluteFilePath());
  if (const QString why = MissingFolderReason(report.root + u'/'); !why.isEmpty()) {
    messenger.error(Message(QStringLiteral("The card cannot be read:|カードを読めません："), {report.root, why}));
    // The report goes back without folders, by which CardviewBatch knows that there is nothing to
    // print or export.
    return report;
  }
  // Decides whether a missing shell is a problem: a single folder of a card can be scanned without
  // being faulted for having none.
  report.isCardRoot = IsCardRoot(report.root);
  QList<Candidate> found;
  Walk(report.root, {}, report, found, hooks);
  // The lambda refers to hooks, which is fine because the checker lives no longer than this call.
  CardChecker checker(job, report, [&hooks] { return hooks.stopRequested(); });
  // The installation first: the language files are checked for its edition.
  if (report.isCardRoot) checker.checkShell();
  for (int i = 0; i < found.size(); ++i) {
    if (hooks.stopRequested()) break;
    // Reported before the file is read, so the display names the file being worked on. The index
    // starts at 0.
    hooks.report({i, int(found.size()), found[i].relative});
    checker.read(found[i]);
  }
  // Asked once more after the loop, so a stop that came while the last file was being read still
  // marks the report as cancelled.
  report.cancelled = hooks.stopRequested();
  return report;
}

QString DefaultCard() {
  const TDriveScan scan = ScanDrives(MountedDrives());
  // A negative selection means that the search settled on no drive; the caller then gets an empty
  // string.
  return scan.selected >= 0 ? scan.drives[scan.selected] : QString();
}
