// SPDX-License-Identifier: MIT
#pragma once
// Shared plumbing of the libFuzzer targets. A target defines
// LLVMFuzzerTestOneInput and its seeds with TESSARO_FUZZ_SEEDS:
//
//   Seeds MakeSeeds() { return {{"small.bmp", SmallBmp()}}; }
//   TESSARO_FUZZ_SEEDS(MakeSeeds)
//
// Run as "TARGET --write-seeds DIR" it writes its seed corpus into DIR and
// exits; otherwise libFuzzer runs as usual.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace fuzzing {

using Seeds = std::vector<std::pair<QString, QByteArray>>;

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Writes every seed into dir; false (with a line on standard error) when a
// file cannot be written.
inline bool WriteSeeds(const QString& dir, const Seeds& seeds) {
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
    return false;
  }
  for (const auto& [name, bytes] : seeds) {
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      return false;
    }
  }
  return true;
}

// Handles "--write-seeds DIR" before libFuzzer sees the arguments.
inline void HandleSeedRequest(int argc, char** argv, Seeds (*make)()) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--write-seeds") == 0)
      std::exit(WriteSeeds(QString::fromLocal8Bit(argv[i + 1]), make()) ? 0 : 1);
}

// A folder of the process for inputs that the code under test reads from a
// file; removed when the process ends.
inline const QString& ScratchDir() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tessaro-fuzz-XXXXXX"));
  static const QString path = dir.path() + QLatin1Char('/');
  return path;
}

// Writes the input to a file named name in the scratch folder and returns its path.
inline QString InputFile(const QString& name, const QByteArray& bytes) {
  const QString path = ScratchDir() + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
  return path;
}

}  // namespace fuzzing

#define TESSARO_FUZZ_SEEDS(make)                                 \
  extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { \
    fuzzing::HandleSeedRequest(*argc, *argv, make);              \
    return 0;                                                    \
  }
