#include "settings.h"

namespace {
const QString kSection = QStringLiteral("global");
const QString kShowInfoKey = QStringLiteral("ShowInfomationWindow");
const QString kShowStatusKey = QStringLiteral("ShowStatusBar");
}  // namespace

ClipViewSettings LoadClipViewSettings(const IniFile& ini) {
  ClipViewSettings s;
  s.ShowInfomationWindow = ini.readBool(kSection, kShowInfoKey, s.ShowInfomationWindow);
  s.ShowStatusBar = ini.readBool(kSection, kShowStatusKey, s.ShowStatusBar);
  return s;
}

void StoreClipViewSettings(const ClipViewSettings& settings, IniFile& ini) {
  ini.writeBool(kSection, kShowInfoKey, settings.ShowInfomationWindow);
  ini.writeBool(kSection, kShowStatusKey, settings.ShowStatusBar);
}
