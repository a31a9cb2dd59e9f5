#include "run.h"

#include <QSaveFile>

#include "common/mltext.h"
#include "common/orderedwork.h"
#include "common/pictures.h"
#include "thumbcache.h"
#include "thumbnail.h"

namespace {
// The language half of a bilingual text, followed by more lines.
QString Message(const QString& bilingual, const QStringList& lines) {
  return (QStringList{GetMLStr(bilingual)} + lines).join(u'\n');
}

void ReportNoPictures(const QString& folder, Messenger& messenger) {
  messenger.show(Message(QStringLiteral("Not found image files in folder.|フォルダの中に画像ファイルがありません。"),
                         {folder}));
}

void ReportLoadError(const QString& folder, const QString& name, const QString& reason, Messenger& messenger) {
  QStringList lines{folder + name};
  if (!reason.isEmpty()) lines << reason;
  messenger.show(Message(QStringLiteral("Image file load error.|画像ファイルを読み込めませんでした。"), lines));
}

void ReportWriteError(const QString& file, const QString& reason, Messenger& messenger) {
  messenger.show(Message(QStringLiteral("Can not write the thumbnail file.|サムネイルファイルを書き込めませんでした。"),
                         {file, reason}));
}

// The cache file while it is written: a temporary file in the folder that
// replaces "_tsthumb.dat" only when complete. Destroyed uncommitted, it
// leaves nothing behind and the older cache as it was.
class CacheFile {
 public:
  explicit CacheFile(const QString& path) : file_(path) {}

  bool open() { return file_.open(QIODevice::WriteOnly); }
  bool write(const ByteWriter& bytes) {
    const auto& b = bytes.bytes();
    return file_.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())) == qint64(b.size());
  }
  bool rewind() { return file_.seek(0); }
  bool commit() { return file_.commit(); }
  QString error() const { return file_.errorString(); }

 private:
  QSaveFile file_;
};

// The header and entry table, then every name record; fills each entry's
// NameOffset and returns DataStart.
uint32_t WriteHeadAndNames(CacheFile& file, QList<TImgFile>& entries, bool& ok) {
  ByteWriter head;
  WriteThumbHeader(head, entries, 0);
  const uint32_t namesStart = NameRecordsStart(uint32_t(entries.size()));
  ByteWriter names;  // starts at namesStart, a multiple of 4
  for (TImgFile& e : entries) {
    e.NameOffset = namesStart + uint32_t(names.position()) - kNameOffsetBase;
    WriteNameRecord(names, e.Name);
  }
  ok = file.write(head) && file.write(names);
  return namesStart + uint32_t(names.position());
}

// The entry's blocks at file position pos; fills its block offsets.
ByteWriter EntryBlocks(const EntryThumbs& thumbs, bool largeThumb, uint32_t pos, TImgFile& entry) {
  ByteWriter blocks;
  entry.SmallOffset = pos;
  WriteThumbBlock(blocks, thumbs.small);
  entry.LargeOffset = largeThumb ? pos + uint32_t(blocks.position()) : 0;
  if (largeThumb) WriteThumbBlock(blocks, thumbs.large);
  entry.Reserved = 0;
  return blocks;
}
}  // namespace

ThumbResult MakeThumbFile(const QString& folder, const ThumbSettings& settings, const ThumbHooks& hooks,
                          Messenger& messenger) {
  ThumbResult result;
  result.folder = folder;
  result.file = folder + QLatin1String(kThumbFileName);

  const QStringList names = ListPictures(folder, ListMode::WithFolders);
  if (names.isEmpty()) {
    ReportNoPictures(folder, messenger);
    return result;
  }
  result.entries = int(names.size());
  if (hooks.listed) hooks.listed(names);

  QList<TImgFile> entries;
  for (const QString& name : names) entries.append(TImgFile{name});

  result.outcome = ThumbOutcome::Failed;
  CacheFile file(result.file);
  if (!file.open()) {
    ReportWriteError(result.file, file.error(), messenger);
    return result;
  }
  bool ok = true;
  uint32_t pos = WriteHeadAndNames(file, entries, ok);
  const uint32_t dataStart = pos;

  const bool largeThumb = settings.LargeThumb;
  OrderedWork<EntryThumbs> work(
      size_t(entries.size()),
      [&folder, &names, largeThumb, decode = hooks.jpegDecode](size_t i) {
        return MakeEntryThumbs(folder, names[qsizetype(i)], largeThumb, decode);
      },
      hooks.workers);
  try {
    for (qsizetype i = 0; ok && i < entries.size(); ++i) {
      if (hooks.progress) hooks.progress({int(i), int(entries.size()), names[i]});
      const EntryThumbs thumbs = work.take(size_t(i));
      if (!thumbs.loaded) {
        ++result.unloadable;
        ReportLoadError(folder, names[i], thumbs.error, messenger);
      }
      const ByteWriter blocks = EntryBlocks(thumbs, largeThumb, pos, entries[i]);
      ok = file.write(blocks);
      pos += uint32_t(blocks.position());
      const bool more = i + 1 < entries.size();
      if (ok && more && hooks.stopRequested && hooks.stopRequested()) {
        result.outcome = ThumbOutcome::Stopped;
        return result;
      }
    }
  } catch (const ECompressionError& e) {
    messenger.show(QString::fromLatin1(e.what()));
    return result;
  } catch (const std::exception& e) {  // out of memory while packing
    ReportWriteError(result.file, QString::fromLocal8Bit(e.what()), messenger);
    return result;
  }

  ByteWriter head;
  WriteThumbHeader(head, entries, dataStart);
  ok = ok && file.rewind() && file.write(head) && file.commit();
  if (!ok) {
    ReportWriteError(result.file, file.error(), messenger);
    return result;
  }
  result.outcome = ThumbOutcome::Written;
  return result;
}
