#pragma once
// Where a program keeps its files: the settings file "<program>.ini" and the
// log "<program>.log" next to the running executable. When the program's
// folder cannot be written, the settings file lives in the user's
// configuration folder instead. "--settings FILE" names another file.
#include <QString>

QString ProgramDir();   // folder of the running executable, ending in "/"
QString ProgramName();  // file name of the running executable, e.g. "pictpress"

QString SettingsPath();  // the settings file of this run
void SetSettingsPath(const QString& path);  // "--settings FILE"; empty restores the default
QString LogPath();       // ProgramDir() + ProgramName() + ".log"

// The user's desktop folder, ending in "/". Where it does not exist, the
// pictures folder, else the home folder.
QString DesktopFolder();

// Appends "/" unless the path already ends in one.
QString WithTrailingSlash(const QString& path);

// Finds a file in its folder without regard to case, as the Windows file
// system would: the exact name when it exists, else the first entry whose
// name differs only in case, else the path unchanged.
QString FindFileIgnoringCase(const QString& path);
