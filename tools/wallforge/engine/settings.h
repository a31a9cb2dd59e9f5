// SPDX-License-Identifier: MIT
#pragma once
// The settings of wallforge as kept in wallforge.ini, section
// "ConvertSettings": the two filter sliders, the pastel colour and the
// options window's boxes. The pack's header takes its option bits from them.
#include <QString>
#include <cstdint>

#include "common/settingstable.h"

// Ranges of the controls that hold the values.
constexpr int kGlassLevMin = 0, kGlassLevMax = 8;
constexpr int kPastelLevMin = 0, kPastelLevMax = 256;
// AutoChangeTimeSecLst holds a list index: 0 is "1" minute ... 14 is "15".
constexpr int kAutoChangeListFirst = 0, kAutoChangeListLast = 14;

// A colour value 0x00BBGGRR (red in the low byte).
constexpr int kWhite = 0x00FFFFFF;

// Default members are the controls' design states (the first start).
struct ConvertSettings {
  int GlassLev = 5;          // GlassLevBar position, 0 to 8
  int PastelLev = 96;        // PastelLevBar position, 0 to 256
  int PastelColor = kWhite;  // 0x00BBGGRR
  bool AutoChangeChk = true;
  int AutoChangeTimeSecLst = 2;  // list index, 0 to 14 ("3" minutes by default)
  bool Dither15bitChk = true;
  bool NotUseFilterWithDesktopChk = true;
  bool NotDrawHelpTextChk = true;
  bool SpaceClippingChk = true;
  bool SSApplyChk = true;
  bool SSUseFilterChk = true;
  bool SSNotDrawDaysChk = false;
  bool TopBottomSameImageChk = true;

  bool operator==(const ConvertSettings&) const = default;
};

// The thirteen keys in the order they are read and written, with the
// controls' design states as defaults.
const SettingsTable<ConvertSettings>& ConvertSettingsTable();

// Reads the thirteen keys in the order of the settings file. A missing key
// (or a value that is no integer) keeps its value in current: the state of
// the control at the time of reading. Values outside a control's range are
// taken as the nearest value the control can show.
ConvertSettings LoadConvertSettings(const IniFile& ini, const ConvertSettings& current = {});
// Writes the thirteen keys in the same order (booleans as 1/0) into ini; the
// caller saves the file.
void SaveConvertSettings(const ConvertSettings& settings, IniFile& ini);

// The values as the controls can hold them: sliders and the interval list
// clamped into their ranges, the colour reduced to its 24 bits.
ConvertSettings Normalized(ConvertSettings settings);
