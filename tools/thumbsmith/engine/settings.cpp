#include "settings.h"

namespace {
const QString kConvertSettings = QStringLiteral("ConvertSettings");
const QString kLargeThumb = QStringLiteral("LargeThumb");
}  // namespace

ThumbSettings LoadThumbSettings(const IniFile& ini) {
  ThumbSettings s;
  s.LargeThumb = ini.readBool(kConvertSettings, kLargeThumb, s.LargeThumb);
  return s;
}

void SaveThumbSettings(const ThumbSettings& s, IniFile& ini) { ini.writeBool(kConvertSettings, kLargeThumb, s.LargeThumb); }
