// SPDX-License-Identifier: MIT
#include "settings.h"

#include <algorithm>

// Pairs settings keys with struct members in two tables, each built on its function's first call
// and shared from then on. ClampVolume moves a number outside 0 to 100 to the nearer end, so 130
// gives 100.
const SettingsTable<ClipViewSettings>& ClipViewSettingsTable() {
  static const SettingsTable<ClipViewSettings> table{{
      {"global", "ShowInfomationWindow", &ClipViewSettings::ShowInfomationWindow, true},
      {"global", "ShowStatusBar", &ClipViewSettings::ShowStatusBar, true},
  }};
  return table;
}

const SettingsTable<ClipViewSound>& ClipViewSoundTable() {
  static const SettingsTable<ClipViewSound> table{{
      {"global", "Volume", &ClipViewSound::Volume, 100},
      {"global", "Mute", &ClipViewSound::Mute, false},
  }};
  return table;
}

int ClampVolume(int percent) { return std::clamp(percent, 0, 100); }
