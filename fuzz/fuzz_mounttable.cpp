// SPDX-License-Identifier: MIT
// cardsetup's mount table reader: any text gives entries whose mount points
// are absolute paths with a file system type, and the entries written out
// again as mount table lines (read-only ones with "ro") read back the same.
#include "drives.h"
#include "fuzzing.h"

namespace {
fuzzing::Seeds MakeSeeds() {
  return {{"desktop",
           "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
           "33 27 0:45 / /run/user/1000 rw,nosuid shared:400 - tmpfs tmpfs rw,mode=700\n"
           "50 22 8:17 / /media/user/MY\\040CARD rw,nosuid shared:500 master:2 - vfat /dev/sdb1 rw\n"},
          {"odd", "1 2 3 4 relative rw - x y z\n36 35 98:0 /mnt1 /mnt/p\\134\\01 rw - ext3 /dev/root\n\n-\n"},
          {"utf8", "41 29 179:1 / /media/\xE3\x82\xAB\xC3\x28 rw - exfat /dev/mmcblk0p1 rw\n"}};
}

// Space, tab, line feed and backslash as the kernel writes them: backslash and three octal digits.
QByteArray Escape(const QString& text) {
  QByteArray out;
  for (char c : text.toUtf8()) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
      out += '\\' + QByteArray::number(int(c), 8).rightJustified(3, '0');
    else
      out += c;
  }
  return out;
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QList<TMountEntry> mounts = ParseMountTable(fuzzing::Bytes(data, size));
  QByteArray again;
  for (const TMountEntry& mount : mounts) {
    if (!mount.mountPoint.startsWith(u'/') || mount.fsType.isEmpty()) std::abort();
    again += "1 1 " + mount.deviceNumber.toLatin1() + " / " + Escape(mount.mountPoint) +
             (mount.readOnly ? " ro - " : " rw - ") + Escape(mount.fsType) + ' ' + Escape(mount.device) + " rw\n";
  }
  if (ParseMountTable(again) != mounts) std::abort();
  return 0;
}
