// SPDX-License-Identifier: MIT
#pragma once
// The settings of pictpress as kept in pictpress.ini: output and input
// folders, the size limit, the thumbnail forms and the image options. The run
// reads a snapshot of them before every picture.
#include <QString>

#include "common/settingstable.h"

// Positions of the image options' format list and the body format each gives.
enum : int { kFormatListZlib = 0, kFormatListCustomJpeg = 1 };

// The body format the run uses for a format list position (zlib: 15-bit
// pixels; customjpeg: halved colour); -1 for any other position.
int BodyFormatOfListPosition(int position);

struct PictpressSettings {
  // [System]
  bool ShowCompletionDialog = true;
  QString OutputPath;  // folder of the IPK files, ending in "/"
  QString InputPath;   // start folder of the add-folder dialog
  // [MaxSize]: 0 in either disables the limit
  int MaxWidth = 0;
  int MaxHeight = 0;
  // [ThumbnailOption]
  bool Thumb4864_15bit = false;
  bool Thumb192256_15bit = true;
  // [ImageOption]
  bool UseExif = true;
  int Format = kFormatListCustomJpeg;  // list position: 0 zlib, 1 customjpeg
  bool zlib_Dither15bitChk = true;
  int customjpeg_QualityBar = 75;
};

// The eleven keys of pictpress.ini.
const SettingsTable<PictpressSettings>& PictpressSettingsTable();

// Reads every key; a missing key (or a value that is no integer) gives its
// default. OutputPath and InputPath default to the desktop folder.
PictpressSettings LoadSettings(const IniFile& ini);
// Writes every key (booleans as 1/0) into ini; the caller saves the file.
void SaveSettings(const PictpressSettings& settings, IniFile& ini);

// The text of a new pictpress.ini, written when none exists at start-up.
QByteArray DefaultSettingsText();
