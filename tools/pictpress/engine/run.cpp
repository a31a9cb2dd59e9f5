// SPDX-License-Identifier: MIT
#include "run.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/apppaths.h"
#include "common/atomicfile.h"
#include "common/compress.h"
#include "common/inputfile.h"
#include "common/mltext.h"
#include "common/orderedwork.h"
#include "common/pictures.h"
#include "customjpeg.h"
#include "exif.h"
#include "heap.h"
#include "imgdata.h"
#include "ipk.h"
#include "prepare.h"

namespace {
// Quality range of the quality slider; a stored value outside it is taken as
// the nearest end, as the slider itself would show it.
constexpr int kQualityMin = 0, kQualityMax = 100;

PictpressSettings Snapshot(const ConversionHooks& hooks) {
  return hooks.settings ? hooks.settings() : PictpressSettings();
}

// Body format of a position of the image options' format list. An unknown
// position gives the list's default, customjpeg, so that the record stays
// readable; the folder's result notes it and it is reported once, with its
// value, when first met.
uint8_t BodyFormatOf(int listPosition, FolderResult& result, Messenger& messenger) {
  const int bodyFormat = BodyFormatOfListPosition(listPosition);
  if (bodyFormat >= 0) return uint8_t(bodyFormat);
  if (result.unknownFormat != listPosition)
    messenger.error(QStringLiteral("unknown BodyFormat error\n") +
                    GetMLStr(QStringLiteral("ImageOption.Format=%1 names no format; the pictures are written as "
                                            "customjpeg.|ImageOption.Format=%1 は形式ではありません。"
                                            "画像は customjpeg で書き込みます。"))
                        .arg(listPosition));
  result.unknownFormat = listPosition;
  return kBodyJpeg420;
}

// The cover chunk, when the folder has a cover that loads; a cover that does
// not load is left out silently.
bool WriteCover(QIODevice& out, const QString& coverPath) {
  Picture cover;
  if (!LoadPicture(coverPath, cover)) return false;
  WriteCoverChunk(out, PrepareCover(cover));
  return true;
}

// One picture as read from its file, before the settings it is converted
// with are known: the Exif texts are read either way and kept only when the
// picture's settings ask for them.
struct LoadedImage {
  bool loaded = false;
  Picture picture;
  ExifTexts exif;
  QString error;  // the decoder's reason when not loaded (may be empty)
};

// storage: the bytes of a converted picture, for this one to be decoded into;
// file: the memory an earlier file was read into. The file is read once, for
// the decoder and the Exif texts alike.
LoadedImage ReadImageFile(const QString& path, std::vector<uint8_t>&& storage, InputFile& file) {
  LoadedImage image;
  image.picture.bgr = std::move(storage);
  image.loaded = LoadPicture(path, image.picture, file, &image.error);
  if (image.loaded)
    image.exif = ExifOfFile(path, QByteArrayView(file.data(), qsizetype(file.size()))).value_or(ExifTexts{});
  return image;
}

// The pictures of a folder in list order. With more than one worker, two
// pictures are decoded at once on threads of their own, each ahead of the
// picture being converted, but never more than two pictures are held: a
// picture's slot is freed only when the caller hands it back with done().
// At the start both cores decode; afterwards the next picture is decoded
// while the current one is converted. With one worker each picture is read
// when it is taken. The storage of a converted picture is handed back for a
// later one: with two pictures alive the heap could not otherwise reuse it,
// and every picture would fault in fresh pages. So is the memory that files
// are read into.
class FolderReader {
 public:
  FolderReader(const QString& folder, const QStringList& names, unsigned workers) : folder_(folder), names_(names) {
    if (workers > 1)
      ahead_.emplace(
          size_t(names.size()), [this](size_t i) { return readInSlot(i); }, kHeldPictures, kHeldPictures);
  }
  // A reader stopped early (a cancelled or failed folder) frees the workers
  // that wait for a slot, so that they can be joined.
  ~FolderReader() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    slotFreed_.notify_all();
  }
  LoadedImage take(int i) { return ahead_ ? ahead_->take(size_t(i)) : read(size_t(i)); }
  // The caller is done with a taken picture, converted or not.
  void done(Picture&& picture) {
    {
      const std::lock_guard lock(mutex_);
      if (picture.bgr.capacity() > spare_.capacity()) spare_ = std::move(picture.bgr);
      if (held_ > 0) --held_;
    }
    slotFreed_.notify_one();
  }

 private:
  static constexpr unsigned kHeldPictures = 2;

  LoadedImage readInSlot(size_t i) {
    {
      std::unique_lock lock(mutex_);
      slotFreed_.wait(lock, [this] { return stopping_ || held_ < kHeldPictures; });
      if (stopping_) return {};
      ++held_;
    }
    return read(i);
  }

  LoadedImage read(size_t i) {
    std::vector<uint8_t> storage;
    InputFile file;
    {
      const std::lock_guard lock(mutex_);
      storage = std::move(spare_);
      if (!spareFiles_.empty()) {
        file = std::move(spareFiles_.back());
        spareFiles_.pop_back();
      }
    }
    LoadedImage image = ReadImageFile(folder_ + names_[qsizetype(i)], std::move(storage), file);
    const std::lock_guard lock(mutex_);
    spareFiles_.push_back(std::move(file));
    return image;
  }

  const QString folder_;
  const QStringList names_;
  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::vector<uint8_t> spare_;                     // guarded by mutex_
  std::vector<InputFile> spareFiles_;              // one a reading thread at most; guarded by mutex_
  unsigned held_ = 0;                              // pictures being read or not yet done; guarded by mutex_
  bool stopping_ = false;                          // guarded by mutex_
  std::optional<OrderedWork<LoadedImage>> ahead_;  // last: stopped before the rest goes
};

// Moves a read picture into the record (Exif texts only with the Exif flag);
// false, with the decoder's reason, when it did not load.
bool TakeImage(LoadedImage&& image, bool useExif, TImgData& img, QString* reason) {
  if (!image.loaded) {
    *reason = image.error;
    return false;
  }
  img.picture = std::move(image.picture);
  if (useExif) img.exif = std::move(image.exif);
  return true;
}

// A picture left out: noted in the result and, unless the run gathers them
// for its closing message, reported now with its file and the reason.
void NoteUnreadable(const UnreadablePicture& picture, const FolderJob& job, FolderResult& result,
                    Messenger& messenger) {
  result.unreadable << picture;
  if (job.gatherUnreadable) return;
  QStringList lines{picture.path};
  if (!picture.reason.isEmpty()) lines << picture.reason;
  messenger.error(Message(QStringLiteral("Can not load the picture.|画像を読み込めませんでした。"), lines));
}

unsigned ThreadsOf(WorkerCount workers) {
  return workers ? workers : std::max(1u, std::thread::hardware_concurrency());
}

void ReportWriteFailure(const QString& ipkFile, const QString& reason, Messenger& messenger) {
  messenger.error(
      Message(QStringLiteral("Can not write the IPK file.|IPKファイルに書き込めませんでした。"), {ipkFile, reason}));
}

}  // namespace

FolderResult ConvertFolder(const FolderJob& job, const ConversionHooks& hooks, Messenger& messenger) {
  const QString& folder = job.folder;
  const QString& ipkFile = job.ipkFile;
  FolderResult result;
  result.folder = folder;
  result.ipkFile = ipkFile;
  RunProgress progress{job.folderIndex, job.folderCount, folder, ipkFile, 0, 0, {}};
  const ReleaseHeapAtEnd heap;

  if (QFileInfo(folder).isDir() && !QDir(folder).isReadable()) {
    messenger.error(Message(QStringLiteral("Can not read the folder.|フォルダを読み込めませんでした。"), {folder}));
    result.outcome = FolderOutcome::Unreadable;
    return result;
  }
  const PictureList listing = ListPicturesAndCover(folder);
  const QStringList& names = listing.names;
  const QString& coverName = listing.cover;
  result.listed = int(names.size());
  // Pictures that cannot be opened by name are left out, each with a word.
  for (const QString& name : PicturesWithUndecodableNames(folder)) {
    NoteUnreadable({folder + name, UndecodableNameReason()}, job, result, messenger);
    ++result.unnamed;
  }
  progress.pictureCount = result.listed;
  hooks.report(progress);
  if (names.isEmpty()) {
    QStringList lines{folder};
    if (const QString reason = MissingFolderReason(folder); !reason.isEmpty()) lines << reason;
    messenger.error(
        Message(QStringLiteral("can not found image files.|画像ファイルが一つも見つかりませんでした。"), lines));
    result.outcome = FolderOutcome::NoPictures;
    return result;
  }

  // Written beside its final name, which it takes only when complete: a
  // cancelled or failed folder never leaves a half-written package (nor
  // removes an older one) under that name.
  AtomicFile pending(ipkFile);
  if (!pending.open()) {
    messenger.error(Message(QStringLiteral("Can not create the IPK file.|IPKファイルを作成できませんでした。"),
                            {ipkFile, pending.error()}));
    pending.discard();
    result.outcome = FolderOutcome::Failed;
    return result;
  }
  QIODevice& out = pending.device();
  auto fail = [&](const QString& reason) {
    ReportWriteFailure(ipkFile, reason, messenger);
    pending.discard();
    result.outcome = FolderOutcome::Failed;
    return result;
  };
  // A block that could not be compressed: reported, and the package is not
  // written.
  auto compressionFailed = [&](const ECompressionError& e) {
    messenger.error(kCompressionErrorText.arg(e.status));
    pending.discard();
    result.outcome = FolderOutcome::Failed;
    return result;
  };
  std::vector<uint32_t> offsets(size_t(names.size()), 0);
  WriteHeader(out);
  WriteOffsets(out, offsets);
  try {
    if (!coverName.isEmpty()) result.cover = WriteCover(out, folder + coverName);
  } catch (const ECompressionError& e) {
    return compressionFailed(e);
  }

  const unsigned workers = ThreadsOf(job.workers);
  FolderReader reader(folder, names, workers);

  for (int i = 0; i < names.size(); ++i) {
    const PictpressSettings settings = Snapshot(hooks);
    progress.pictureIndex = i + 1;
    progress.pictureName = names[i];
    hooks.report(progress);
    TImgData img;
    img.fileName = names[i];
    img.BodyFormat = BodyFormatOf(settings.Format, result, messenger);
    img.jpeg.SetQuality(std::clamp(settings.customjpeg_QualityBar, kQualityMin, kQualityMax));
    if (hooks.stopRequested()) {
      pending.discard();
      result.outcome = FolderOutcome::Cancelled;
      return result;
    }
    if (QString reason; !TakeImage(reader.take(i), settings.UseExif, img, &reason)) {
      NoteUnreadable({folder + names[i], reason}, job, result, messenger);
      reader.done(std::move(img.picture));
      ++result.skipped;
      continue;
    }
    try {
      PrepareImage(img, settings, messenger, workers);
    } catch (const ECompressionError& e) {
      return compressionFailed(e);
    }
    const qint64 position = out.pos();
    if (position > qint64(std::numeric_limits<uint32_t>::max()))
      return fail(
          GetMLStr(QStringLiteral("The file would grow past the 4 GB that its offsets can address.|"
                                  "ファイルがオフセットで扱える4GBを超えます。")));
    offsets[size_t(i)] = uint32_t(position);
    WriteImageRecord(out, img);
    reader.done(std::move(img.picture));
    if (const QString error = pending.error(); !error.isEmpty()) return fail(error);
    ++result.converted;
  }

  WriteOffsets(out, offsets);
  if (const QString error = pending.commit(); !error.isEmpty()) return fail(error);
  result.outcome = FolderOutcome::Written;
  return result;
}

namespace {
// The closing message names this many unreadable pictures and counts the rest.
constexpr int kUnreadableNamed = 10;

// The packages of a finished run that were not written, one line each.
QStringList NotWritten(const RunResult& run) {
  QStringList lines;
  for (const FolderResult& f : run.folders)
    if (f.outcome != FolderOutcome::Written) lines << f.ipkFile;
  return lines;
}

// What became of the packages: those not written (failed, telling whether
// any was), else the completion when it is asked for; empty when there is
// nothing to tell.
QString PackagesParagraph(const RunResult& run, const QStringList& failed, const QString& outputFolder,
                          bool showCompletion) {
  if (!failed.isEmpty())
    return Message(failed.size() == run.folders.size()
                       ? QStringLiteral("No IPK file was created.|IPKファイルは一つも作成できませんでした。")
                       : QStringLiteral("Some IPK files were not created.|作成できなかったIPKファイルがあります。"),
                   failed);
  if (showCompletion)
    return Message(QStringLiteral("IPK file created.|IPKファイルの作成が完了しました。"), {outputFolder});
  return {};
}

// The pictures left out during the run: the first few by file and reason,
// then how many more; empty when none was.
QString UnreadableParagraph(const RunResult& run) {
  QList<UnreadablePicture> pictures;
  for (const FolderResult& f : run.folders) pictures << f.unreadable;
  if (pictures.isEmpty()) return {};
  QStringList lines;
  for (const UnreadablePicture& p : pictures)
    lines << (p.reason.isEmpty() ? p.path : p.path + QStringLiteral(": ") + p.reason);
  const QString heading = GetMLStr(QStringLiteral("Pictures that could not be read were left out (%1):|"
                                                  "読み込めなかった画像を飛ばしました (%1 枚):"))
                              .arg(pictures.size());
  return (QStringList{heading} + FirstLines(lines, kUnreadableNamed, QStringLiteral("... and %1 more.|…ほか %1 枚。")))
      .join(u'\n');
}
}  // namespace

RunResult RunConversion(const ConversionJob& job, const ConversionHooks& hooks, Messenger& messenger) {
  const QString& outputFolder = job.outputFolder;
  RunResult run;
  // A missing output folder (the default one included) is made with its
  // parents; where that fails, each folder reports the system's reason.
  if (!outputFolder.isEmpty()) QDir().mkpath(outputFolder);
  const int count = int(job.folders.size());
  for (int i = 0; i < count; ++i) {
    const QString folder = WithTrailingSlash(job.folders[i]);
    const FolderResult result = ConvertFolder(
        {folder, IpkFileName(outputFolder, folder), job.workers, i, count, job.gatherUnreadable}, hooks, messenger);
    run.folders << result;
    if (result.outcome == FolderOutcome::Cancelled) {
      run.cancelled = true;
      break;
    }
  }
  // One closing message: the completion only follows a run that wrote every
  // package; gathered pictures are told even after a cancel or in auto mode.
  // It is a failure when a package or a picture is missing.
  const bool judged = !job.autoMode && !run.cancelled;
  const QStringList failed = judged ? NotWritten(run) : QStringList();
  const QString unreadable = job.gatherUnreadable ? UnreadableParagraph(run) : QString();
  QStringList paragraphs{
      judged ? PackagesParagraph(run, failed, outputFolder, Snapshot(hooks).ShowCompletionDialog) : QString(),
      unreadable};
  paragraphs.removeAll(QString());
  if (paragraphs.isEmpty()) return run;
  const QString text = paragraphs.join(QStringLiteral("\n\n"));
  if (!failed.isEmpty() || !unreadable.isEmpty())
    messenger.error(text);
  else
    messenger.show(text);
  return run;
}

namespace {
// Folder paths compare with A-Z turned into a-z, nothing else.
QString AsciiLower(const QString& text) {
  QString lower = text;
  for (QChar& c : lower)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
  return lower;
}
}  // namespace

std::optional<QString> FolderToAdd(const QString& given, const QStringList& listed, QString* error) {
  const QString found = FindFileIgnoringCase(given.endsWith(u'/') ? given.chopped(1) : given);
  if (QFileInfo(found).isFile()) {
    *error = GetMLStr(QStringLiteral("Can not add file. Request folder.\n%1|"
                                     "ファイル単体は追加できません。\nフォルダをドラッグ＆ドロップしてください。\n%1"))
                 .arg(given);
    return std::nullopt;
  }
  const QString path = WithTrailingSlash(given);
  const QString folder = WithTrailingSlash(found);
  if (!QFileInfo(folder).isDir()) {
    *error = GetMLStr(QStringLiteral("not found folder.\n%1|フォルダが見つかりません。\n%1")).arg(path);
    return std::nullopt;
  }
  const QString key = AsciiLower(path);
  for (const QString& other : listed)
    if (AsciiLower(other) == key) return QString();
  if (!ListPictures(folder).isEmpty()) return folder;
  *error = GetMLStr(QStringLiteral("not found image files.\n%1|画像ファイルが見つかりません。\n%1")).arg(path);
  return std::nullopt;
}
