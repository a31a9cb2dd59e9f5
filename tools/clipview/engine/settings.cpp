// SPDX-License-Identifier: MIT
#include "settings.h"

const SettingsTable<ClipViewSettings>& ClipViewSettingsTable() {
  static const SettingsTable<ClipViewSettings> table{{
      {"global", "ShowInfomationWindow", &ClipViewSettings::ShowInfomationWindow, true},
      {"global", "ShowStatusBar", &ClipViewSettings::ShowStatusBar, true},
  }};
  return table;
}
