#include "drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

#include "package.h"

namespace {
bool OneOf(const QString& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* n) { return value == QLatin1String(n); });
}

QByteArray ReadSmallFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

// The whole disk of a block device or partition: its folder below sysBlock
// resolved to the device tree, and the parent's for a partition.
QString DiskFolder(const QString& blockName, const QString& sysBlock) {
  const QString entry = sysBlock + u'/' + blockName;
  const QString real = QFileInfo(entry).canonicalFilePath();
  if (real.isEmpty()) return {};
  return QFileInfo::exists(real + QStringLiteral("/partition")) ? QFileInfo(real).path() : real;
}
}  // namespace

QString DriveTypeText(TDriveType type) {
  switch (type) {
    case TDriveType::Unknown: return QStringLiteral("unknown! ");
    case TDriveType::NoRoot: return QStringLiteral("No Root! ");
    case TDriveType::Removable: return QStringLiteral("Removable");
    case TDriveType::Fixed: return QStringLiteral("Fixed-HDD");
    case TDriveType::Network: return QStringLiteral("Network  ");
    case TDriveType::CDROM: return QStringLiteral("CD-ROM   ");
    case TDriveType::RamDisk: return QStringLiteral("RAM-Disk ");
  }
  return QStringLiteral("noDefine!");
}

bool IsUsableDrive(TDriveType type) {
  return type == TDriveType::Removable || type == TDriveType::Fixed || type == TDriveType::Network ||
         type == TDriveType::RamDisk;
}

bool IsPseudoFileSystem(const QString& fsType, const QString& mountPoint) {
  if (OneOf(fsType, {"proc", "sysfs", "devpts", "devtmpfs", "cgroup", "cgroup2", "pstore", "bpf", "securityfs",
                     "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "autofs", "binfmt_misc",
                     "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "squashfs", "fuse.portal",
                     "fuse.gvfsd-fuse"}))
    return true;
  for (const char* system : {"/proc", "/sys", "/dev"})
    if (mountPoint == QLatin1String(system) || mountPoint.startsWith(QLatin1String(system) + u'/')) return true;
  return false;
}

TDriveType ClassifyVolume(const QString& fsType, const QString& device, const QString& sysBlock) {
  if (OneOf(fsType, {"iso9660", "udf"})) return TDriveType::CDROM;
  if (OneOf(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs", "9p", "afs", "ceph"}))
    return TDriveType::Network;
  if (OneOf(fsType, {"tmpfs", "ramfs"})) return TDriveType::RamDisk;
  if (!device.startsWith(QLatin1String("/dev/"))) return TDriveType::Unknown;
  const QString resolved = QFileInfo(device).canonicalFilePath();
  const QString blockName = QFileInfo(resolved.isEmpty() ? device : resolved).fileName();
  if (blockName.startsWith(QLatin1String("sr"))) return TDriveType::CDROM;
  if (blockName.startsWith(QLatin1String("mmcblk"))) return TDriveType::Removable;
  const QString disk = DiskFolder(blockName, sysBlock);
  // USB card readers and sticks, and anything the kernel calls removable.
  if (!disk.isEmpty() && (ReadSmallFile(disk + QStringLiteral("/removable")) == "1" || disk.contains(QLatin1String("/usb"))))
    return TDriveType::Removable;
  return TDriveType::Fixed;
}

QList<TDriveInfo> MountedDrives() {
  QList<TDriveInfo> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString fsType = QString::fromUtf8(volume.fileSystemType());
    if (IsPseudoFileSystem(fsType, volume.rootPath())) continue;
    TDriveInfo drive;
    drive.mountPoint = volume.rootPath();
    drive.type = ClassifyVolume(fsType, QString::fromUtf8(volume.device()), QStringLiteral("/sys/class/block"));
    drive.label = volume.name();
    drive.valid = volume.isValid() && volume.isReady();
    drives << drive;
  }
  std::sort(drives.begin(), drives.end(),
            [](const TDriveInfo& a, const TDriveInfo& b) { return a.mountPoint < b.mountPoint; });
  return drives;
}

QString DriveLine(const TDriveInfo& drive) {
  return drive.mountPoint + u' ' + DriveTypeText(drive.type) + QStringLiteral(" [") + drive.label + u']';
}

TDriveScan ScanDrives(const QList<TDriveInfo>& volumes, const std::function<void(int, int)>& progress) {
  TDriveScan scan;
  int remembered = -1;
  for (int i = 0; i < volumes.size(); ++i) {
    if (progress) progress(i, int(volumes.size()));
    const TDriveInfo& drive = volumes[i];
    if (!IsUsableDrive(drive.type) || !drive.valid || !QFileInfo(drive.mountPoint).isDir()) continue;
    const QString root = drive.mountPoint.endsWith(u'/') ? drive.mountPoint : drive.mountPoint + u'/';
    if (QFileInfo::exists(root + kVersionFile)) remembered = int(scan.lines.size());
    scan.lines << DriveLine(drive);
    scan.drives << drive.mountPoint;
  }
  if (progress) progress(int(volumes.size()), int(volumes.size()));
  if (scan.lines.isEmpty()) return scan;
  scan.selected = remembered >= 0 ? remembered : int(scan.lines.size()) - 1;
  return scan;
}
