// SPDX-License-Identifier: MIT
#include "run.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "bgpack.h"
#include "common/atomicfile.h"
#include "common/lewriter.h"
#include "common/mltext.h"
#include "common/picturereader.h"
#include "common/pictures.h"
#include "screenimages.h"

namespace {

constexpr int kStepsPerPicture = 6;
const QString kLogSeparator = QStringLiteral("-------------");

// A picture decoded on another thread.
struct LoadedPicture {
  Picture picture;
  QString reason;  // why it did not load
  bool ok = false;
};

// storage: the bytes of a picture done with, for this one to be decoded into.
// A JPEG is read as it is decoded, never whole.
LoadedPicture LoadOnePicture(const QString& path, std::vector<uint8_t>&& storage) {
  LoadedPicture loaded;
  loaded.picture.bgr = std::move(storage);
  try {
    loaded.ok = LoadPicture(path, loaded.picture, &loaded.reason);
  } catch (const std::bad_alloc&) {
    loaded = LoadedPicture();
    loaded.reason =
        GetMLStr(QStringLiteral("Not enough memory to decode the picture.|画像を展開するメモリが足りません。"));
  }
  return loaded;
}

// Copies the bytes from position from to the end of in onto out.
bool CopyRest(QIODevice& in, qint64 from, LEWriter& out) {
  constexpr qint64 kChunk = 1 << 20;
  if (!in.seek(from)) return false;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    if (chunk.isEmpty()) return false;
    out.write(chunk);
  }
  return true;
}

// The run's state between the steps.
class PackBuilder {
 public:
  PackBuilder(const BuildJob& job, const BuildHooks& hooks, Messenger& messenger, BuildResult& result)
      : folder_(job.folder),
        options_(Normalized(job.settings)),
        lastBlockStart_(job.lastBlockStart),
        hooks_(hooks),
        messenger_(messenger),
        result_(result) {}

  void run();

 private:
  void log(const QString& line) {
    result_.log << line;
    if (hooks_.log) hooks_.log(line);
  }
  void progress(int position, int index, const QString& name) {
    hooks_.report({position, maximum_, index, int(names_.size()), name});
  }
  bool cancelRequested() const { return hooks_.stopRequested(); }
  // The options as the run started, with the filters that stand now.
  ConvertSettings pictureSettings() const;
  // Makes picture i's screen images and writes its block; false when the
  // picture did not load or cannot be scaled to the screens.
  // sourceDone is called once the full picture is no longer read (after it
  // is fitted, or when it cannot be).
  bool writeBlock(int i, LoadedPicture& loaded, LEWriter& out, const std::function<void()>& sourceDone);
  void writeHeader(LEWriter& out, uint32_t firstBlockOffset);
  // Writes the finished pack: the header with the real offsets, in place
  // when every picture has its block, else into a new file whose shorter
  // table the blocks follow. Returns the failure's reason, or empty.
  QString finish(AtomicFile& pending, LEWriter& out, uint64_t blocksStart);
  void fail(const QString& bilingual, const QString& reason);
  // The outcome is known: the hook hears it before the messages that tell it.
  void end(BuildOutcome outcome) {
    result_.outcome = outcome;
    if (hooks_.ended) hooks_.ended(outcome);
  }

  QString folder_;
  ConvertSettings options_;
  uint64_t lastBlockStart_;
  const BuildHooks& hooks_;
  Messenger& messenger_;
  BuildResult& result_;
  QStringList names_;
  std::vector<uint32_t> offsets_;  // of the blocks written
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

bool PackBuilder::writeBlock(int i, LoadedPicture& loaded, LEWriter& out, const std::function<void()>& sourceDone) {
  TImgFile entry;
  entry.Name = names_[i];
  int position = kStepsPerPicture * i;
  ScreenImageHooks steps;
  steps.step = [&] { progress(++position, i + 1, names_[i]); };
  steps.preview = hooks_.preview;
  steps.fitted = sourceDone;
  QString reason = loaded.reason;
  if (!loaded.ok || !MakeScreenImages(entry, loaded.picture, pictureSettings(), steps, &reason)) {
    sourceDone();
    messenger_.error(ImageLoadErrorMessage(folder_ + names_[i], reason));
    return false;
  }
  entry.Offset = uint32_t(out.position());
  log(CompressionLogLine(WriteEntryBlock(out, entry, options_.Dither15bitChk)));
  offsets_.push_back(entry.Offset);
  return true;
}

void PackBuilder::writeHeader(LEWriter& out, uint32_t firstBlockOffset) {
  out.write(BgPackHeader(PackFlags(options_), firstBlockOffset, offsets_));
}

QString PackBuilder::finish(AtomicFile& pending, LEWriter& out, uint64_t blocksStart) {
  const uint64_t firstBlockOffset = FirstBlockOffsetFor(offsets_.size());
  if (firstBlockOffset == blocksStart) {
    if (!out.seek(0)) return pending.error();
    writeHeader(out, uint32_t(firstBlockOffset));
    return pending.error().isEmpty() ? pending.commit() : pending.error();
  }
  // Pictures that did not load are left out of Count and the table, so the
  // blocks move down by the unused table entries.
  const uint32_t shift = uint32_t(blocksStart - firstBlockOffset);
  for (uint32_t& offset : offsets_) offset -= shift;
  AtomicFile compact(result_.packFile);
  if (!compact.open()) return compact.error();
  LEWriter compactOut(compact.device());
  writeHeader(compactOut, uint32_t(firstBlockOffset));
  if (!CopyRest(pending.device(), qint64(blocksStart), compactOut))
    return pending.error().isEmpty() ? QStringLiteral("Cannot read back the unfinished pack.") : pending.error();
  if (!compact.error().isEmpty()) return compact.error();
  return compact.commit();
}

void PackBuilder::fail(const QString& bilingual, const QString& reason) {
  end(BuildOutcome::Failed);
  messenger_.error(Message(bilingual, {result_.packFile, reason}));
}

void PackBuilder::run() {
  if (const QString reason = MissingFolderReason(folder_); !reason.isEmpty()) {
    end(BuildOutcome::NoPictures);
    messenger_.error(QStringList{reason, folder_}.join(u'\n'));
    return;
  }
  if (QFileInfo(folder_).isDir() && !QDir(folder_).isReadable()) {
    end(BuildOutcome::Failed);
    messenger_.error(Message(QStringLiteral("Can not read the folder.|フォルダを読み込めませんでした。"), {folder_}));
    return;
  }
  names_ = ListPictures(folder_, ListMode::FilesOnly);
  result_.listed = int(names_.size());
  // Pictures that cannot be opened by name are left out, each with a word.
  for (const QString& name : PicturesWithUndecodableNames(folder_)) {
    messenger_.error(ImageLoadErrorMessage(folder_ + name, UndecodableNameReason()));
    ++result_.failed;
  }
  if (names_.isEmpty()) {
    end(BuildOutcome::NoPictures);
    messenger_.error(Message(
        QStringLiteral("Not found image files in folder.|フォルダの中に画像ファイルがありません。"), {folder_}));
    return;
  }
  if (hooks_.started) hooks_.started(names_);
  for (const QString& name : names_) log(name);
  log(kLogSeparator);

  const QString writeError =
      QStringLiteral("Can not write the background pack.|背景パッケージファイルに書き込めませんでした。");
  AtomicFile pending(result_.packFile);
  if (!pending.open())
    return fail(QStringLiteral("Can not create the background pack.|背景パッケージファイルを作成できませんでした。"),
                pending.error());
  LEWriter out(pending.device());
  // The header with zero offsets holds the place of the finished one.
  offsets_.assign(size_t(names_.size()), 0);
  writeHeader(out, 0);
  offsets_.clear();
  const uint64_t blocksStart = FirstBlockOffsetFor(size_t(names_.size()));

  maximum_ = kStepsPerPicture * int(names_.size());
  progress(0, 0, {});
  bool cancelled = false;
  PictureReader<LoadedPicture> reader(
      size_t(names_.size()),
      [this](size_t i, std::vector<uint8_t>&& storage) {
        return LoadOnePicture(folder_ + names_[qsizetype(i)], std::move(storage));
      },
      std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 0; i < names_.size() && !cancelled; ++i) {
    log(QStringLiteral("%1/%2 %3").arg(i + 1).arg(names_.size()).arg(names_[i]));
    progress(kStepsPerPicture * i, i + 1, names_[i]);
    LoadedPicture current = reader.take(size_t(i));
    bool handedBack = false;
    // The full picture goes back to the reader as soon as it is fitted, so
    // that the next picture is decoded into its memory meanwhile.
    const std::function<void()> sourceDone = [&] {
      if (!std::exchange(handedBack, true)) reader.done(std::move(current.picture));
    };
    // A block starting past the 32-bit offset would be found at the wrapped
    // offset: the shell would read the wrong bytes.
    if (uint64_t(out.position()) > lastBlockStart_)
      return fail(writeError,
                  GetMLStr(QStringLiteral("The pack would grow past the 4 GB that its offsets can address at this "
                                          "picture:\n%1|"
                                          "この画像でファイルがオフセットで扱える4GBを超えます:\n%1"))
                      .arg(folder_ + names_[i]));
    try {
      if (!writeBlock(i, current, out, sourceDone)) ++result_.failed;
    } catch (const ECompressionError& e) {
      return fail(writeError, QString::fromLatin1(e.what()));
    }
    if (const QString error = pending.error(); !error.isEmpty()) return fail(writeError, error);
    progress(kStepsPerPicture * (i + 1), i + 1, names_[i]);
    cancelled = cancelRequested();
  }
  progress(0, 0, {});
  if (cancelled) {
    pending.discard();
    end(BuildOutcome::Cancelled);
    log(QStringLiteral("Canceled."));
    return;
  }
  if (offsets_.empty())
    return fail(QStringLiteral("None of the pictures could be loaded, so no background pack was written.|"
                               "画像を一枚も読み込めなかったため、背景パッケージファイルは作成されませんでした。"),
                folder_);
  if (const QString error = finish(pending, out, blocksStart); !error.isEmpty()) return fail(writeError, error);
  result_.written = int(offsets_.size());
  end(BuildOutcome::Written);
  log(QStringLiteral("Complited."));
}

// The log's lines with CR LF line ends, UTF-8.
void SaveLog(BuildResult& result, Messenger& messenger) {
  const QString error = WriteFileAtomically(
      result.logFile, {(result.log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()});
  result.logSaved = error.isEmpty();
  if (!result.logSaved)
    messenger.error(Message(QStringLiteral("Can not save the run log.|ログファイルを保存できませんでした。"),
                            {result.logFile, error}));
}

}  // namespace

QString ImageLoadErrorMessage(const QString& path, const QString& reason) {
  QStringList lines{path};
  if (!reason.isEmpty()) lines << reason;
  return Message(kImageLoadError, lines);
}

QString BuildCompletionText(const BuildResult& result) {
  QString text = GetMLStr(QStringLiteral("BG package file created:|背景パッケージファイルを作成しました:")) + u'\n' +
                 QDir::toNativeSeparators(result.packFile) + u'\n' +
                 GetMLStr(QStringLiteral("Pictures in the pack: %1|パッケージ内の画像: %1枚")).arg(result.written);
  if (result.failed > 0)
    text += u'\n' + GetMLStr(QStringLiteral("Pictures left out (not loaded): %1|読み込めずに除外した画像: %1枚"))
                        .arg(result.failed);
  return text + u'\n' +
         GetMLStr(QStringLiteral("Please copy it to the tessaro2 folder in your SD card.|"
                                 "SDカードのtessaro2フォルダにコピーしてください。"));
}

BuildResult BuildBgPack(const BuildJob& job, const BuildHooks& hooks, Messenger& messenger) {
  BuildResult result;
  result.packFile = job.packFile;
  result.logFile = job.logFile;
  PackBuilder(job, hooks, messenger, result).run();
  if (result.outcome == BuildOutcome::Written || result.outcome == BuildOutcome::Cancelled) SaveLog(result, messenger);
  return result;
}
