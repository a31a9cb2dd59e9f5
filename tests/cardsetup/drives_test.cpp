// SPDX-License-Identifier: MIT
// The drive layer: the mount table, the block devices and volumes as the
// kernel describes them, the volume types, the drive lines, and which drive
// is preselected on a given system.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "common/mltext.h"
#include "drives.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// Checks how a mount table in text form becomes a list of drive lines with one of them
// preselected, first stage by stage and then joined. ParseMountTable yields the entries,
// ReadBlockDevice and ClassifyVolume tell each entry's type, ReadVolumesWithin gathers labels and
// sizes, and DrivesFromFacts and ScanDrives turn all of it into lines and an index. The input is
// canned table text, a device tree built in a temporary folder and a stub volume reader, so the
// expected lines do not depend on the disks of the machine that runs the tests. A few checks do
// ask the real file system, but only about a temporary folder.
constexpr qint64 kMiB = qint64(1) << 20, kGiB = qint64(1) << 30;

// The language is state outside the fixture, and one test switches it to Japanese without
// switching back. It is therefore set before each test and reset after it, or the English lines
// expected elsewhere would depend on the order of the tests.
class Drives : public ::testing::Test {
 protected:
  void SetUp() override { SetMLType(kMLEnglish); }
  void TearDown() override { ResetMLState(); }
};

// The blanks that pad a type text to nine characters belong to the text and are kept in the
// finished line: a share without a label reads "/mnt/nas Network  ", trailing blanks included.
// Trimming them would break the lines expected further down.
TEST_F(Drives, TypeTextsAreNineCharactersWide) {
  const struct {
    TDriveType type;
    const char* text;
    bool usable;
  } cases[] = {{TDriveType::Unknown, "unknown! ", false},  {TDriveType::NoRoot, "No Root! ", false},
               {TDriveType::Removable, "Removable", true}, {TDriveType::Fixed, "Fixed-HDD", true},
               {TDriveType::Network, "Network  ", true},   {TDriveType::CDROM, "CD-ROM   ", false},
               {TDriveType::RamDisk, "RAM-Disk ", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(DriveTypeText(c.type), QLatin1String(c.text));
    EXPECT_EQ(DriveTypeText(c.type).size(), 9);
    EXPECT_EQ(IsUsableDrive(c.type), c.usable) << c.text;
  }
  // A number outside the enumeration still gives nine characters. This text differs from the one
  // for TDriveType::Unknown, which is a proper value.
  EXPECT_EQ(DriveTypeText(TDriveType(99)), "noDefine!");
}

// Seven of the twelve rows come out, in table order. A row that cannot be used is dropped by
// itself and does not end the reading: the rows after "garbage" are still expected.
TEST_F(Drives, TheMountTableIsReadLineByLine) {
  // The doubled backslashes are C++ escapes, so the parser sees a backslash and three digits: \040
  // becomes a space, \011 a tab and \134 a backslash. In /dev/a\b no octal digits follow, so the
  // backslash stays.
  const QByteArray table =
      // The kernel's own example: one optional field before the separator.
      "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      // No optional field; a space, a tab and a backslash written as octal escapes.
      "40 29 8:17 / /media/user/MY\\040CARD\\011x\\134y rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
      // Two optional fields, a name in UTF-8, and a backslash that escapes nothing.
      "41 29 179:1 / /media/user/\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89 rw shared:5 master:2 - exfat /dev/a\\b rw\n"
      "42 29 0:50 / relative/point rw - tmpfs tmpfs rw\n"  // not a path
      "43 29 0:51 / /mnt/x rw shared:1 tmpfs tmpfs rw\n"   // no separator
      "44 29 0:52 / /mnt/y rw - tmpfs\n"                   // no source
      "\n"
      "garbage\n"
      // Read-only: the mount itself, or its file system.
      "46 29 8:33 / /mnt/ro ro,nosuid - vfat /dev/sdc1 rw\n"
      "47 29 7:1 / /mnt/image rw,nosuid - squashfs /dev/loop1 ro,errors=continue\n"
      "48 29 0:54 / /mnt/role rw,nosuid - tmpfs role rw,errors=ro-remount\n"
      "45 29 0:53 / /run/user/1000 rw,nosuid - tmpfs tmpfs rw,mode=700";  // no final line feed
  // The last member is the read-only flag, left at its default where a row omits it. Either option
  // list can set it: row 46 has "ro" on the mount, row 47 only on the file system. Row 48 guards
  // against a loose search, since "ro" there is merely the beginning of "role" and of the value in
  // errors=ro-remount, and the volume counts as writable.
  EXPECT_EQ(ParseMountTable(table),
            (QList<TMountEntry>{{"98:0", "/mnt/parent", "ext3", "/dev/root"},
                                {"8:17", "/media/user/MY CARD\tx\\y", "vfat", "/dev/sdb1"},
                                {"179:1", QStringLiteral("/media/user/カード"), "exfat", "/dev/a\\b"},
                                {"8:33", "/mnt/ro", "vfat", "/dev/sdc1", true},
                                {"7:1", "/mnt/image", "squashfs", "/dev/loop1", true},
                                {"0:54", "/mnt/role", "tmpfs", "role", false},
                                {"0:53", "/run/user/1000", "tmpfs", "tmpfs"}}));
  // An empty table gives no entries, rather than one entry with empty fields.
  EXPECT_TRUE(ParseMountTable("").isEmpty());
}

// The temporary folder takes the place of /sys. A volume is looked up there through a link, either
// by its name in class/block or by its device number in dev/block, and the link leads to the
// folder that describes the device.
TEST_F(Drives, BlockDevicesAreJudgedByTheKernelsDescription) {
  // A device tree as the kernel describes it: an SD card in a USB reader
  // (sdb), an internal disk (sda), a disk the kernel calls removable (sdc), a
  // card in a laptop's own reader (mmcblk1) and a DVD drive (sr0), which
  // calls itself removable too.
  QTemporaryDir sys;
  const QString devices = sys.path() + "/devices/pci0000:00/";
  // The "usb1" in this path is the only thing in the tree that tells the card reader from an
  // internal disk.
  const QString usbDisk = devices + "usb1/1-1/host6/target6:0:0/6:0:0:0/block/sdb";
  // The reader says 0 here just as the internal disk sda does, yet sdb1 is expected to be
  // Removable. The flag alone therefore cannot decide; the bus has to count as well.
  WriteFile(usbDisk + "/removable", "0\n");
  WriteFile(usbDisk + "/sdb1/partition", "1\n");
  WriteFile(devices + "ata1/host0/block/sda/removable", "0\n");
  WriteFile(devices + "ata1/host0/block/sda/sda2/partition", "2\n");
  WriteFile(devices + "ata2/host1/block/sdc/removable", "1\n");
  // The partition's folder gets no "removable" file, so the answer for sdc1 has to come from the
  // folder above it, where sdc says 1.
  WriteFile(devices + "ata2/host1/block/sdc/sdc1/partition", "1\n");
  WriteFile(devices + "0000:00:14.0/mmc_host/mmc0/mmc0:0001/block/mmcblk1/removable", "0\n");
  // The flag is 1 for the disc drive too, so being a disc drive has to outweigh being removable.
  // Otherwise 11:0 would come out as Removable and be offered as a target.
  WriteFile(devices + "ata3/host2/target2:0:0/2:0:0:0/block/sr0/removable", "1\n");
  WriteFile(devices + "ata3/host2/target2:0:0/2:0:0:0/block/sr0/device/type", "5\n");
  // QFile::link does not make missing folders, so both have to exist before the links are put into
  // them.
  for (const char* folder : {"/class/block", "/dev/block"}) QDir().mkpath(sys.path() + folder);
  QFile::link(usbDisk + "/sdb1", sys.path() + "/class/block/sdb1");
  QFile::link(devices + "ata1/host0/block/sda/sda2", sys.path() + "/class/block/sda2");
  QFile::link(devices + "ata2/host1/block/sdc", sys.path() + "/class/block/sdc");
  QFile::link(devices + "ata2/host1/block/sdc/sdc1", sys.path() + "/class/block/sdc1");
  QFile::link(devices + "ata2/host1/block/sdc/sdc1", sys.path() + "/dev/block/8:33");
  QFile::link(usbDisk + "/sdb1", sys.path() + "/dev/block/8:17");
  QFile::link(devices + "0000:00:14.0/mmc_host/mmc0/mmc0:0001/block/mmcblk1", sys.path() + "/dev/block/179:8");
  QFile::link(devices + "ata3/host2/target2:0:0/2:0:0:0/block/sr0", sys.path() + "/dev/block/11:0");

  // An empty number leaves only the source name to go by. Several sources, such as /dev/mmcblk0p1,
  // /dev/sr1 and /dev/nvme0n1p3, have no entry in the tree, so their type must follow from the
  // name. The file system can outweigh the device: udf on /dev/sdb1 is a CD-ROM although the same
  // partition with vfat is Removable. A number without a link, 8:99, ends up as Fixed.
  const struct {
    const char* number;
    const char* fsType;
    const char* device;
    TDriveType type;
  } cases[] = {
      {"", "vfat", "/dev/sdb1", TDriveType::Removable},
      {"", "ext4", "/dev/sda2", TDriveType::Fixed},
      {"", "exfat", "/dev/sdc", TDriveType::Removable},
      // A partition has no "removable" of its own: its disk tells, whatever the bus.
      {"", "exfat", "/dev/sdc1", TDriveType::Removable},
      {"8:33", "exfat", "/dev/disk/by-label/CARD", TDriveType::Removable},
      {"", "vfat", "/dev/mmcblk0p1", TDriveType::Removable},
      {"", "iso9660", "/dev/sr0", TDriveType::CDROM},
      {"", "udf", "/dev/sdb1", TDriveType::CDROM},
      {"", "vfat", "/dev/sr1", TDriveType::CDROM},
      {"", "nfs4", "server:/export", TDriveType::Network},
      {"", "cifs", "//server/share", TDriveType::Network},
      {"", "fuse.sshfs", "me@host:", TDriveType::Network},
      {"", "tmpfs", "tmpfs", TDriveType::RamDisk},
      {"", "ramfs", "ramfs", TDriveType::RamDisk},
      {"", "fuse.other", "other", TDriveType::Unknown},
      {"", "ext4", "/dev/nvme0n1p3", TDriveType::Fixed},
      // Found by device number whatever the source is called.
      {"8:17", "vfat", "/dev/disk/by-label/SDCARD", TDriveType::Removable},
      {"179:8", "vfat", "/dev/root", TDriveType::Removable},
      {"11:0", "vfat", "/dev/dvd-writer", TDriveType::CDROM},
      {"8:99", "ext4", "/dev/unknown", TDriveType::Fixed},
  };
  for (const auto& c : cases) {
    const TMountEntry mount{c.number, "/mnt/x", c.fsType, c.device};
    const TBlockDevice device = ReadBlockDevice(mount, sys.path());
    EXPECT_EQ(ClassifyVolume(mount, &device), c.type) << c.fsType << " " << c.device;
  }
  // The device description is optional: with a null pointer, a disk partition still counts as
  // Fixed.
  EXPECT_EQ(ClassifyVolume({"8:2", "/", "ext4", "/dev/sda2"}, nullptr), TDriveType::Fixed);
}

// The type of file system does not settle the matter alone: a tmpfs at /dev/shm is the system's,
// while one at /run/media/user/RAM may be a user's volume.
TEST_F(Drives, SystemMountsAreToldByTheirPlace) {
  EXPECT_TRUE(IsPseudoFileSystem("proc", "/proc"));
  EXPECT_TRUE(IsPseudoFileSystem("cgroup2", "/sys/fs/cgroup"));
  EXPECT_TRUE(IsPseudoFileSystem("tmpfs", "/dev/shm"));
  EXPECT_FALSE(IsPseudoFileSystem("tmpfs", "/run/media/user/RAM"));
  EXPECT_FALSE(IsPseudoFileSystem("overlay", "/")) << "a container's root is its system volume";

  // /run/media/user is the folder that holds a user's mounts and so belongs to the system, whereas
  // /run/media/user/SDCARD one level below is a volume. The depth of the path matters here, not
  // just its beginning.
  for (const char* system : {"/run", "/run/user/1000", "/run/lock", "/run/media/user", "/dev/shm", "/sys", "/proc",
                             "/boot", "/boot/efi", "/tmp", "/var/lib/docker", "/etc/hosts", "/snap/core22/1033"})
    EXPECT_TRUE(IsSystemMount(system)) << system;
  // /runner and /bootcamp begin with the letters of /run and /boot but are other folders, so whole
  // path components have to be compared. The root is not a system mount by this function; a case
  // further down expects it to be missing from the list all the same.
  for (const char* place : {"/", "/home", "/media/user/SDCARD", "/run/media/user/SDCARD", "/mnt/card", "/media/card",
                            "/runner", "/bootcamp", "/srv/data"})
    EXPECT_FALSE(IsSystemMount(place)) << place;
}

// The sizes come from whatever file system holds the temporary folder, so only their relation can
// be checked, not exact figures.
TEST_F(Drives, AVolumeTellsItsLabelSizeAndTheShellOnIt) {
  QTemporaryDir card;
  TVolumeFacts facts = ReadVolumeFacts(card.path());
  EXPECT_TRUE(facts.readable);
  EXPECT_GT(facts.bytesTotal, 0);
  EXPECT_GE(facts.bytesFree, 0);
  EXPECT_LE(facts.bytesFree, facts.bytesTotal);
  EXPECT_FALSE(facts.holdsShell);
  // WriteFile makes the tessaro2 folder on the way. The facts have to be read anew afterwards,
  // because those read earlier describe the card without the shell.
  WriteFile(card.path() + "/tessaro2/version.dat", QByteArray::fromHex("08000002"));
  EXPECT_TRUE(ReadVolumeFacts(card.path()).holdsShell);
  facts = ReadVolumeFacts(card.path() + "/gone");
  EXPECT_FALSE(facts.readable);
  // -1 stands for a size that was never learned, as opposed to the 0 that some file systems
  // report.
  EXPECT_EQ(facts.bytesTotal, -1);
}

// Units are powers of 1024 with one decimal, and each figure picks its own unit. 6 GiB plus 512
// MiB gives 6.5 GB, and 2048 + 300 = 2348 GiB divided by 1024 is 2.29, shown as 2.3 TB beside a
// free space of 300.0 MB.
TEST_F(Drives, TheLineAddsSizeAndFreeSpaceInBothLanguages) {
  const TDriveInfo card{"/media/user/SDCARD", TDriveType::Removable, "SDCARD", true, false, 8 * kGiB,
                        6 * kGiB + 512 * kMiB};
  EXPECT_EQ(DriveLine(card), "/media/user/SDCARD Removable [SDCARD] 8.0 GB (6.5 GB free)");
  const TDriveInfo small{"/mnt/old card", TDriveType::Removable, "", true, false, 512 * kMiB, 3 * kMiB};
  EXPECT_EQ(DriveLine(small), "/mnt/old card Removable 512.0 MB (3.0 MB free)") << "no label: no brackets";
  const TDriveInfo disk{"/mnt/disk", TDriveType::Fixed, "BIG", true, false, 2048 * kGiB + 300 * kGiB, 300 * kMiB};
  EXPECT_EQ(DriveLine(disk), "/mnt/disk Fixed-HDD [BIG] 2.3 TB (300.0 MB free)");
  // The sizes are left out of the initializer and keep their defaults, so the line ends after the
  // label.
  EXPECT_EQ(DriveLine({"/mnt/x", TDriveType::Fixed, "DATA", true}), "/mnt/x Fixed-HDD [DATA]") << "size not known";
  EXPECT_EQ(DriveLine({"/mnt/fuse", TDriveType::Fixed, "", true, false, 0, 0}), "/mnt/fuse Fixed-HDD")
      << "a file system that tells a size of 0 tells none";
  SetMLType(kMLJapanese);
  // Only the part about free space is translated; the type text stays the same in Japanese.
  EXPECT_EQ(DriveLine(card), QStringLiteral("/media/user/SDCARD Removable [SDCARD] 8.0 GB（空き 6.5 GB）"));
}

// Runs f on a thread of its own; false when it has not returned within a
// generous time (it would have waited for a volume that never answers), and
// release() then lets the volume answer, so that the test ends.
bool ReturnsWithoutHanging(const std::function<void()>& f, const std::function<void()>& release = {}) {
  // The future of std::async waits in its destructor for the thread to end. Leaving this function
  // while f still hangs would therefore hang the test itself, which is why release() has to come
  // before the return. It also means that f has ended once the caller goes on, so what f wrote can
  // be read without a lock.
  auto done = std::async(std::launch::async, f);
  const bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!returned && release) release();
  return returned;
}

// A stale network or FUSE mount may never answer statfs. Every volume is
// asked at once, each on a thread of its own; one that has not answered in
// time is not readable, so it is left out instead of holding the search.
TEST_F(Drives, AVolumeThatDoesNotAnswerIsLeftOutInsteadOfHoldingTheSearch) {
  // One mutex and one condition variable serve both directions: the test sets "answers" to let the
  // stale reader go on, and the reader sets "answered" to report that it got through.
  struct Server {
    std::mutex mutex;
    std::condition_variable changed;
    bool answers = false;  // the stale mount's server is back
    bool answered = false;
  };
  // Shared ownership, because the stale reader's thread goes on using this after ReadVolumesWithin
  // has given up on it. The lambdas below hold copies of the pointer, not references to it.
  const auto server = std::make_shared<Server>();
  // Stands in for the real reader. The label is the last part of the path, so /mnt/nas gets "nas";
  // only /mnt/stale blocks.
  const VolumeReader read = [server](const QString& mountPoint) {
    TVolumeFacts facts;
    facts.readable = true;
    facts.label = mountPoint.section(u'/', -1);
    if (mountPoint == "/mnt/stale") {
      std::unique_lock<std::mutex> lock(server->mutex);
      // The condition is tested before the first wait and after each wake-up, so an answer given
      // before the thread gets here is not missed.
      server->changed.wait(lock, [&] { return server->answers; });
      server->answered = true;
      server->changed.notify_all();
    }
    return facts;
  };
  const auto serverIsBack = [server] {
    const std::lock_guard<std::mutex> lock(server->mutex);
    server->answers = true;
    server->changed.notify_all();
  };
  QHash<QString, TVolumeFacts> facts;
  const bool returned = ReturnsWithoutHanging(
      [&] {
        facts = ReadVolumesWithin({"/media/user/CARD", "/mnt/stale", "/mnt/nas"}, std::chrono::milliseconds(100), read);
      },
      serverIsBack);
  // When the search returned in time, nothing has released the stale reader yet, and the wait
  // below would never end without this call. It must not come before the search is over, or the
  // stale volume would answer and be readable. After a hang it is the second call and merely sets
  // the same flag again.
  serverIsBack();
  {
    // The stale volume's thread ends once it is answered; nothing is left running.
    std::unique_lock<std::mutex> lock(server->mutex);
    server->changed.wait(lock, [&] { return server->answered; });
  }
  // Checked only after the stale thread has been released and has answered: a failing ASSERT
  // leaves the test at once and would skip that.
  ASSERT_TRUE(returned) << "the search waited for the stale mount";
  // The volume that did not answer still has an entry, marked as not readable and of unknown size,
  // so a caller finds every mount point it asked for.
  ASSERT_EQ(facts.size(), 3);
  EXPECT_TRUE(facts["/media/user/CARD"].readable);
  EXPECT_EQ(facts["/media/user/CARD"].label, "CARD");
  EXPECT_TRUE(facts["/mnt/nas"].readable);
  EXPECT_FALSE(facts["/mnt/stale"].readable);
  EXPECT_EQ(facts["/mnt/stale"].bytesTotal, -1);

  TDriveFacts system;
  system.mounts = ParseMountTable(
      "50 22 0:60 / /mnt/stale rw - nfs4 nas:/gone rw\n51 22 0:61 / /mnt/nas rw - nfs4 nas:/export rw\n");
  system.volumes = facts;
  // Both mounts are in the table, but only the one that answered is listed. The three blanks are
  // the two that pad "Network" to nine characters and the one before the label.
  EXPECT_EQ(ScanDrives(DrivesFromFacts(system)).lines, QStringList{"/mnt/nas Network   [nas]"});

  // Volumes that all answer are not waited on for the whole limit.
  EXPECT_TRUE(ReturnsWithoutHanging([&] { facts = ReadVolumesWithin({"/a", "/b"}, std::chrono::hours(1), read); }));
  EXPECT_EQ(facts.size(), 2);
  QTemporaryDir card;
  // No reader is passed, so this goes through the default one, with the program's own limit and a
  // real folder.
  EXPECT_TRUE(ReadVolumesWithin({card.path()}, kVolumeAnswerLimit).value(card.path()).readable);
}

// A desktop as /proc/self/mountinfo shows it: the root disk, the system's
// pseudo file systems and its own tmpfs mounts, the user's runtime folder.
const QStringList kDesktop{
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro",
    "23 22 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw",
    "24 22 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw",
    "25 22 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8000000k,mode=755",
    "26 25 0:23 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw",
    "27 22 0:25 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1600000k,mode=755",
    "28 27 0:26 / /run/lock rw,nosuid,nodev,noexec,relatime shared:6 - tmpfs tmpfs rw,size=5120k",
    "29 23 0:27 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw",
    "30 22 8:1 / /boot/efi rw,relatime shared:30 - vfat /dev/sda1 rw,fmask=0077,dmask=0077",
    "31 22 0:28 / /tmp rw,nosuid,nodev shared:31 - tmpfs tmpfs rw",
    "32 22 7:0 / /snap/core22/1033 ro,nodev,relatime shared:32 - squashfs /dev/loop0 ro",
    "33 27 0:45 / /run/user/1000 rw,nosuid,nodev,relatime shared:400 - tmpfs tmpfs rw,size=1600000k,mode=700,uid=1000",
    "34 33 0:46 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:401 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000",
};

// A short form for the case tables. The members are in a different order from those of
// TVolumeFacts, where "readable" comes first, so Desktop() rearranges them.
struct Volume {
  const char* mountPoint;
  const char* label;
  qint64 bytesTotal, bytesFree;
  bool holdsShell = false;
  bool readable = true;
};

// The facts of kDesktop followed by the given mount table lines, its disks
// sda and loop0 fixed; a volume not described is readable with no label and
// no size known.
TDriveFacts Desktop(const QStringList& mounts, const QHash<QString, TBlockDevice>& devices,
                    const QList<Volume>& volumes) {
  TDriveFacts facts;
  facts.mounts = ParseMountTable((kDesktop + mounts).join(u'\n').toUtf8());
  // ParseMountTable drops a row it cannot read without a word. This count catches a mistyped row
  // in a case, which would otherwise look like a drive that was rightly left out.
  EXPECT_EQ(facts.mounts.size(), kDesktop.size() + mounts.size());
  for (const char* disk : {"/dev/sda1", "/dev/sda2", "/dev/loop0"}) facts.devices.insert(disk, TBlockDevice{});
  // Added after the defaults, so a case may also describe sda or loop0 differently: inserting an
  // existing key replaces its value.
  facts.devices.insert(devices);
  TVolumeFacts plain;
  plain.readable = true;
  // First every mount gets plain facts, then the loop below replaces those of the volumes
  // described. In the other order the plain facts would wipe out the labels and sizes.
  for (const TMountEntry& mount : facts.mounts) facts.volumes.insert(mount.mountPoint, plain);
  // The root is given a known size with plenty of room, so its absence from the lists cannot be
  // put down to its size.
  for (const Volume& v : QList<Volume>{{"/", "", 256 * kGiB, 120 * kGiB}} + volumes)
    facts.volumes.insert(v.mountPoint, {v.readable, v.label, v.bytesTotal, v.bytesFree, v.holdsShell});
  return facts;
}

// Lines are expected in the order of the mount table. A removable drive holding the shell is
// preselected first, otherwise the newest removable one; fixed disks, shares and RAM disks are
// listed but not preselected. With a share, a RAM disk, the card and another RAM disk, the card is
// the third line, so the index is 2.
TEST_F(Drives, TheListAndItsPreselectionFollowTheMountTableAndTheDevices) {
  // The members are the removable flag, the bus and whether it is a disc drive. The first three
  // descriptions differ, yet each of them has to lead to a Removable drive.
  const TBlockDevice usbReader{false, TDeviceBus::Usb}, removableDisk{true}, mmcCard{false, TDeviceBus::Mmc},
      fixedDisk{}, dvd{true, TDeviceBus::Other, true};
  const QString card = "/media/user/SDCARD Removable [SDCARD] 8.0 GB (6.5 GB free)";
  const Volume sdcard{"/media/user/SDCARD", "SDCARD", 8 * kGiB, 6 * kGiB + 512 * kMiB};
  const char* sdcardLine = "50 22 8:17 / /media/user/SDCARD rw,nosuid,nodev,relatime shared:500 - vfat /dev/sdb1 rw";
  const struct {
    const char* name;
    QStringList mounts;
    QHash<QString, TBlockDevice> devices;
    QList<Volume> volumes;
    QStringList lines;
    // An index into the lines, not into the mount table; -1 when nothing is preselected.
    int selected;
    // Compared with a volume's total size, not its free space. With 40 MiB, EXACT stays although
    // it has 0 bytes free, while the 64 KiB tmpfs goes. A size of 0 means unknown and does not
    // rule a volume out, so NOSIZE stays even when the package is one byte larger than the 8 GiB
    // card. The default of 0 rules out nothing.
    qint64 packageBytes = 0;
  } cases[] = {
      {"a desktop with a card: the user's runtime folder and the system's tmpfs mounts stay out",
       {sdcardLine},
       {{"/dev/sdb1", removableDisk}},
       {sdcard},
       {card},
       0},
      {"no card: nothing is preselected", {}, {}, {}, {}, -1},
      {"two cards: the newer mount",
       {sdcardLine, "51 22 8:33 / /media/user/NEW\\040CARD rw,nosuid,nodev shared:510 - exfat /dev/sdc1 rw"},
       {{"/dev/sdb1", removableDisk}, {"/dev/sdc1", removableDisk}},
       {sdcard, {"/media/user/NEW CARD", "NEW CARD", 64 * kGiB, 64 * kGiB}},
       {card, "/media/user/NEW CARD Removable [NEW CARD] 64.0 GB (64.0 GB free)"},
       1},
      {"two cards, the older holding the shell: the older",
       {sdcardLine, "51 22 8:33 / /media/user/NEW\\040CARD rw,nosuid,nodev shared:510 - exfat /dev/sdc1 rw"},
       {{"/dev/sdb1", removableDisk}, {"/dev/sdc1", removableDisk}},
       {{"/media/user/SDCARD", "SDCARD", 8 * kGiB, 6 * kGiB + 512 * kMiB, true}},
       {card, "/media/user/NEW CARD Removable"},
       0},
      {"a USB card reader mounted by hand, which does not call itself removable",
       {"52 22 8:49 / /mnt/card rw,relatime shared:520 - vfat /dev/sdd1 rw"},
       {{"/dev/sdd1", usbReader}},
       {{"/mnt/card", "", 2 * kGiB, kGiB}},
       {"/mnt/card Removable 2.0 GB (1.0 GB free)"},
       0},
      {"a card in the laptop's own reader, on the desktop's other media folder",
       {"53 27 179:1 / /run/media/user/CARD rw,nosuid,nodev shared:530 - vfat /dev/mmcblk0p1 rw"},
       {{"/dev/mmcblk0p1", mmcCard}},
       {},
       {"/run/media/user/CARD Removable"},
       0},
      {"fixed disks only, one of them mounted by the desktop under /media",
       {"54 22 8:3 / /home rw,relatime shared:540 - ext4 /dev/sda3 rw",
        "55 22 8:17 / /media/user/Data rw,nosuid,nodev shared:550 - ntfs3 /dev/sdb1 rw"},
       {{"/dev/sda3", fixedDisk}, {"/dev/sdb1", fixedDisk}},
       {},
       {"/home Fixed-HDD", "/media/user/Data Fixed-HDD"},
       -1},
      {"a network share, a RAM disk and a card: the card",
       {"56 22 0:60 / /mnt/nas rw,relatime shared:560 - nfs4 nas:/export rw",
        "57 22 0:61 / /mnt/ram rw,relatime shared:570 - tmpfs tmpfs rw,size=1g", sdcardLine,
        "58 22 0:62 / /mnt/ram2 rw,relatime shared:580 - ramfs ramfs rw"},
       {{"/dev/sdb1", removableDisk}},
       {sdcard},
       {"/mnt/nas Network  ", "/mnt/ram RAM-Disk ", card, "/mnt/ram2 RAM-Disk "},
       2},
      {"a DVD and an unreadable card are not listed",
       {"59 22 11:0 / /media/user/DISC ro,nosuid,nodev shared:590 - udf /dev/sr0 ro",
        "60 22 8:65 / /media/user/DEAD rw,nosuid,nodev shared:600 - vfat /dev/sde1 rw",
        "61 22 11:1 / /media/user/ODD ro,nosuid,nodev shared:610 - vfat /dev/sr1 ro"},
       {{"/dev/sr0", dvd}, {"/dev/sr1", dvd}, {"/dev/sde1", removableDisk}},
       {{"/media/user/DEAD", "DEAD", 0, 0, false, false}},
       {},
       -1},
      {"a mount point mounted over: only its newest mount",
       {"62 22 8:81 / /mnt/card rw,relatime shared:620 - ext4 /dev/sdf1 rw", sdcardLine,
        "63 22 8:49 / /mnt/card rw,relatime shared:630 - vfat /dev/sdd1 rw"},
       {{"/dev/sdf1", fixedDisk}, {"/dev/sdb1", removableDisk}, {"/dev/sdd1", usbReader}},
       {sdcard},
       {card, "/mnt/card Removable"},
       1},
      {"what can never be a target stays out: the root, read-only mounts, volumes smaller than the package",
       {"64 22 8:97 / /media/user/LOCKED ro,nosuid,nodev shared:640 - vfat /dev/sdg1 rw",
        "65 22 7:2 / /media/user/IMAGE rw,nosuid,nodev shared:650 - vfat /dev/loop2 ro",
        "66 22 0:63 / /mnt/tiny rw,relatime shared:660 - tmpfs tmpfs rw,size=64k", sdcardLine,
        "67 22 8:113 / /media/user/NOSIZE rw,nosuid,nodev shared:670 - exfat /dev/sdh1 rw",
        "68 22 8:129 / /media/user/EXACT rw,nosuid,nodev shared:680 - exfat /dev/sdi1 rw"},
       {{"/dev/sdg1", removableDisk},
        {"/dev/loop2", fixedDisk},
        {"/dev/sdb1", removableDisk},
        {"/dev/sdh1", removableDisk},
        {"/dev/sdi1", removableDisk}},
       {{"/media/user/LOCKED", "LOCKED", 8 * kGiB, 8 * kGiB},
        {"/media/user/IMAGE", "IMAGE", 8 * kGiB, 0},
        {"/mnt/tiny", "", 64 * 1024, 64 * 1024},
        sdcard,
        {"/media/user/NOSIZE", "NOSIZE", 0, 0},
        {"/media/user/EXACT", "EXACT", 40 * kMiB, 0}},
       {card, "/media/user/NOSIZE Removable [NOSIZE]", "/media/user/EXACT Removable [EXACT] 40.0 MB (0.0 MB free)"},
       2,
       40 * kMiB},
      {"the same volumes with a package larger than a card",
       {sdcardLine, "67 22 8:113 / /media/user/NOSIZE rw,nosuid,nodev shared:670 - exfat /dev/sdh1 rw"},
       {{"/dev/sdb1", removableDisk}, {"/dev/sdh1", removableDisk}},
       {sdcard, {"/media/user/NOSIZE", "NOSIZE", 0, 0}},
       {"/media/user/NOSIZE Removable [NOSIZE]"},
       0,
       8 * kGiB + 1},
  };
  for (const auto& c : cases) {
    const QList<TDriveInfo> drives = DrivesFromFacts(Desktop(c.mounts, c.devices, c.volumes));
    const TDriveScan scan = ScanDrives(drives, c.packageBytes);
    EXPECT_EQ(scan.lines, c.lines) << c.name;
    EXPECT_EQ(scan.selected, c.selected) << c.name;
    // Has to stop the test when the lengths differ, because the loop below uses one index for both
    // lists.
    ASSERT_EQ(scan.drives.size(), scan.lines.size()) << c.name;
    // The line at an index must belong to the drive at the same index, since "selected" is one
    // number for both. The blank after the path keeps a drive from matching the line of a longer
    // path that begins the same way.
    for (int i = 0; i < scan.lines.size(); ++i) EXPECT_TRUE(scan.lines[i].startsWith(scan.drives[i] + u' ')) << c.name;
  }
}

TEST_F(Drives, TheScanListsUsableReadableDrivesWithProgress) {
  // Three of the six must drop out, each for its own reason: the disc by its type, the empty slot
  // because it is not readable, and the last by its unknown type although it is readable. The
  // fifth member marks /media/e as holding the shell, which lets it win over the later card
  // /media/g.
  const QList<TDriveInfo> volumes{
      {"/media/cd", TDriveType::CDROM, "DISC", true},
      {"/media/e", TDriveType::Removable, "SDCARD", true, true},
      {"/media/empty slot", TDriveType::Removable, "", false},
      {"/media/g", TDriveType::Removable, QStringLiteral("カード"), true},
      {"/mnt/net", TDriveType::Network, "share", true},
      {"/mnt/odd", TDriveType::Unknown, "", true},
  };
  QList<QPair<int, int>> steps;
  // Progress counts the volumes looked at, not those listed: it runs from 0 of 6 to 6 of 6
  // although only three lines come out.
  const TDriveScan scan = ScanDrives(volumes, 0, [&](int i, int n) { steps << qMakePair(i, n); });
  EXPECT_EQ(scan.lines, (QStringList{"/media/e Removable [SDCARD]", QStringLiteral("/media/g Removable [カード]"),
                                     "/mnt/net Network   [share]"}));
  EXPECT_EQ(scan.drives, (QStringList{"/media/e", "/media/g", "/mnt/net"}));
  EXPECT_EQ(scan.selected, 0) << "the card holding the shell";
  EXPECT_EQ(steps.first(), qMakePair(0, 6));
  EXPECT_EQ(steps.last(), qMakePair(6, 6));

  // A removable drive that cannot be read is no candidate for the preselection either.
  EXPECT_EQ(ScanDrives({volumes[0], volumes[2]}).selected, -1);
  EXPECT_TRUE(ScanDrives({}).lines.isEmpty());
}
}  // namespace
