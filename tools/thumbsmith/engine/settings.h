#pragma once
// thumbsmith's settings: section "ConvertSettings" of the settings file.
#include "common/inifile.h"

struct ThumbSettings {
  bool LargeThumb = true;  // also write the 64x48 thumbnails
};

ThumbSettings LoadThumbSettings(const IniFile& ini);
void SaveThumbSettings(const ThumbSettings& settings, IniFile& ini);
