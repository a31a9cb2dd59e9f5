// SPDX-License-Identifier: MIT
// The settings file reader: any file reads without harm, and a value written
// into it reads back the same after the file is written and read again.
#include "common/inifile.h"
#include "fuzzing.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  return {{"crlf.ini", "; comment\r\n[ImageOption]\r\nFormat=2\r\nQuality = $1F\r\n\r\n[Other]\r\nName=\"quoted\"\r\n"},
          {"lf.ini", "[a]\nx=0x10\ny=-3\n[A]\nz=yes"},
          {"bom.ini", "\xEF\xBB\xBF[Main]\r\nLanguage=1\r\nPath=/home/\xE3\x81\x82/\r\n"}};
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzzing::InputFile(QStringLiteral("input.ini"), fuzzing::Bytes(data, size));
  IniFile ini(path);
  ini.readInteger(QStringLiteral("ImageOption"), QStringLiteral("Format"), 0);
  ini.readBool(QStringLiteral("Main"), QStringLiteral("Language"), false);
  ini.writeString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value"));
  ini.writeInteger(QStringLiteral("ImageOption"), QStringLiteral("Quality"), 77);
  // The text save() would write (saving itself syncs to disk, too slow here).
  const IniFile again(fuzzing::InputFile(QStringLiteral("again.ini"), ini.serialize()));
  if (again.readString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString()) != QLatin1String("value") ||
      again.readInteger(QStringLiteral("ImageOption"), QStringLiteral("Quality"), 0) != 77)
    std::abort();
  return 0;
}
