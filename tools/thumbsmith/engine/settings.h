// SPDX-License-Identifier: MIT
#pragma once
// thumbsmith's settings: section "ConvertSettings" of the settings file.
#include "common/settingstable.h"

struct ThumbSettings {
  bool LargeThumb = true;  // also write the 64x48 thumbnails
};

const SettingsTable<ThumbSettings>& ThumbSettingsTable();
