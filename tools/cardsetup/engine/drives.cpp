// SPDX-License-Identifier: MIT
#include "drives.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/mltext.h"
#include "package.h"

namespace {
bool OneOf(const QString& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == QLatin1String(n); });
}

// The added slash keeps the match to whole path parts: "/dev/shm" is below "/dev", "/devices" is
// not. The folder must come without a trailing "/".
bool IsAtOrBelow(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + u'/');
}

// Trimmed because kernel attribute files end in a line feed. A file that cannot be opened gives an
// empty array, so comparing it with "1" or "5" simply fails.
QByteArray ReadSmallFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The mount table writes space, tab, line feed and backslash in names as a
// backslash and three octal digits.
QString Unescape(const QByteArray& field) {
  QByteArray text;
  for (qsizetype i = 0; i < field.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
        IsOctalDigit(field[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space. One escape is one byte, so the UTF-8 decoding
      // waits until the whole name is together.
      text += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return QString::fromUtf8(text);
}

// Whole options are compared, so "errors=remount-ro" does not count as "ro".
bool HoldsReadOnly(const QByteArray& options) { return options.split(',').contains("ro"); }

// "ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS"
std::optional<TMountEntry> ParseMountLine(const QByteArray& line) {
  const QList<QByteArray> fields = line.split(' ');
  // Six fixed fields come first and the number of optional ones varies, so the lone "-" is
  // searched from index 6. Finding it also proves that fields[0] to fields[5] exist.
  const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
  if (separator < 0 || separator + 2 >= fields.size()) return std::nullopt;
  // The first option list belongs to this mount, the one after the source to the file system; "ro"
  // in either makes the volume unwritable. A line that ends after the source is still accepted.
  const bool readOnly =
      HoldsReadOnly(fields[5]) || (separator + 3 < fields.size() && HoldsReadOnly(fields[separator + 3]));
  TMountEntry entry{QString::fromLatin1(fields[2]), Unescape(fields[4]), Unescape(fields[separator + 1]),
                    Unescape(fields[separator + 2]), readOnly};
  if (!entry.mountPoint.startsWith(u'/') || entry.fsType.isEmpty()) return std::nullopt;
  return entry;
}

// The kernel's device folder of a mount: by device number, else by the name
// of the device node.
QString SysDeviceFolder(const TMountEntry& mount, const QString& blockName, const QString& sysRoot) {
  const QString byNumber = QFileInfo(sysRoot + QStringLiteral("/dev/block/") + mount.deviceNumber).canonicalFilePath();
  // With an empty number the path would be the folder /dev/block itself, which exists, hence the
  // second test. File systems such as btrfs report a number that has no entry there; those go on
  // to the name.
  if (!byNumber.isEmpty() && !mount.deviceNumber.isEmpty()) return byNumber;
  if (blockName.isEmpty()) return {};
  return QFileInfo(sysRoot + QStringLiteral("/class/block/") + blockName).canonicalFilePath();
}

// Sizes the way a card's box gives them: one decimal in the largest unit
// (MB, GB, TB; 1 GB = 1024 MB) that keeps the number at 1 or more.
QString FormatVolumeSize(qint64 bytes) {
  // 1610612736 bytes are 1536 MB; that is not below 1024, so one division gives "1.5 GB". From TB
  // on there is no larger unit and the number just grows.
  double value = double(bytes) / (1 << 20);
  const char* unit = "MB";
  for (const char* larger : {"GB", "TB"}) {
    if (value < 1024) break;
    value /= 1024;
    unit = larger;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, unit);
  return QString::fromLatin1(text);
}
}  // namespace

QString DriveTypeText(TDriveType type) {
  switch (type) {
    case TDriveType::Unknown:
      return QStringLiteral("unknown! ");
    case TDriveType::NoRoot:
      return QStringLiteral("No Root! ");
    case TDriveType::Removable:
      return QStringLiteral("Removable");
    case TDriveType::Fixed:
      return QStringLiteral("Fixed-HDD");
    case TDriveType::Network:
      return QStringLiteral("Network  ");
    case TDriveType::CDROM:
      return QStringLiteral("CD-ROM   ");
    case TDriveType::RamDisk:
      return QStringLiteral("RAM-Disk ");
  }
  // Reached only by a value that matches no enumerator.
  return QStringLiteral("noDefine!");
}

bool IsUsableDrive(TDriveType type) {
  return type == TDriveType::Removable || type == TDriveType::Fixed || type == TDriveType::Network ||
         type == TDriveType::RamDisk;
}

QList<TMountEntry> ParseMountTable(const QByteArray& text) {
  QList<TMountEntry> mounts;
  for (const QByteArray& line : text.split('\n'))
    if (const auto entry = ParseMountLine(line)) mounts << *entry;
  return mounts;
}

// The device name gives a first guess that stands even without a kernel folder; the folder's path
// and attributes then refine it. A missing folder is no error.
TBlockDevice ReadBlockDevice(const TMountEntry& mount, const QString& sysRoot) {
  QString blockName;
  if (mount.device.startsWith(QLatin1String("/dev/"))) {
    // A source such as /dev/mapper/NAME is a link; the kernel lists the device under the name of
    // the node it leads to. If the node does not exist, the name is used as written.
    const QString resolved = QFileInfo(mount.device).canonicalFilePath();
    blockName = QFileInfo(resolved.isEmpty() ? mount.device : resolved).fileName();
  }
  TBlockDevice device;
  // Readers built into a laptop are MMC hosts; their cards are mmcblk devices.
  if (blockName.startsWith(QLatin1String("mmcblk"))) device.bus = TDeviceBus::Mmc;
  device.optical = blockName.startsWith(QLatin1String("sr"));
  const QString folder = SysDeviceFolder(mount, blockName, sysRoot);
  if (folder.isEmpty()) return device;
  // A partition's folder holds a "partition" file and lies inside its disk's folder. The
  // attributes read below belong to the disk, so sdb1 has to be taken back to sdb.
  const QString disk = QFileInfo::exists(folder + QStringLiteral("/partition")) ? QFileInfo(folder).path() : folder;
  device.removable = ReadSmallFile(disk + QStringLiteral("/removable")) == "1";
  // The resolved path names every parent device, so the bus shows in it. USB overrides an Mmc
  // guessed from the name; a path with neither keeps that guess.
  if (disk.contains(QLatin1String("/usb")))
    device.bus = TDeviceBus::Usb;
  else if (disk.contains(QLatin1String("/mmc_host/")))
    device.bus = TDeviceBus::Mmc;
  // SCSI peripheral type 5: a CD or DVD drive (which also calls itself removable).
  device.optical = device.optical || QFileInfo(disk).fileName().startsWith(QLatin1String("sr")) ||
                   ReadSmallFile(disk + QStringLiteral("/device/type")) == "5";
  return device;
}

TVolumeFacts ReadVolumeFacts(const QString& mountPoint) {
  TVolumeFacts facts;
  const QStorageInfo storage(mountPoint);
  // These calls can block on a dead mount, which is why ReadVolumesWithin runs this function on a
  // separate thread. When the test fails, the sizes stay at -1.
  facts.readable = QFileInfo(mountPoint).isDir() && storage.isValid() && storage.isReady();
  if (!facts.readable) return facts;
  facts.label = storage.name();
  facts.bytesTotal = storage.bytesTotal();
  facts.bytesFree = storage.bytesAvailable();
  const QString root = mountPoint.endsWith(u'/') ? mountPoint : mountPoint + u'/';
  facts.holdsShell = QFileInfo::exists(root + kVersionFile);
  return facts;
}

// The mount points must be distinct: answers are stored by mount point and their number is
// compared with the length of the list, so a repeated one would make the call wait for the full
// limit.
QHash<QString, TVolumeFacts> ReadVolumesWithin(const QStringList& mountPoints, std::chrono::milliseconds limit,
                                               const VolumeReader& read) {
  // Shared with the reading threads, which may outlive this call.
  struct Answers {
    std::mutex mutex;
    std::condition_variable arrived;
    QHash<QString, TVolumeFacts> facts;
  };
  // Each thread holds its own reference, so one that answers after the limit still writes into
  // live memory.
  const auto answers = std::make_shared<Answers>();
  for (const QString& mountPoint : mountPoints)
    std::thread([answers, read, mountPoint] {
      // Read before the mutex is taken; a volume that hangs here would otherwise block the other
      // threads and the caller.
      const TVolumeFacts facts = read(mountPoint);
      const std::lock_guard<std::mutex> lock(answers->mutex);
      answers->facts.insert(mountPoint, facts);
      answers->arrived.notify_all();
    }).detach();
  std::unique_lock<std::mutex> lock(answers->mutex);
  // The condition is tested before the first wait, so an empty list returns at once.
  answers->arrived.wait_for(lock, limit, [&] { return answers->facts.size() >= mountPoints.size(); });
  // Copied with the lock still held, since late threads may go on inserting.
  QHash<QString, TVolumeFacts> facts = answers->facts;
  for (const QString& mountPoint : mountPoints)
    if (!facts.contains(mountPoint)) facts.insert(mountPoint, TVolumeFacts{});  // did not answer: not readable
  return facts;
}

bool IsPseudoFileSystem(const QString& fsType, const QString& mountPoint) {
  if (OneOf(fsType, {"proc",       "sysfs",  "devpts",     "devtmpfs", "cgroup",      "cgroup2",
                     "pstore",     "bpf",    "securityfs", "debugfs",  "tracefs",     "configfs",
                     "fusectl",    "mqueue", "hugetlbfs",  "autofs",   "binfmt_misc", "efivarfs",
                     "rpc_pipefs", "nsfs",   "selinuxfs",  "squashfs", "fuse.portal", "fuse.gvfsd-fuse"}))
    return true;
  // The place is tested as well as the type: a tmpfs is not in the list above, but one on /dev/shm
  // is still left out.
  for (const char* system : {"/proc", "/sys", "/dev"})
    if (IsAtOrBelow(mountPoint, QLatin1String(system))) return true;
  return false;
}

bool IsSystemMount(const QString& mountPoint) {
  // The desktop mounts cards as /run/media/USER/NAME on some systems.
  static const QString desktopMedia = QStringLiteral("/run/media/");
  // Has to come before the loop, where "/run" would match. "/run/media/USER/CARD" leaves
  // "USER/CARD" with one slash and is kept; "/run/media/USER" leaves none and counts as a system
  // mount.
  if (mountPoint.startsWith(desktopMedia) && mountPoint.mid(desktopMedia.size()).count(u'/') >= 1) return false;
  for (const char* system : {"/boot", "/dev", "/efi", "/etc", "/proc", "/run", "/snap", "/sys", "/tmp", "/usr", "/var"})
    if (IsAtOrBelow(mountPoint, QLatin1String(system))) return true;
  return false;
}

// The order of the tests decides. Optical comes first because CD drives also report themselves
// removable; network and RAM file systems come before the "/dev/" test, which their sources would
// fail.
TDriveType ClassifyVolume(const TMountEntry& mount, const TBlockDevice* device) {
  if (OneOf(mount.fsType, {"iso9660", "udf"}) || (device && device->optical)) return TDriveType::CDROM;
  if (OneOf(mount.fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ceph"}))
    return TDriveType::Network;
  if (OneOf(mount.fsType, {"tmpfs", "ramfs"})) return TDriveType::RamDisk;
  // What is left without a device node, such as an unlisted FUSE driver, becomes Unknown, and
  // IsUsableDrive refuses that.
  if (!mount.device.startsWith(QLatin1String("/dev/"))) return TDriveType::Unknown;
  // Card readers and sticks: whatever the kernel calls removable, and every
  // disk on a USB or MMC bus, wherever it is mounted.
  if (device && (device->removable || device->bus != TDeviceBus::Other)) return TDriveType::Removable;
  return TDriveType::Fixed;
}

QList<TDriveInfo> DrivesFromFacts(const TDriveFacts& facts) {
  QList<TDriveInfo> drives;
  for (const TMountEntry& mount : facts.mounts) {
    if (IsPseudoFileSystem(mount.fsType, mount.mountPoint) || IsSystemMount(mount.mountPoint)) continue;
    // The older entry is removed and the new one appended, so the list stays in mount order and
    // ScanDrives can take the last match as the newest.
    drives.removeIf([&](const TDriveInfo& older) { return older.mountPoint == mount.mountPoint; });
    const auto device = facts.devices.constFind(mount.device);
    // A mount point without facts gets the defaults: not readable, sizes unknown.
    const TVolumeFacts volume = facts.volumes.value(mount.mountPoint);
    // Filled by position: the order must follow the fields of TDriveInfo. Two swapped flags or
    // sizes would still compile.
    drives << TDriveInfo{
        mount.mountPoint,  ClassifyVolume(mount, device == facts.devices.constEnd() ? nullptr : &*device),
        volume.label,      volume.readable,
        volume.holdsShell, volume.bytesTotal,
        volume.bytesFree,  mount.readOnly};
  }
  return drives;
}

TDriveFacts ReadDriveFacts() {
  TDriveFacts facts;
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  // If the table cannot be opened, the list stays empty and no drives are found.
  if (table.open(QIODevice::ReadOnly)) facts.mounts = ParseMountTable(table.readAll());
  QStringList asked;
  for (const TMountEntry& mount : facts.mounts) {
    // System mounts are never asked: a stale one could keep the search waiting.
    if (IsPseudoFileSystem(mount.fsType, mount.mountPoint) || IsSystemMount(mount.mountPoint)) continue;
    if (mount.device.startsWith(QLatin1String("/dev/")))
      facts.devices.insert(mount.device, ReadBlockDevice(mount, QStringLiteral("/sys")));
    // A place mounted over appears twice in the table but is asked once, as ReadVolumesWithin
    // requires.
    if (!asked.contains(mount.mountPoint)) asked << mount.mountPoint;
  }
  facts.volumes = ReadVolumesWithin(asked, kVolumeAnswerLimit);
  return facts;
}

QList<TDriveInfo> MountedDrives() { return DrivesFromFacts(ReadDriveFacts()); }

QString DriveLine(const TDriveInfo& drive) {
  QString line = drive.mountPoint + u' ' + DriveTypeText(drive.type);
  // A volume without a label shows none, rather than an empty "[]".
  if (!drive.label.isEmpty()) line += QStringLiteral(" [") + drive.label + u']';
  // A total of 0 is a file system that tells no size (some FUSE drivers).
  if (drive.bytesTotal > 0 && drive.bytesFree >= 0)
    line += u' ' + GetMLStr(QStringLiteral("%1 (%2 free)|%1（空き %2）"))
                       .arg(FormatVolumeSize(drive.bytesTotal), FormatVolumeSize(drive.bytesFree));
  return line;
}

// Free space is not looked at here, because an old installation on the drive may be deleted first;
// the installation compares it later. With packageBytes 0 no volume is too small.
bool CanBeTarget(const TDriveInfo& drive, qint64 packageBytes) {
  if (!IsUsableDrive(drive.type) || !drive.valid || drive.readOnly || drive.mountPoint == kSystemRoot) return false;
  // A size of 0 is a file system that tells none (some FUSE drivers).
  return drive.bytesTotal <= 0 || drive.bytesTotal >= packageBytes;
}

TDriveScan ScanDrives(const QList<TDriveInfo>& volumes, qint64 packageBytes,
                      const std::function<void(int, int)>& progress) {
  TDriveScan scan;
  // Both are indexes into scan.lines, not into volumes, as skipped drives get no line.
  int newestRemovable = -1, newestWithShell = -1;
  for (int i = 0; i < volumes.size(); ++i) {
    if (progress) progress(i, int(volumes.size()));
    const TDriveInfo& drive = volumes[i];
    if (!CanBeTarget(drive, packageBytes)) continue;
    if (drive.type == TDriveType::Removable) {
      // Taken before the line is appended, so it is the index that line will get. Later volumes
      // overwrite earlier ones, which makes the newest win.
      newestRemovable = int(scan.lines.size());
      if (drive.holdsShell) newestWithShell = newestRemovable;
    }
    scan.lines << DriveLine(drive);
    scan.drives << drive.mountPoint;
  }
  if (progress) progress(int(volumes.size()), int(volumes.size()));
  scan.selected = newestWithShell >= 0 ? newestWithShell : newestRemovable;
  return scan;
}
