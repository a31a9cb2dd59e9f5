// SPDX-License-Identifier: MIT
#include "run.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "common/apppaths.h"
#include "common/atomicfile.h"
#include "common/compress.h"
#include "common/mltext.h"
#include "common/picturereader.h"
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

// storage: the bytes of a converted picture, for this one to be decoded into.
// A JPEG is read as it is decoded, never whole; its Exif texts are read from
// the few bytes that hold them.
LoadedImage ReadImageFile(const QString& path, std::vector<uint8_t>&& storage) {
  LoadedImage image;
  image.picture.bgr = std::move(storage);
  image.loaded = LoadPicture(path, image.picture, &image.error);
  if (image.loaded) image.exif = ReadExif(path).value_or(ExifTexts{});
  return image;
}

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
  PictureReader<LoadedImage> reader(
      size_t(names.size()),
      [&folder, &names](size_t i, std::vector<uint8_t>&& storage) {
        return ReadImageFile(folder + names[qsizetype(i)], std::move(storage));
      },
      workers);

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
    if (QString reason; !TakeImage(reader.take(size_t(i)), settings.UseExif, img, &reason)) {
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
