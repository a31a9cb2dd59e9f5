// SPDX-License-Identifier: MIT
#include "settings.h"

#include <algorithm>

#include "common/inifile.h"

namespace {
// Moves ConvertSettings between memory and an ini file through one table that ties a section and
// key to a struct member and its design default. Loading starts from the caller's current values,
// overwrites those whose key holds an integer and then normalizes the whole struct. Saving goes
// through the same table but does not normalize, so a caller that needs values in range runs
// Normalized first.
constexpr int kColourMask = 0x00FFFFFF;

// A key counts as missing when the file has no value for it or none that is
// an integer (all thirteen are integers or booleans).
bool Holds(const IniFile& ini, const SettingKey<ConvertSettings>& key) {
  const std::optional<QString> value = ini.value(key.section(), key.key());
  return value && ParseIniInteger(*value).has_value();
}
}  // namespace

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for later callers. The order of its rows is the order of reading.
const SettingsTable<ConvertSettings>& ConvertSettingsTable() {
  using S = ConvertSettings;
  const ConvertSettings design;
  static const SettingsTable<S> table{{
      {"ConvertSettings", "GlassLev", &S::GlassLev, design.GlassLev},
      {"ConvertSettings", "PastelLev", &S::PastelLev, design.PastelLev},
      {"ConvertSettings", "PastelColor", &S::PastelColor, design.PastelColor},
      {"ConvertSettings", "AutoChangeChk", &S::AutoChangeChk, design.AutoChangeChk},
      {"ConvertSettings", "AutoChangeTimeSecLst", &S::AutoChangeTimeSecLst, design.AutoChangeTimeSecLst},
      {"ConvertSettings", "Dither15bitChk", &S::Dither15bitChk, design.Dither15bitChk},
      {"ConvertSettings", "NotUseFilterWithDesktopChk", &S::NotUseFilterWithDesktopChk,
       design.NotUseFilterWithDesktopChk},
      {"ConvertSettings", "NotDrawHelpTextChk", &S::NotDrawHelpTextChk, design.NotDrawHelpTextChk},
      {"ConvertSettings", "SpaceClippingChk", &S::SpaceClippingChk, design.SpaceClippingChk},
      {"ConvertSettings", "SSApplyChk", &S::SSApplyChk, design.SSApplyChk},
      {"ConvertSettings", "SSUseFilterChk", &S::SSUseFilterChk, design.SSUseFilterChk},
      {"ConvertSettings", "SSNotDrawDaysChk", &S::SSNotDrawDaysChk, design.SSNotDrawDaysChk},
      {"ConvertSettings", "TopBottomSameImageChk", &S::TopBottomSameImageChk, design.TopBottomSameImageChk},
  }};
  return table;
}

// The colour is masked, not clamped: 0x01000005 becomes 5, where a clamp would give white. A
// GlassLev of 12 becomes 8 and one of -3 becomes 0.
ConvertSettings Normalized(ConvertSettings s) {
  s.GlassLev = std::clamp(s.GlassLev, kGlassLevMin, kGlassLevMax);
  s.PastelLev = std::clamp(s.PastelLev, kPastelLevMin, kPastelLevMax);
  s.PastelColor &= kColourMask;
  s.AutoChangeTimeSecLst = std::clamp(s.AutoChangeTimeSecLst, kAutoChangeListFirst, kAutoChangeListLast);
  return s;
}

ConvertSettings LoadConvertSettings(const IniFile& ini, const ConvertSettings& current) {
  ConvertSettings s = current;
  for (const SettingKey<ConvertSettings>& key : ConvertSettingsTable().keys())
    if (Holds(ini, key)) key.load(ini, s);
  // This also brings values kept from current into range, not just those read from the file.
  return Normalized(s);
}

void SaveConvertSettings(const ConvertSettings& settings, IniFile& ini) { ConvertSettingsTable().save(settings, ini); }
