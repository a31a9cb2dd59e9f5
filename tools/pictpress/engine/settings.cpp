// SPDX-License-Identifier: MIT
#include "settings.h"

#include "common/apppaths.h"
#include "common/inifile.h"
#include "imgdata.h"

// Binds the ini keys to members of PictpressSettings through one table, built on the first call
// and shared afterwards. Loading, saving and the key names given to the command line all go
// through these rows, so a new key needs its row here. The defaults repeat the struct's own
// initialisers, except for the two folders, and must change together with them.
const SettingsTable<PictpressSettings>& PictpressSettingsTable() {
  using S = PictpressSettings;
  static const SettingsTable<S> table{{
      {"System", "ShowCompletionDialog", &S::ShowCompletionDialog, true},
      {"System", "OutputPath", &S::OutputPath, DesktopFolder},
      {"System", "InputPath", &S::InputPath, DesktopFolder},
      {"MaxSize", "Width", &S::MaxWidth, 0},
      {"MaxSize", "Height", &S::MaxHeight, 0},
      {"ThumbnailOption", "Thumb4864_15bit", &S::Thumb4864_15bit, false},
      {"ThumbnailOption", "Thumb192256_15bit", &S::Thumb192256_15bit, true},
      {"ImageOption", "UseExif", &S::UseExif, true},
      {"ImageOption", "Format", &S::Format, int(kFormatListCustomJpeg)},
      {"ImageOption", "zlib_Dither15bitChk", &S::zlib_Dither15bitChk, true},
      {"ImageOption", "customjpeg_QualityBar", &S::customjpeg_QualityBar, 75},
  }};
  return table;
}

PictpressSettings LoadSettings(const IniFile& ini) { return PictpressSettingsTable().load(ini); }

void SaveSettings(const PictpressSettings& s, IniFile& ini) { PictpressSettingsTable().save(s, ini); }

// Spells out just the two size keys; the others are absent from a new file, so LoadSettings gives
// them their table defaults.
QByteArray DefaultSettingsText() {
  return QByteArrayLiteral(
      "; Setting file for pictpress.exe\r\n"
      "\r\n"
      "[System]\r\n"
      "\r\n"
      "[MaxSize]\r\n"
      "\r\n"
      "; The maximum image size is limited.\r\n"
      "; When Width and Height are set to 0, the image size is not limited.\r\n"
      "\r\n"
      "Width=0\r\n"
      "Height=0\r\n");
}

int BodyFormatOfListPosition(int position) {
  switch (position) {
    case kFormatListZlib:
      return kBodyPixel15;
    case kFormatListCustomJpeg:
      return kBodyJpeg420;
    // The ini file can hold any integer: position 2, for instance, gives -1, which is no body
    // format and must be checked for.
    default:
      return -1;
  }
}
