// SPDX-License-Identifier: MIT
#pragma once
// The drives a card can be installed on: on this system the mounted volumes
// take the place of drive letters. The list is worked out from facts: the
// mount table (in its order, later lines being newer mounts), what the kernel
// tells of each block device (removable, on a USB or MMC bus, optical), and
// what each mounted volume tells (label, size, free space, the shell on it).
// Gathering the facts reads the system; everything after is a plain function
// of them, so the choice can be tried on any made-up system.
//
// System mounts (/proc, /sys, /dev, /run, /boot, /tmp, ...) are left out; a
// card mounted by the desktop under /run/media/USER/ stays. Each volume gets
// a type (removable for USB and SD card readers, fixed, network, CD-ROM, RAM
// disk) and a line: "MOUNTPOINT TYPE [LABEL] SIZE (FREE free)". Volumes that
// can never be a target are not listed: the system's root "/", read-only
// mounts and volumes smaller than the package.
//
// A volume is asked for its facts (statfs) on a thread of its own: a stale
// network or FUSE mount may not answer at all, and one that has not answered
// within kVolumeAnswerLimit is left out instead of holding the search.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

enum class TDriveType { Unknown, NoRoot, Removable, Fixed, Network, CDROM, RamDisk };

// Nine characters wide: "Removable", "Fixed-HDD", "Network  ", ...
QString DriveTypeText(TDriveType type);
bool IsUsableDrive(TDriveType type);

inline const QString kSystemRoot = QStringLiteral("/");

// One line of the mount table (/proc/self/mountinfo).
struct TMountEntry {
  QString deviceNumber;  // "MAJOR:MINOR" of the mounted device
  QString mountPoint;
  QString fsType;
  QString device;         // the mount source: "/dev/sdb1", "tmpfs", "server:/export", ...
  bool readOnly = false;  // mounted "ro", or its file system is
  bool operator==(const TMountEntry&) const = default;
};
// The readable lines of a mount table, in its order; malformed lines are skipped.
QList<TMountEntry> ParseMountTable(const QByteArray& text);

enum class TDeviceBus { Other, Usb, Mmc };
// The kernel's description of the disk a block device belongs to.
struct TBlockDevice {
  bool removable = false;  // the disk's "removable" attribute (card readers, sticks)
  TDeviceBus bus = TDeviceBus::Other;
  bool optical = false;  // a CD or DVD drive
};
// The block device of a mount from the kernel's device tree below sysRoot
// ("/sys" normally): by its device number, else by the device's name.
TBlockDevice ReadBlockDevice(const TMountEntry& mount, const QString& sysRoot);

// What a mounted volume tells about itself.
struct TVolumeFacts {
  bool readable = false;  // a folder whose file system answers (not an empty card reader slot)
  QString label;
  qint64 bytesTotal = -1;  // -1: not known
  qint64 bytesFree = -1;
  bool holdsShell = false;  // tessaro2/version.dat is on it
};
TVolumeFacts ReadVolumeFacts(const QString& mountPoint);

// How long a volume may take to tell its facts.
inline constexpr std::chrono::milliseconds kVolumeAnswerLimit{2000};
using VolumeReader = std::function<TVolumeFacts(const QString& mountPoint)>;
// The facts of every mount point, each read by read on a thread of its own,
// all at once. Returns when all have answered or limit has passed: a volume
// that has not answered by then is not readable (its thread is left to end
// whenever its file system answers; nothing waits for it).
QHash<QString, TVolumeFacts> ReadVolumesWithin(const QStringList& mountPoints, std::chrono::milliseconds limit,
                                               const VolumeReader& read = ReadVolumeFacts);

struct TDriveFacts {
  QList<TMountEntry> mounts;             // in the mount table's order
  QHash<QString, TBlockDevice> devices;  // by TMountEntry::device
  QHash<QString, TVolumeFacts> volumes;  // by mount point
};

// Pseudo file systems (proc, sysfs, cgroup, ...) hold no user files.
bool IsPseudoFileSystem(const QString& fsType, const QString& mountPoint);
// The system's own places (/run, /run/user/UID, /dev/shm, /boot/efi, /tmp,
// ...), whatever is mounted there; the desktop's /run/media/USER/NAME is not one.
bool IsSystemMount(const QString& mountPoint);
// The type of a mounted volume from its file system type and its block
// device (null when the mount has none or the kernel tells nothing).
TDriveType ClassifyVolume(const TMountEntry& mount, const TBlockDevice* device);

struct TDriveInfo {
  QString mountPoint;  // no trailing "/" except for the root itself
  TDriveType type = TDriveType::Unknown;
  QString label;
  bool valid = false;       // the volume could be read
  bool holdsShell = false;  // tessaro2/version.dat is on it
  qint64 bytesTotal = -1;   // -1: not known, and not shown
  qint64 bytesFree = -1;
  bool readOnly = false;
};

// The candidate volumes in mount order (newest last): system and pseudo
// mounts left out, a mount point mounted over shown once, as its newest mount.
QList<TDriveInfo> DrivesFromFacts(const TDriveFacts& facts);
// The facts of this system, and the drives they give.
TDriveFacts ReadDriveFacts();
QList<TDriveInfo> MountedDrives();

QString DriveLine(const TDriveInfo& drive);

struct TDriveScan {
  QStringList lines;
  QStringList drives;  // SelectedDrive of each line: its mount point
  // The newest removable volume holding the shell, else the newest removable
  // volume; -1 when no removable volume is listed (the user then chooses).
  int selected = -1;
};
// Whether a drive can ever take an installation of packageBytes: a usable
// type, readable, writable, not the system's root, and (when its size is
// known) not smaller than the package.
bool CanBeTarget(const TDriveInfo& drive, qint64 packageBytes);
// Lists the drives that CanBeTarget; progress(i, n) before each volume.
TDriveScan ScanDrives(const QList<TDriveInfo>& volumes, qint64 packageBytes = 0,
                      const std::function<void(int, int)>& progress = {});
