#include "settings.h"

#include <algorithm>

#include "common/inifile.h"

namespace {
constexpr uint32_t kColourMask = 0x00FFFFFF;

int ReadInt(const IniFile& ini, const char* key, int current) {
  return ini.readInteger(kConvertSettingsSection, QLatin1String(key), current);
}
bool ReadBool(const IniFile& ini, const char* key, bool current) {
  return ini.readBool(kConvertSettingsSection, QLatin1String(key), current);
}
void WriteInt(IniFile& ini, const char* key, int value) {
  ini.writeInteger(kConvertSettingsSection, QLatin1String(key), value);
}
void WriteBool(IniFile& ini, const char* key, bool value) {
  ini.writeBool(kConvertSettingsSection, QLatin1String(key), value);
}
}  // namespace

ConvertSettings Normalized(ConvertSettings s) {
  s.GlassLev = std::clamp(s.GlassLev, kGlassLevMin, kGlassLevMax);
  s.PastelLev = std::clamp(s.PastelLev, kPastelLevMin, kPastelLevMax);
  s.PastelColor &= kColourMask;
  s.AutoChangeTimeSecLst = std::clamp(s.AutoChangeTimeSecLst, kAutoChangeListFirst, kAutoChangeListLast);
  return s;
}

ConvertSettings LoadConvertSettings(const IniFile& ini, const ConvertSettings& current) {
  ConvertSettings s;
  s.GlassLev = ReadInt(ini, "GlassLev", current.GlassLev);
  s.PastelLev = ReadInt(ini, "PastelLev", current.PastelLev);
  s.PastelColor = uint32_t(ReadInt(ini, "PastelColor", int(current.PastelColor)));
  s.AutoChangeChk = ReadBool(ini, "AutoChangeChk", current.AutoChangeChk);
  s.AutoChangeTimeSecLst = ReadInt(ini, "AutoChangeTimeSecLst", current.AutoChangeTimeSecLst);
  s.Dither15bitChk = ReadBool(ini, "Dither15bitChk", current.Dither15bitChk);
  s.NotUseFilterWithDesktopChk = ReadBool(ini, "NotUseFilterWithDesktopChk", current.NotUseFilterWithDesktopChk);
  s.NotDrawHelpTextChk = ReadBool(ini, "NotDrawHelpTextChk", current.NotDrawHelpTextChk);
  s.SpaceClippingChk = ReadBool(ini, "SpaceClippingChk", current.SpaceClippingChk);
  s.SSApplyChk = ReadBool(ini, "SSApplyChk", current.SSApplyChk);
  s.SSUseFilterChk = ReadBool(ini, "SSUseFilterChk", current.SSUseFilterChk);
  s.SSNotDrawDaysChk = ReadBool(ini, "SSNotDrawDaysChk", current.SSNotDrawDaysChk);
  s.TopBottomSameImageChk = ReadBool(ini, "TopBottomSameImageChk", current.TopBottomSameImageChk);
  return Normalized(s);
}

void SaveConvertSettings(const ConvertSettings& s, IniFile& ini) {
  WriteInt(ini, "GlassLev", s.GlassLev);
  WriteInt(ini, "PastelLev", s.PastelLev);
  WriteInt(ini, "PastelColor", int(s.PastelColor));
  WriteBool(ini, "AutoChangeChk", s.AutoChangeChk);
  WriteInt(ini, "AutoChangeTimeSecLst", s.AutoChangeTimeSecLst);
  WriteBool(ini, "Dither15bitChk", s.Dither15bitChk);
  WriteBool(ini, "NotUseFilterWithDesktopChk", s.NotUseFilterWithDesktopChk);
  WriteBool(ini, "NotDrawHelpTextChk", s.NotDrawHelpTextChk);
  WriteBool(ini, "SpaceClippingChk", s.SpaceClippingChk);
  WriteBool(ini, "SSApplyChk", s.SSApplyChk);
  WriteBool(ini, "SSUseFilterChk", s.SSUseFilterChk);
  WriteBool(ini, "SSNotDrawDaysChk", s.SSNotDrawDaysChk);
  WriteBool(ini, "TopBottomSameImageChk", s.TopBottomSameImageChk);
}
