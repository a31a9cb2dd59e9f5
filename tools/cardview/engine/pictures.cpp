// SPDX-License-Identifier: MIT
#include "pictures.h"

#include <QDir>
#include <memory>

#include "bgpackreader.h"
#include "common/atomicfile.h"
#include "common/inputfile.h"
#include "dpg.h"
#include "dpgcontent.h"
#include "ipkreader.h"
#include "thumbcachereader.h"

namespace {

// Turns a recognised file into a list of labelled pictures and writes such lists out as PNG files.
// PicturesOf opens the file once and picks the lister for its kind; the lister reads the structure
// and gives each picture a decode closure that holds a share of the open source, so it still works
// after the lister has returned. ExportCard runs those closures one by one, widens the results and
// collects the reasons of failures instead of stopping at the first.
QString Numbered(int n, const QString& suffix) {
  return QStringLiteral("%1%2").arg(n, 3, 10, QLatin1Char('0')).arg(suffix);
}

// A file opened once and shared by the decoders of its pictures.
std::shared_ptr<FileSource> OpenShared(const QString& path) {
  // A failed open gives null and drops its reason; PicturesOf then answers with an empty list.
  auto source = std::make_shared<FileSource>();
  QString ignored;
  return source->open(path, &ignored) ? source : nullptr;
}

QList<CardPicture> PackagePictures(const std::shared_ptr<FileSource>& source) {
  QList<CardPicture> pictures;
  // Shared by the closures below, which look up their record by index long after this function has
  // returned.
  auto package = std::make_shared<IpkPackageInfo>(ReadIpkPackage(*source));
  for (size_t i = 0; i < package->records.size(); ++i) {
    const QString name = package->records[i].name;
    const int n = int(i) + 1;
    pictures.append(
        {QStringLiteral("%1 %2").arg(n).arg(name), Numbered(n, QStringLiteral(".png")),
         [source, package, i](QString* error) { return DecodeIpkPicture(*source, package->records[i], error); }});
    // Must directly follow its picture: the window's grid takes the entry after a picture as its
    // icon when the name ends in ".thumb.png".
    pictures.append(
        {QStringLiteral("%1 %2 (thumbnail)").arg(n).arg(name), Numbered(n, QStringLiteral(".thumb.png")),
         [source, package, i](QString* error) { return DecodeIpkThumbnail(*source, package->records[i], 0, error); }});
  }
  if (package->cover)
    pictures.append({QStringLiteral("cover"), QStringLiteral("cover.png"),
                     [source, package](QString* error) { return DecodeIpkCover(*source, *package, error); }});
  return pictures;
}

QList<CardPicture> BgPackPictures(const std::shared_ptr<FileSource>& source) {
  static const char* const kScreens[] = {"top screen", "top screen without a file", "bottom screen"};
  QList<CardPicture> pictures;
  const BgPackInfo pack = ReadBgPack(*source);
  for (size_t e = 0; e < pack.blocks.size(); ++e) {
    // The three images of an entry come from one block, inflated once.
    auto images = std::make_shared<std::optional<ScreenImages>>();
    auto reason = std::make_shared<QString>();
    const BgPackBlock block = pack.blocks[e];
    for (int s = 0; s < 3; ++s) {
      // Numbers run on across entries, three to each: entry e = 1 with s = 2 gives 1 * 3 + 2 + 1 =
      // 6, so "006.png", labelled "2, bottom screen".
      const int n = int(e) * 3 + s + 1;
      pictures.append({QStringLiteral("%1, %2").arg(e + 1).arg(QString::fromLatin1(kScreens[s])),
                       Numbered(n, QStringLiteral(".png")),
                       [source, images, reason, block, s](QString* error) -> std::optional<Pixel15Image> {
                         // Whichever of the three is asked for first does the work for the others.
                         // No images together with a reason means the block was tried and failed,
                         // so it is not tried again.
                         if (!*images && reason->isEmpty()) *images = DecodeBgPackEntry(*source, block, reason.get());
                         if (!*images) {
                           if (error) *error = *reason;
                           return std::nullopt;
                         }
                         return (**images)[size_t(s)];
                       }});
    }
  }
  return pictures;
}

QList<CardPicture> ThumbCachePictures(const std::shared_ptr<FileSource>& source) {
  QList<CardPicture> pictures;
  const ThumbCacheInfo cache = ReadThumbCache(*source);
  for (size_t i = 0; i < cache.entries.size(); ++i) {
    const ThumbCacheBlock block = cache.entries[i].small;
    if (block.packedSize == 0) continue;  // the entry's picture could not be loaded: no thumbnail
    // Counts entries, not thumbnails. When entry 2 has none, the files are 001.png and 003.png,
    // and each number still matches its line in names.txt.
    const int n = int(i) + 1;
    pictures.append({QStringLiteral("%1 %2").arg(n).arg(cache.entries[i].name), Numbered(n, QStringLiteral(".png")),
                     [source, block](QString* error) { return DecodeThumbCacheBlock(*source, block, false, error); }});
  }
  return pictures;
}

QList<CardPicture> VideoPictures(const QString& path, const std::shared_ptr<FileSource>& source) {
  TDpgHeader header;
  int64_t size = 0;
  const uint32_t magic = ReadDpgHeader(path, header, size);
  // A magic of 0 stands for a header that could not be read; like a video without a thumbnail, it
  // gives an empty list.
  if (magic == 0 || !header.HasThumbnail) return {};
  return {{QStringLiteral("thumbnail"), QStringLiteral("thumbnail.png"),
           [source, magic, header](QString* error) { return ReadDpgThumbnail(*source, magic, header, error); }}};
}

QString WritePng(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  AtomicFile out(path);
  if (!out.open()) return out.error();
  if (!image.save(&out.device(), "PNG")) {
    // Gives up the output when encoding fails, so that commit is reached only with a complete PNG.
    out.discard();
    return QStringLiteral("the picture could not be encoded");
  }
  // Empty on success, which is how ExportCard tells a written picture from a failed one.
  return out.commit();
}

QString WriteText(const QByteArray& bytes, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return WriteFileAtomically(path, {bytes});
}

bool ShowsPictures(CardFileKind kind) {
  return kind == CardFileKind::Package || kind == CardFileKind::BgPack || kind == CardFileKind::ThumbCache ||
         kind == CardFileKind::Video;
}

}  // namespace

QList<CardPicture> PicturesOf(const QString& root, const CardFile& file) {
  const QString path = root + u'/' + file.path;
  const auto source = OpenShared(path);
  if (!source) return {};
  switch (file.kind) {
    case CardFileKind::Package:
      return PackagePictures(source);
    case CardFileKind::BgPack:
      return BgPackPictures(source);
    case CardFileKind::ThumbCache:
      return ThumbCachePictures(source);
    case CardFileKind::Video:
      return VideoPictures(path, source);
    case CardFileKind::Program:
    case CardFileKind::LanguageFile:
      break;
  }
  // Reached by programs and language files, which have facts but no pictures.
  return {};
}

QStringList ThumbCacheNames(const QString& path) {
  FileSource source;
  QStringList names;
  if (!source.open(path, nullptr)) return names;
  for (const ThumbCacheEntry& e : ReadThumbCache(source).entries) names << e.name;
  return names;
}

QImage ToImage(const Pixel15Image& image) {
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    // Format_ARGB32 keeps one 32-bit QRgb per pixel, so a scan line can be filled as an array.
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width; ++x) {
      const uint16_t p = image.at(x, y);
      // Widening maps the full range onto the full range: 0 stays 0, 16 becomes 128 | 4 = 132 and
      // 31 becomes 248 | 7 = 255.
      line[x] = qRgba(Widen5(Red5(p)), Widen5(Green5(p)), Widen5(Blue5(p)), image.transparentAt(x, y) ? 0 : 255);
    }
  }
  return out;
}

QStringList ExportCard(const CardReport& report, const QString& outDir, const std::function<bool()>& stop) {
  QStringList failures;
  for (const CardFile& file : report.files) {
    // The card file's own path becomes a folder, so pictures of different files cannot overwrite
    // each other.
    const QString folder = outDir + u'/' + file.path;
    for (const CardPicture& picture : PicturesOf(report.root, file)) {
      // Asked before each picture. A stop returns the failures so far and leaves out the rest,
      // names.txt of the current file included. An empty function is not called.
      if (stop && stop()) return failures;
      QString why;
      const auto image = picture.decode(&why);
      // Without an image, why keeps the decoder's reason; with one, it is replaced by the result
      // of the write.
      if (image) why = WritePng(ToImage(*image), folder + u'/' + picture.fileName);
      if (!why.isEmpty()) failures << QStringLiteral("%1: %2: %3").arg(file.path, picture.label, why);
    }
    if (!file.readsWhole && ShowsPictures(file.kind))
      failures << QStringLiteral("%1: the file does not read whole; what could be read was exported").arg(file.path);
    if (file.kind == CardFileKind::ThumbCache) {
      const QStringList names = ThumbCacheNames(report.root + u'/' + file.path);
      QByteArray text;
      for (const QString& name : names) text += name.toUtf8() + '\n';
      if (const QString why = WriteText(text, folder + QStringLiteral("/names.txt")); !why.isEmpty())
        failures << QStringLiteral("%1: names.txt: %2").arg(file.path, why);
    }
  }
  return failures;
}
