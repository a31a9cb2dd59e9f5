// SPDX-License-Identifier: MIT
#pragma once
// clipview's two switches, section "global" of its settings file. There is
// no dialog for them; they are edited in the file.
#include "common/settingstable.h"

struct ClipViewSettings {
  bool ShowInfomationWindow = true;  // open the information window under the player
  bool ShowStatusBar = true;         // keep the status bar, and room for it, while playing
};

const SettingsTable<ClipViewSettings>& ClipViewSettingsTable();
