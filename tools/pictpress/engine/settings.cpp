#include "settings.h"

#include "common/apppaths.h"
#include "common/inifile.h"
#include "imgdata.h"

namespace {
const QString kSystem = QStringLiteral("System");
const QString kMaxSize = QStringLiteral("MaxSize");
const QString kThumbnailOption = QStringLiteral("ThumbnailOption");
const QString kImageOption = QStringLiteral("ImageOption");
}  // namespace

PictpressSettings LoadSettings(const IniFile& ini) {
  PictpressSettings s;
  s.ShowCompletionDialog = ini.readBool(kSystem, QStringLiteral("ShowCompletionDialog"), true);
  s.OutputPath = ini.readString(kSystem, QStringLiteral("OutputPath"), DesktopFolder());
  s.InputPath = ini.readString(kSystem, QStringLiteral("InputPath"), DesktopFolder());
  s.MaxWidth = ini.readInteger(kMaxSize, QStringLiteral("Width"), 0);
  s.MaxHeight = ini.readInteger(kMaxSize, QStringLiteral("Height"), 0);
  s.Thumb4864_15bit = ini.readBool(kThumbnailOption, QStringLiteral("Thumb4864_15bit"), false);
  s.Thumb192256_15bit = ini.readBool(kThumbnailOption, QStringLiteral("Thumb192256_15bit"), true);
  s.UseExif = ini.readBool(kImageOption, QStringLiteral("UseExif"), true);
  s.Format = ini.readInteger(kImageOption, QStringLiteral("Format"), kFormatListCustomJpeg);
  s.zlib_Dither15bitChk = ini.readBool(kImageOption, QStringLiteral("zlib_Dither15bitChk"), true);
  s.customjpeg_QualityBar = ini.readInteger(kImageOption, QStringLiteral("customjpeg_QualityBar"), 75);
  return s;
}

void SaveSettings(const PictpressSettings& s, IniFile& ini) {
  ini.writeBool(kSystem, QStringLiteral("ShowCompletionDialog"), s.ShowCompletionDialog);
  ini.writeString(kSystem, QStringLiteral("OutputPath"), s.OutputPath);
  ini.writeString(kSystem, QStringLiteral("InputPath"), s.InputPath);
  ini.writeInteger(kMaxSize, QStringLiteral("Width"), s.MaxWidth);
  ini.writeInteger(kMaxSize, QStringLiteral("Height"), s.MaxHeight);
  ini.writeBool(kThumbnailOption, QStringLiteral("Thumb4864_15bit"), s.Thumb4864_15bit);
  ini.writeBool(kThumbnailOption, QStringLiteral("Thumb192256_15bit"), s.Thumb192256_15bit);
  ini.writeBool(kImageOption, QStringLiteral("UseExif"), s.UseExif);
  ini.writeInteger(kImageOption, QStringLiteral("Format"), s.Format);
  ini.writeBool(kImageOption, QStringLiteral("zlib_Dither15bitChk"), s.zlib_Dither15bitChk);
  ini.writeInteger(kImageOption, QStringLiteral("customjpeg_QualityBar"), s.customjpeg_QualityBar);
}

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
    case kFormatListZlib: return kBodyPixel15;
    case kFormatListCustomJpeg: return kBodyJpeg420;
    default: return -1;
  }
}
