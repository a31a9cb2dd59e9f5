// SPDX-License-Identifier: MIT
#include "settings.h"

#include "common/mltext.h"

// Ties each PressSettings field to a key and a default in the settings file, and checks a filled
// PressSettings against the accepted ranges. The two parts are separate: the table names no
// ranges, so SettingsProblem is what turns down a bad value. The defaults repeat the member
// initialisers in settings.h, so a change has to be made in both places.
const SettingsTable<PressSettings>& PressSettingsTable() {
  static const SettingsTable<PressSettings> table{{
      {"PressSettings", "DpgVersion", &PressSettings::DpgVersion, 4},
      {"PressSettings", "FramesPerSecond", &PressSettings::FramesPerSecond, 0},
      {"PressSettings", "GopLength", &PressSettings::GopLength, 15},
      {"PressSettings", "VideoKbps", &PressSettings::VideoKbps, 256},
      {"PressSettings", "Quality", &PressSettings::Quality, 0},
      {"PressSettings", "Fit", &PressSettings::Fit, int(FitMode::Letterbox)},
      {"PressSettings", "ThumbAtPercent", &PressSettings::ThumbAtPercent, 10},
      {"PressSettings", "AudioRate", &PressSettings::AudioRate, 32000},
      {"PressSettings", "AudioKbps", &PressSettings::AudioKbps, 128},
      {"PressSettings", "Mono", &PressSettings::Mono, false},
      {"PressSettings", "OutputFolder", &PressSettings::OutputFolder, ""},
  }};
  return table;
}

namespace {
bool IsLayer2Rate(int rate) {
  for (int r : {16000, 22050, 24000, 32000, 44100, 48000})
    if (rate == r) return true;
  return false;
}

QString OutOfRange(const char* what, int value) {
  return GetMLStr(QStringLiteral("The setting %1 cannot be %2.|設定 %1 に %2 は使えません。"))
      .arg(QLatin1String(what))
      .arg(value);
}
}  // namespace

// The tests stop at the first value out of range: with GopLength 0 and Quality 40, only GopLength
// is reported.
QString SettingsProblem(const PressSettings& s) {
  if (s.DpgVersion < 0 || s.DpgVersion > 4) return OutOfRange("DpgVersion", s.DpgVersion);
  if (s.FramesPerSecond < 0 || s.FramesPerSecond > kMaxFramesPerSecond)
    return OutOfRange("FramesPerSecond", s.FramesPerSecond);
  if (s.GopLength < 1 || s.GopLength > 300) return OutOfRange("GopLength", s.GopLength);
  if (s.VideoKbps < 32 || s.VideoKbps > kMaxVideoKbps) return OutOfRange("VideoKbps", s.VideoKbps);
  if (s.Quality < 0 || s.Quality > 31) return OutOfRange("Quality", s.Quality);
  // VideoPress casts this int straight to FitMode, so only the two enumerators' values may pass.
  if (s.Fit != int(FitMode::Letterbox) && s.Fit != int(FitMode::Crop)) return OutOfRange("Fit", s.Fit);
  if (s.ThumbAtPercent < 0 || s.ThumbAtPercent > 100) return OutOfRange("ThumbAtPercent", s.ThumbAtPercent);
  if (!IsLayer2Rate(s.AudioRate)) return OutOfRange("AudioRate", s.AudioRate);
  // Only the range is tested; the MP2 encoder can still refuse a rate within it, which
  // AudioPress::open reports.
  if (s.AudioKbps < 32 || s.AudioKbps > 384) return OutOfRange("AudioKbps", s.AudioKbps);
  return {};
}
