// The drive layer: volume types from the file system type and the block
// devices, the drive lines, and which drive is preselected.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "drives.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
TEST(Drives, TypeTextsAreNineCharactersWide) {
  const struct {
    TDriveType type;
    const char* text;
    bool usable;
  } cases[] = {{TDriveType::Unknown, "unknown! ", false}, {TDriveType::NoRoot, "No Root! ", false},
               {TDriveType::Removable, "Removable", true}, {TDriveType::Fixed, "Fixed-HDD", true},
               {TDriveType::Network, "Network  ", true},   {TDriveType::CDROM, "CD-ROM   ", false},
               {TDriveType::RamDisk, "RAM-Disk ", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(DriveTypeText(c.type), QLatin1String(c.text));
    EXPECT_EQ(DriveTypeText(c.type).size(), 9);
    EXPECT_EQ(IsUsableDrive(c.type), c.usable) << c.text;
  }
  EXPECT_EQ(DriveTypeText(TDriveType(99)), "noDefine!");
}

TEST(Drives, VolumesAreClassifiedByFileSystemAndDevice) {
  // A block device tree as the kernel describes it: an SD card in a USB
  // reader (sdb), an internal disk (sda), a disk the kernel calls removable (sdc).
  QTemporaryDir sys;
  const QString devices = sys.path() + "/devices/pci0000:00/";
  WriteFile(devices + "usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb/removable", "0\n");
  WriteFile(devices + "usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1/partition", "1\n");
  WriteFile(devices + "ata1/host0/block/sda/removable", "0\n");
  WriteFile(devices + "ata1/host0/block/sda/sda2/partition", "2\n");
  WriteFile(devices + "ata2/host1/block/sdc/removable", "1\n");
  const QString block = sys.path() + "/class/block";
  QDir().mkpath(block);
  QFile::link(devices + "usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", block + "/sdb1");
  QFile::link(devices + "ata1/host0/block/sda/sda2", block + "/sda2");
  QFile::link(devices + "ata2/host1/block/sdc", block + "/sdc");

  const struct {
    const char* fsType;
    const char* device;
    TDriveType type;
  } cases[] = {
      {"vfat", "/dev/sdb1", TDriveType::Removable},  {"ext4", "/dev/sda2", TDriveType::Fixed},
      {"exfat", "/dev/sdc", TDriveType::Removable},  {"vfat", "/dev/mmcblk0p1", TDriveType::Removable},
      {"iso9660", "/dev/sr0", TDriveType::CDROM},    {"udf", "/dev/sdb1", TDriveType::CDROM},
      {"vfat", "/dev/sr1", TDriveType::CDROM},       {"nfs4", "server:/export", TDriveType::Network},
      {"cifs", "//server/share", TDriveType::Network}, {"fuse.sshfs", "me@host:", TDriveType::Network},
      {"tmpfs", "tmpfs", TDriveType::RamDisk},       {"ramfs", "ramfs", TDriveType::RamDisk},
      {"fuse.other", "other", TDriveType::Unknown},  {"ext4", "/dev/nvme0n1p3", TDriveType::Fixed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifyVolume(c.fsType, c.device, block), c.type) << c.fsType << " " << c.device;

  EXPECT_TRUE(IsPseudoFileSystem("proc", "/proc"));
  EXPECT_TRUE(IsPseudoFileSystem("cgroup2", "/sys/fs/cgroup"));
  EXPECT_TRUE(IsPseudoFileSystem("tmpfs", "/dev/shm"));
  EXPECT_FALSE(IsPseudoFileSystem("tmpfs", "/run/media/user/RAM"));
  EXPECT_FALSE(IsPseudoFileSystem("overlay", "/")) << "a container's root is its system volume";
}

TEST(Drives, ScanListsUsableDrivesAndPreselectsTheOneWithTheShell) {
  QTemporaryDir dir;
  auto volume = [&](const char* name, TDriveType type, const char* label, bool valid = true) {
    QDir().mkpath(dir.path() + "/" + name);
    return TDriveInfo{dir.path() + "/" + name, type, QString::fromUtf8(label), valid};
  };
  const QList<TDriveInfo> volumes{
      volume("cdrom", TDriveType::CDROM, "DISC"),  volume("e", TDriveType::Removable, "SDCARD"),
      volume("empty slot", TDriveType::Removable, "", false), volume("g", TDriveType::Removable, "カード"),
      volume("net", TDriveType::Network, "share"), TDriveInfo{dir.path() + "/gone", TDriveType::Fixed, "", true},
  };
  QList<QPair<int, int>> steps;
  TDriveScan scan = ScanDrives(volumes, [&](int i, int n) { steps << qMakePair(i, n); });
  EXPECT_EQ(scan.lines, (QStringList{dir.path() + "/e Removable [SDCARD]", dir.path() + "/g Removable [カード]",
                                     dir.path() + "/net Network   [share]"}));
  EXPECT_EQ(scan.drives, (QStringList{dir.path() + "/e", dir.path() + "/g", dir.path() + "/net"}));
  EXPECT_EQ(scan.selected, 2) << "no version file anywhere: the last line";
  EXPECT_EQ(steps.first(), qMakePair(0, 6));
  EXPECT_EQ(steps.last(), qMakePair(6, 6));

  WriteFile(dir.path() + "/e/tessaro2/version.dat", QByteArray::fromHex("08000002"));
  EXPECT_EQ(ScanDrives(volumes).selected, 0);
  WriteFile(dir.path() + "/g/tessaro2/version.dat", QByteArray::fromHex("11000202"));
  EXPECT_EQ(ScanDrives(volumes).selected, 1) << "the last drive holding a version file";

  EXPECT_EQ(ScanDrives({volumes[0], volumes[2]}).selected, -1);
  EXPECT_TRUE(ScanDrives({}).lines.isEmpty());
}
}  // namespace
