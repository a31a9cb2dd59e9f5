// SPDX-License-Identifier: MIT
#pragma once
// What an installation copies: the option check boxes of the main window,
// the exclusion rules they stand for, the install list and its size, and the
// texts built from them (space label, drive window's OK caption, the main
// window's top line).
#include <QString>
#include <QStringList>
#include <cstdint>

#include "package.h"

// The check boxes by their names; every one is ticked by default.
struct TInstallOptions {
  bool SetCreateDustBoxFolderChk = true;
  bool SetCreateMemoFolderChk = true;
  bool SetCreateVoiceRecFolderChk = true;
  bool SetInstallExtLinkChk = true;
  bool SetInstallTextEditorChk = true;
  bool SetInstallVoiceRecorderChk = true;
  bool SetInstallSoftMIDIChk = true;
  bool SetInstallLaunchAppChk = true;
  bool Set101FRAChk = true;
  bool Set866RUSChk = true;
  bool Set932JPNChk = true;
  bool Set936CHSChk = true;
  bool Set949KORChk = true;
  bool Set950CHTChk = true;
  bool SetBackupChk = true;

  // The fourteen option boxes in window order, then SetBackupChk.
  static const QStringList& Names();
  bool* find(const QString& name);
  const bool* find(const QString& name) const;
  // Sets a box by name; false for an unknown name.
  bool set(const QString& name, bool ticked);
  // The code-page defaults of a language: Japanese keeps only 932,
  // English all but 932.
  void ApplyLanguageDefaults(int language);
};

struct TInstallSelection {
  TInstallOptions options;
  int language = 0;  // 0 English, 1 Japanese
};

// Name tests compare lower-case names for equality, wherever the entry lies.
bool IsExcludedFolder(const QString& name, const TInstallSelection& selection);
bool IsExcludedFile(const QString& name, const TInstallSelection& selection);

struct TInstallList {
  QStringList entries;  // relative to the package folder, "/" between folders
  uint64_t RequiredBytes = 0;
};
// Walks sourceDir (ending in "/") depth first in the order the file system
// lists it, hidden entries included; folders are entered where they are met.
TInstallList BuildInstallList(const QString& sourceDir, const TInstallSelection& selection);

// bytes / 1024 / 1024 with one decimal, as printf's "%0.1f" writes it.
QString FormatMBytes(uint64_t bytes);
// "Capacity of disk necessary: 35.2MByte." in the chosen language, for the
// space an installation takes (SpaceNeeded of install.h).
QString SpaceLabelText(uint64_t neededBytes);
// The drive window's OK caption for the selected drive.
QString DriveOkCaption(const TDriveState& state, const QString& selectedDrive);
// The main window's top line: the backup box's text for an update, the
// label's text for a new installation. driveRoot ends in "/".
QString BackupCaption(const QString& driveRoot);
QString NewInstallCaption(const QString& driveRoot);
