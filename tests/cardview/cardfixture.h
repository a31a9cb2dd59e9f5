// SPDX-License-Identifier: MIT
#pragma once
// A card made in code by the tools' own engines: the shell installed by
// cardsetup's run from a package made here (with its checksum list), the
// boot program patched by driverstamp's patcher, a picture folder with its
// package (pictpress), its thumbnail cache (thumbsmith) and the shell's
// background pack (wallforge), and a video laid out by clippress's writer.
// Nothing on it will go wrong on the console.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "package.h"

struct CardFixture {
  CardFixture();
  QTemporaryDir dir;
  QString app;       // the installer's folder: tessaro2/ and the boot file
  QString card;      // the card's root, no trailing "/"
  QString pictures;  // card + "/pictures/holiday" (the picture folder)
  QString package;   // card + "/pictures/holiday.ipk"
  QString manifest;  // the package's checksum list as a file
  TChecksumList checksums;
  bool built = false;  // every tool did its part
};

class Messenger;
// One run of each picture tool on a folder (ending in "/"), true when it
// wrote its file.
bool MakeThumbCache(const QString& folder, Messenger& messenger);
bool MakePackage(const QString& folder, const QString& package, Messenger& messenger);
bool MakeBgPack(const QString& folder, const QString& packFile, const QString& logFile, Messenger& messenger);

// A program image with the empty DLDI stub (no features, the stub's name).
QByteArray ProgramWithEmptyStub();
void WriteFileBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadFileBytes(const QString& path);
