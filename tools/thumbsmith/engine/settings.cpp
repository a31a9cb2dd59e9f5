// SPDX-License-Identifier: MIT
#include "settings.h"

// Builds the settings table on the first call and returns that same one.
const SettingsTable<ThumbSettings>& ThumbSettingsTable() {
  static const SettingsTable<ThumbSettings> table{{
      {"ConvertSettings", "LargeThumb", &ThumbSettings::LargeThumb, true},
  }};
  return table;
}
