// SPDX-License-Identifier: MIT
#pragma once
// clippress's settings: section "PressSettings" of the settings file. The
// window keeps them there; batch mode reads them and its options override.
#include <QString>

#include "common/settingstable.h"

enum class FitMode { Letterbox = 0, Crop = 1 };

struct PressSettings {
  int DpgVersion = 4;       // 0 to 4
  int FramesPerSecond = 0;  // 1 to 24; 0: the source's rate when it is 24 or less, else 24
  int GopLength = 15;       // frames of a closed GOP
  int VideoKbps = 256;      // the video's bit rate, at most kMaxVideoKbps
  int Quality = 0;          // 1 (best) to 31: a fixed quantiser instead of the bit rate; 0: off
  int Fit = int(FitMode::Letterbox);
  int ThumbAtPercent = 10;  // where the thumbnail is taken, in percent of the length
  int AudioRate = 32000;    // Hz: 32000, 44100, 48000 (MPEG-1) or 16000, 22050, 24000 (MPEG-2)
  int AudioKbps = 128;
  bool Mono = false;
  QString OutputFolder;  // empty: beside each source
};

const SettingsTable<PressSettings>& PressSettingsTable();

// The decoder in the console plays MPEG-1 at 256x192 up to this rate.
inline constexpr int kMaxVideoKbps = 512;
inline constexpr int kMaxFramesPerSecond = 24;
// Slower sources (slideshows) are shown at this rate, pictures repeated.
inline constexpr int kMinFramesPerSecond = 1;

// Why the settings cannot be used (a value out of its range), in the run's
// language; empty when they can.
QString SettingsProblem(const PressSettings& s);
