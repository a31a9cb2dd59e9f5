// SPDX-License-Identifier: MIT
#include "run.h"

#include "common/atomicfile.h"
#include "common/lewriter.h"
#include "common/mltext.h"
#include "common/orderedwork.h"
#include "common/pictures.h"
#include "thumbcache.h"
#include "thumbnail.h"

namespace {
// Makes one folder's cache file in two passes over its head. The header and entry table are first
// written with zero offsets to reserve their space, the names follow, then the blocks are appended
// while their offsets are collected in the entries; at the end the head is rewritten with the real
// values and the file is committed. Thumbnails are made by workers, but taken and written in list
// order. Errors go to the messenger, and the outcome tells the caller how the run ended.
void ReportNoPictures(const QString& folder, Messenger& messenger) {
  messenger.error(
      Message(QStringLiteral("Not found image files in folder.|フォルダの中に画像ファイルがありません。"), {folder}));
}

void ReportLoadError(const QString& folder, const QString& name, const QString& reason, Messenger& messenger) {
  QStringList lines{folder + name};
  if (!reason.isEmpty()) lines << reason;
  messenger.error(Message(QStringLiteral("Image file load error.|画像ファイルを読み込めませんでした。"), lines));
}

void ReportWriteError(const QString& file, const QString& reason, Messenger& messenger) {
  messenger.error(Message(
      QStringLiteral("Can not write the thumbnail file.|サムネイルファイルを書き込めませんでした。"), {file, reason}));
}

// The header and entry table with every field 0, then every name record;
// fills each entry's NameOffset and returns DataStart.
uint32_t WriteHeadAndNames(LEWriter& out, QList<TImgFile>& entries) {
  WriteThumbHeader(out, entries, 0);
  for (TImgFile& e : entries) {
    // Offsets count from the end of the 12-byte header: with 2 entries the table ends at 12 + 2 *
    // 16 = 44, so the first name gets 32.
    e.NameOffset = uint32_t(out.position()) - kNameOffsetBase;
    WriteNameRecord(out, e.Name);
  }
  return uint32_t(out.position());
}

// The entry's blocks at the current position; fills its block offsets.
void WriteEntryBlocks(LEWriter& out, const EntryThumbs& thumbs, bool largeThumb, TImgFile& entry) {
  entry.SmallOffset = uint32_t(out.position());
  WriteThumbBlock(out, thumbs.small);
  // Zero tells the reader that the entry has no large block, so it must not be left at a position.
  entry.LargeOffset = largeThumb ? uint32_t(out.position()) : 0;
  if (largeThumb) WriteThumbBlock(out, thumbs.large);
  entry.Reserved = 0;
}
}  // namespace

ThumbResult MakeThumbFile(const ThumbJob& job, const ThumbHooks& hooks, Messenger& messenger) {
  const QString& folder = job.folder;
  ThumbResult result;
  result.folder = folder;
  result.file = folder + QLatin1String(kThumbFileName);

  const QStringList names = ListPictures(folder, ListMode::WithFolders);
  // Pictures that cannot be opened by name get no entry, each with a word.
  for (const QString& name : PicturesWithUndecodableNames(folder)) {
    ReportLoadError(folder, name, UndecodableNameReason(), messenger);
    ++result.unnamed;
  }
  // Undecodable names are reported before this test, so a folder holding only such pictures gives
  // their errors first, then this one, and keeps the default outcome NoPictures.
  if (names.isEmpty()) {
    ReportNoPictures(folder, messenger);
    return result;
  }
  result.entries = int(names.size());
  if (hooks.listed) hooks.listed(names);

  QList<TImgFile> entries;
  for (const QString& name : names) entries.append(TImgFile{name});

  // Set ahead of the work so that every early return below reports a failure; only a stop or a
  // finished commit replaces it.
  result.outcome = ThumbOutcome::Failed;
  AtomicFile file(result.file);
  if (!file.open()) {
    ReportWriteError(result.file, file.error(), messenger);
    return result;
  }
  LEWriter out(file.device());
  const uint32_t dataStart = WriteHeadAndNames(out, entries);

  const bool largeThumb = job.settings.LargeThumb;
  // The job holds references to folder and names, so both must outlive work.
  OrderedWork<EntryThumbs> work(
      size_t(entries.size()),
      [&folder, &names, largeThumb, decode = job.jpegDecode](size_t i) {
        return MakeEntryThumbs(folder, names[qsizetype(i)], largeThumb, decode);
      },
      job.workers);
  try {
    // A write error ends the loop early, so no more thumbnails are taken for a file that cannot be
    // completed.
    for (qsizetype i = 0; i < entries.size() && file.error().isEmpty(); ++i) {
      hooks.report({int(i), int(entries.size()), names[i]});
      const EntryThumbs thumbs = work.take(size_t(i));
      if (!thumbs.loaded) {
        ++result.unloadable;
        ReportLoadError(folder, names[i], thumbs.error, messenger);
      }
      WriteEntryBlocks(out, thumbs, largeThumb, entries[i]);
      // After the last entry no stop is asked for: with 3 entries the question comes after the
      // first and second, and a finished file is still committed.
      const bool more = i + 1 < entries.size();
      if (more && hooks.stopRequested()) {
        result.outcome = ThumbOutcome::Cancelled;
        return result;
      }
    }
  } catch (const ECompressionError& e) {
    messenger.error(QString::fromLatin1(e.what()));
    return result;
  } catch (const std::exception& e) {  // out of memory while packing
    ReportWriteError(result.file, QString::fromLocal8Bit(e.what()), messenger);
    return result;
  }

  QString reason = file.error();
  if (reason.isEmpty()) {
    out.seek(0);
    // The entry count has not changed, so this covers exactly the 12 + 16N bytes reserved before
    // and leaves the names behind them intact.
    WriteThumbHeader(out, entries, dataStart);
    reason = file.commit();
  }
  if (!reason.isEmpty()) {
    ReportWriteError(result.file, reason, messenger);
    return result;
  }
  result.outcome = ThumbOutcome::Written;
  return result;
}
