// SPDX-License-Identifier: MIT
#pragma once
// Where a program keeps its files. A program runs in one of two layouts:
//
//   in place   where it was built (build/bin/): its shipped files in
//              <program's folder>/<tool>-data/, and what it writes (the
//              settings file "<program>.ini", the log "<program>.log", its
//              default outputs) next to it;
//   installed  <prefix>/bin/<program> beside <prefix>/share/tessaro2-tools/:
//              its shipped files in <prefix>/share/tessaro2-tools/<tool>/,
//              found relative to the program so that any prefix works.
//
// An installed program, or one whose folder cannot be written, keeps what it
// writes in the user's folders instead (the XDG base directories):
//   settings  $XDG_CONFIG_HOME/tessaro2-tools/<program>.ini  (~/.config)
//   log       $XDG_STATE_HOME/tessaro2-tools/<program>.log   (~/.local/state)
//   outputs   $XDG_DATA_HOME/tessaro2-tools/<program>/       (~/.local/share)
// "--settings FILE" names another settings file in either layout.
#include <QString>

QString ProgramDir();   // folder of the running executable, ending in "/"
QString ProgramName();  // file name of the running executable, e.g. "pictpress"

enum class ProgramLayout { InPlace, Installed };

// The places of a program living in programDir (ending in "/") under the name
// programName, as the environment stands; nothing is created.
struct ProgramPlaces {
  ProgramLayout layout = ProgramLayout::InPlace;
  bool besideProgram = true;  // what the program writes lies next to it
  QString programDir;
  QString settingsFile;  // the default settings file
  QString logFile;
  QString workDir;  // default folder of outputs, ending in "/"

  QString dataDir(const QString& tool) const;  // the tool's shipped files, ending in "/"
};
ProgramPlaces PlacesOf(const QString& programDir, const QString& programName);

// The places of the running program, as PlacesOf tells them. SettingsPath, LogPath and WorkDir create
// the user folder they name when it is missing.
ProgramPlaces CurrentPlaces();
QString SettingsPath();                     // the settings file of this run
void SetSettingsPath(const QString& path);  // "--settings FILE"; empty restores the default
QString LogPath();
QString WorkDir();
QString ToolDataDir(const QString& tool);

// The user's desktop folder, ending in "/". Where it does not exist, the
// pictures folder, else the home folder.
QString DesktopFolder();

// Appends "/" unless the path already ends in one.
QString WithTrailingSlash(const QString& path);

// Finds a file in its folder without regard to case, as the Windows file
// system would: the exact name when it exists, else the first entry whose
// name differs only in case, else the path unchanged.
QString FindFileIgnoringCase(const QString& path);
