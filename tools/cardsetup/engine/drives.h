#pragma once
// The drives a card can be installed on: on this system the mounted volumes
// take the place of drive letters. Each gets a type (removable for USB and
// SD card readers, fixed, network, CD-ROM, RAM disk), a label, and a line in
// the drive list: "MOUNTPOINT TYPE [LABEL]". The system's root volume "/" is
// listed but never accepted as a target.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

enum class TDriveType { Unknown, NoRoot, Removable, Fixed, Network, CDROM, RamDisk };

// Nine characters wide: "Removable", "Fixed-HDD", "Network  ", ...
QString DriveTypeText(TDriveType type);
bool IsUsableDrive(TDriveType type);

inline const QString kSystemRoot = QStringLiteral("/");

struct TDriveInfo {
  QString mountPoint;  // no trailing "/" except for the root itself
  TDriveType type = TDriveType::Unknown;
  QString label;
  bool valid = false;  // the volume could be read
};

// The type of a mounted volume from its file system type and device, with
// the block devices described below sysBlock ("/sys/class/block" normally).
TDriveType ClassifyVolume(const QString& fsType, const QString& device, const QString& sysBlock);
// Pseudo file systems (proc, sysfs, cgroup, ...) hold no user files.
bool IsPseudoFileSystem(const QString& fsType, const QString& mountPoint);

// The mounted volumes of this system in path order, pseudo ones left out.
QList<TDriveInfo> MountedDrives();

QString DriveLine(const TDriveInfo& drive);

struct TDriveScan {
  QStringList lines;
  QStringList drives;  // SelectedDrive of each line: its mount point
  int selected = -1;   // the last line holding a version file, else the last line; -1 for none
};
// Lists the usable, readable drives; progress(i, n) before each volume.
TDriveScan ScanDrives(const QList<TDriveInfo>& volumes, const std::function<void(int, int)>& progress = {});
