#include "run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <vector>

#include "bgpack.h"
#include "common/mltext.h"
#include "common/pictures.h"
#include "screenimages.h"

namespace {

constexpr int kStepsPerPicture = 6;
const QString kLogSeparator = QStringLiteral("-------------");

// The language half of a bilingual text, followed by more lines.
QString Message(const QString& bilingual, const QStringList& lines) {
  return (QStringList{GetMLStr(bilingual)} + lines).join(u'\n');
}

// An output file under construction, written as "<name>.part" beside its
// final name and renamed when complete, so that a cancelled or failed run
// never leaves a half-written file (nor removes an older one) under the
// final name.
class PendingFile {
 public:
  explicit PendingFile(const QString& finalPath)
      : finalPath_(finalPath), file_(finalPath + QLatin1String(kPartialSuffix)) {}
  ~PendingFile() { discard(); }

  bool open() { return file_.open(QIODevice::ReadWrite | QIODevice::Truncate); }
  QIODevice& device() { return file_; }
  QFile& file() { return file_; }
  // Why the file went wrong, or empty while it is sound.
  QString error() const { return file_.error() == QFileDevice::NoError ? QString() : file_.errorString(); }
  QString commit() {
    QString reason;
    if (!file_.flush()) reason = file_.errorString();
    file_.close();
    if (reason.isEmpty()) reason = error();
    if (reason.isEmpty() && std::rename(QFile::encodeName(file_.fileName()).constData(),
                                        QFile::encodeName(finalPath_).constData()) != 0)
      reason = QString::fromLocal8Bit(std::strerror(errno));
    if (reason.isEmpty()) committed_ = true;
    return reason;
  }
  void discard() {
    if (committed_) return;
    file_.close();
    QFile::remove(file_.fileName());
  }

 private:
  static constexpr char kPartialSuffix[] = ".part";
  QString finalPath_;
  QFile file_;
  bool committed_ = false;
};

// A picture decoded on another thread.
struct LoadedPicture {
  Picture picture;
  QString reason;  // why it did not load
  bool ok = false;
};

LoadedPicture LoadOnePicture(const QString& path) {
  LoadedPicture loaded;
  try {
    loaded.ok = LoadPicture(path, loaded.picture, &loaded.reason);
  } catch (const std::bad_alloc&) {
    loaded = LoadedPicture();
    loaded.reason = QStringLiteral("Not enough memory to decode the picture.");
  }
  return loaded;
}

// Decoding takes most of a picture's time, so the next picture is decoded on
// a second thread while this one is fitted, filtered, encoded and compressed.
std::future<LoadedPicture> LoadAhead(const QString& path) {
  return std::async(std::launch::async, LoadOnePicture, path);
}

// The run's state between the steps.
class PackBuilder {
 public:
  PackBuilder(const QString& folder, const ConvertSettings& settings, const BuildHooks& hooks, Messenger& messenger,
              BuildResult& result)
      : folder_(folder), options_(Normalized(settings)), hooks_(hooks), messenger_(messenger), result_(result) {}

  void run();

 private:
  void log(const QString& line) {
    result_.log << line;
    if (hooks_.log) hooks_.log(line);
  }
  void progress(int position, int index, const QString& name) {
    if (hooks_.progress) hooks_.progress({position, maximum_, index, int(names_.size()), name});
  }
  bool cancelRequested() const { return hooks_.cancelRequested && hooks_.cancelRequested(); }
  // The options as the run started, with the filters that stand now.
  ConvertSettings pictureSettings() const;
  // Loads and converts picture i into its block; false when it did not load.
  bool makeBlock(int i, LoadedPicture loaded, TZLIB& block);
  bool writeHeader(QIODevice& out, uint32_t firstBlockOffset);
  QString closeGaps(QFile& file, uint64_t blocksStart);
  void fail(const QString& bilingual, const QString& reason);

  QString folder_;
  ConvertSettings options_;
  const BuildHooks& hooks_;
  Messenger& messenger_;
  BuildResult& result_;
  QStringList names_;
  std::vector<uint32_t> offsets_;
  int maximum_ = 0;
};

ConvertSettings PackBuilder::pictureSettings() const {
  ConvertSettings s = options_;
  if (hooks_.settings) {
    const ConvertSettings now = Normalized(hooks_.settings());
    s.GlassLev = now.GlassLev;
    s.PastelLev = now.PastelLev;
    s.PastelColor = now.PastelColor;
  }
  return s;
}

bool PackBuilder::makeBlock(int i, LoadedPicture loaded, TZLIB& block) {
  TImgFile entry;
  entry.Name = names_[i];
  int position = kStepsPerPicture * i;
  ScreenImageHooks steps;
  steps.step = [&] { progress(++position, i + 1, names_[i]); };
  if (hooks_.preview) steps.preview = hooks_.preview;
  QString reason = loaded.reason;
  if (!loaded.ok || !MakeScreenImages(entry, loaded.picture, pictureSettings(), steps, &reason)) {
    QStringList lines{QStringLiteral("Image file load error."), folder_ + names_[i]};
    if (!reason.isEmpty()) lines << reason;
    messenger_.show(lines.join(u'\n'));
    return false;
  }
  loaded.picture = Picture();
  block = EncodeEntryBlock(entry, options_.Dither15bitChk);
  return true;
}

bool PackBuilder::writeHeader(QIODevice& out, uint32_t firstBlockOffset) {
  const std::vector<uint8_t> header = BgPackHeader(PackFlags(options_), firstBlockOffset, offsets_);
  return out.seek(0) &&
         out.write(reinterpret_cast<const char*>(header.data()), qint64(header.size())) == qint64(header.size());
}

void PackBuilder::fail(const QString& bilingual, const QString& reason) {
  messenger_.show(Message(bilingual, {result_.packFile, reason}));
  result_.outcome = BuildOutcome::Failed;
}

void PackBuilder::run() {
  if (QFileInfo(folder_).isDir() && !QDir(folder_).isReadable()) {
    messenger_.show(Message(QStringLiteral("Can not read the folder.|フォルダを読み込めませんでした。"), {folder_}));
    result_.outcome = BuildOutcome::Failed;
    return;
  }
  names_ = ListPictures(folder_, ListMode::FilesOnly);
  result_.listed = int(names_.size());
  if (names_.isEmpty()) {
    messenger_.show(Message(
        QStringLiteral("Not found image files in folder.|フォルダの中に画像ファイルがありません。"), {folder_}));
    result_.outcome = BuildOutcome::NoPictures;
    return;
  }
  if (hooks_.started) hooks_.started(names_);
  for (const QString& name : names_) log(name);
  log(kLogSeparator);

  const QString writeError = QStringLiteral("Can not write the background pack.|背景パッケージファイルに書き込めませんでした。");
  PendingFile pending(result_.packFile);
  if (!pending.open())
    return fail(QStringLiteral("Can not create the background pack.|背景パッケージファイルを作成できませんでした。"),
                pending.error());
  QIODevice& out = pending.device();
  offsets_.assign(size_t(names_.size()), 0);
  if (!writeHeader(out, 0)) return fail(writeError, pending.error());
  const uint64_t firstBlockOffset = FirstBlockOffsetFor(offsets_.size());

  maximum_ = kStepsPerPicture * int(names_.size());
  progress(0, 0, {});
  std::vector<uint32_t> written;
  bool cancelled = false;
  std::future<LoadedPicture> next = LoadAhead(folder_ + names_[0]);
  for (int i = 0; i < names_.size() && !cancelled; ++i) {
    log(QStringLiteral("%1/%2 %3").arg(i + 1).arg(names_.size()).arg(names_[i]));
    progress(kStepsPerPicture * i, i + 1, names_[i]);
    LoadedPicture current = next.get();
    if (i + 1 < names_.size()) next = LoadAhead(folder_ + names_[i + 1]);
    TZLIB block;
    try {
      if (makeBlock(i, std::move(current), block)) {
        const qint64 position = out.pos();
        if (position > qint64(std::numeric_limits<uint32_t>::max()))
          return fail(writeError, GetMLStr(QStringLiteral("The file would grow past the 4 GB that its offsets can address.|"
                                                          "ファイルがオフセットで扱える4GBを超えます。")));
        if (!WriteEntryBlock(out, block)) return fail(writeError, pending.error());
        written.push_back(uint32_t(position));
        log(CompressionLogLine(block.PackedSize));
      } else {
        ++result_.failed;
      }
    } catch (const ECompressionError& e) {
      return fail(writeError, QString::fromLatin1(e.what()));
    }
    progress(kStepsPerPicture * (i + 1), i + 1, names_[i]);
    cancelled = cancelRequested();
  }
  progress(0, 0, {});
  if (cancelled) {
    pending.discard();
    result_.outcome = BuildOutcome::Cancelled;
    log(QStringLiteral("Canceled."));
    return;
  }

  if (written.empty())
    return fail(QStringLiteral("None of the pictures could be loaded, so no background pack was written.|"
                               "画像を一枚も読み込めなかったため、背景パッケージファイルは作成されませんでした。"),
                folder_);
  offsets_ = written;
  if (const QString error = closeGaps(pending.file(), firstBlockOffset); !error.isEmpty()) return fail(writeError, error);
  if (!writeHeader(out, uint32_t(FirstBlockOffsetFor(offsets_.size())))) return fail(writeError, pending.error());
  if (const QString error = pending.commit(); !error.isEmpty()) return fail(writeError, error);
  result_.written = int(offsets_.size());
  result_.outcome = BuildOutcome::Written;
  messenger_.show(GetMLStr(QStringLiteral(
      "BG package file \"bgpack.dat\" created.\nPlease copy to tessaro2 folder in your SD card.|"
      "背景パッケージファイル \"bgpack.dat\" を作成しました。\nSDカードのtessaro2フォルダにコピーしてください。")));
  log(QStringLiteral("Complited."));
}

// Pictures that did not load are left out of Count and the offset table. The
// blocks were written after a table with room for every listed picture; they
// move down by the unused table entries so that the first block follows the
// shorter table, and their offsets move with them.
QString PackBuilder::closeGaps(QFile& file, uint64_t blocksStart) {
  const uint64_t shift = blocksStart - FirstBlockOffsetFor(offsets_.size());
  if (shift == 0) return {};
  constexpr qint64 kChunk = 1 << 20;
  QByteArray chunk;
  const qint64 end = file.size();
  for (qint64 from = qint64(blocksStart); from < end; from += kChunk) {
    if (!file.seek(from)) return file.errorString();
    chunk = file.read(std::min(kChunk, end - from));
    if (chunk.isEmpty() || !file.seek(from - qint64(shift)) || file.write(chunk) != chunk.size())
      return file.errorString();
  }
  if (!file.resize(end - qint64(shift))) return file.errorString();
  for (uint32_t& offset : offsets_) offset -= uint32_t(shift);
  return {};
}

void SaveLog(BuildResult& result, Messenger& messenger) {
  PendingFile pending(result.logFile);
  QString error;
  if (pending.open()) {
    const QByteArray text = (result.log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (pending.device().write(text) != text.size()) error = pending.error();
    if (error.isEmpty()) error = pending.commit();
  } else {
    error = pending.error();
  }
  result.logSaved = error.isEmpty();
  if (!result.logSaved)
    messenger.show(Message(QStringLiteral("Can not save the run log.|ログファイルを保存できませんでした。"),
                           {result.logFile, error}));
}

}  // namespace

BuildResult BuildBgPack(const QString& folder, const QString& packFile, const QString& logFile,
                        const ConvertSettings& settings, const BuildHooks& hooks, Messenger& messenger) {
  BuildResult result;
  result.packFile = packFile;
  result.logFile = logFile;
  PackBuilder(folder, settings, hooks, messenger, result).run();
  if (result.outcome == BuildOutcome::Written || result.outcome == BuildOutcome::Cancelled) SaveLog(result, messenger);
  return result;
}
