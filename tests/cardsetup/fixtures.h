// SPDX-License-Identifier: MIT
#pragma once
// Small packages and cards made in code, and an independent reading of what
// lies on a card afterwards.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <ostream>

// Texts in a failed check read as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os) {
  for (const QString& text : list) *os << "\n  \"" << text.toStdString() << '"';
}

namespace fixtures {

inline void WriteFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(data);
}

inline QByteArray ReadFile(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The sum worked out byte by byte, independently of the program's reader.
inline uint32_t ByteSum(const QByteArray& data) {
  uint32_t sum = 0;
  for (int i = 0; i + 3 < data.size(); i += 4)
    sum += uint32_t(uint8_t(data[i])) | uint32_t(uint8_t(data[i + 1])) << 8 | uint32_t(uint8_t(data[i + 2])) << 16 |
           uint32_t(uint8_t(data[i + 3])) << 24;
  return sum;
}

// Every file and folder below root with its content ("<dir>" for folders),
// hidden ones included: a card's state to compare before and after.
inline QMap<QString, QByteArray> Snapshot(const QString& root) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info = it.nextFileInfo();
    tree.insert(QDir(root).relativeFilePath(info.filePath()),
                info.isDir() ? QByteArray("<dir>") : ReadFile(info.filePath()));
  }
  return tree;
}

inline QStringList FilesBelow(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
  files.sort();
  return files;
}

// A package folder: appDir/tessaro2/... and the three boot files beside it.
struct Package {
  QString appDir;                   // ends in "/"
  QMap<QString, QByteArray> files;  // below tessaro2/

  void write() const {
    for (auto it = files.begin(); it != files.end(); ++it) WriteFile(appDir + "tessaro2/" + it.key(), it.value());
    for (const char* boot : {"tessaro2.nds", "tessaro2_DirectBoot.nds", "tessaro2_AltLoader_DKPr27.nds"})
      WriteFile(appDir + boot, QByteArray("new ") + boot);
  }
  // The checksum list as entries, with sums worked out byte by byte.
  QStringList checksums() const {
    QStringList list;
    for (auto it = files.begin(); it != files.end(); ++it)
      list << it.key() << QString::asprintf("%08X", ByteSum(it.value()));
    return list;
  }
};

inline Package SmallPackage(const QString& appDir) {
  Package p;
  p.appDir = appDir;
  p.files = {
      {"version.dat", QByteArray::fromHex("11000202")},
      {"language.set", "932\r\n"},
      {"tessaro2.ini", "[system]\r\n"},
      {"internal/.hidden", "hidden"},
      {"internal/resume.dat", QByteArray(8, '\0')},
      {"language/chrglyph.932", "g932"},
      {"language/messages.437", "m437"},
      {"language/chrglyph.936", "g936"},
      {"language/readme_eng.txt", "readme"},
      {"extlink/plug.nds", "plug"},
      {"extlink/_te.TextEdit.nds", "te"},
      {"launch/calc.nds", "calc"},
      {"launch/VoiceRec/Voice recorder.nds", "vr"},
      {"resettpe/reset.bin", "package reset"},
      {"tfontjpn/font12.glf", "jp"},
      {"tfontchn/font12.glf", "cn"},
      {"ユーザー/名前 の ファイル.txt", "non-ASCII"},
  };
  return p;
}

}  // namespace fixtures
