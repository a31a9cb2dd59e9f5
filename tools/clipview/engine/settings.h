// SPDX-License-Identifier: MIT
#pragma once
// clipview's settings, section "global" of its settings file: the two
// switches, edited in the file (there is no dialog for them), and, in keys of
// their own written once the user sets them, the volume that Up, Down and M
// set while playing.
#include "common/settingstable.h"

struct ClipViewSettings {
  bool ShowInfomationWindow = true;  // open the information window under the player
  bool ShowStatusBar = true;         // keep the status bar, and room for it, while playing
};

struct ClipViewSound {
  int Volume = 100;  // percent, 0 to 100, in steps of 10 from the keys
  bool Mute = false;
};

const SettingsTable<ClipViewSound>& ClipViewSoundTable();

constexpr int kVolumeStep = 10;
// A stored volume within 0 to 100 percent.
int ClampVolume(int percent);

const SettingsTable<ClipViewSettings>& ClipViewSettingsTable();
