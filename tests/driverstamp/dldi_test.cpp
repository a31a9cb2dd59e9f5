// SPDX-License-Identifier: MIT
// The driver reader and the patch: reading back the patched area the way the
// console's driver loader sees it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/messages.h"
#include "dldi.h"
#include "fixtures.h"

using namespace fixtures;

namespace {
// Exercises the driver reader and the image patcher with drivers and images built by the fixtures.
// Patch builds an image, runs PatchDLDI on it in place and keeps the result code, the whole image
// and the slice from the stub on, so that tests can address patched words by their offset in the
// driver. ReadDLDIInfoTest writes a driver and its ini to a temporary folder and records the
// messages shown, so a refusal is judged by its exact text. The refusal tests for the patcher also
// compare the image with a newly made one, to prove that nothing was written before the checks
// were done.
struct Patched {
  int result;
  QByteArray image;
  QByteArray area;  // the image from the stub on
};

// A non-empty driver argument replaces the one built from driverSpec, which is then ignored; this
// lets a test damage single bytes that the spec cannot express. The result code is returned even
// for a refusal, together with the image as PatchDLDI left it.
Patched Patch(const ImageSpec& imageSpec, const DriverSpec& driverSpec, QByteArray driver = {}) {
  if (driver.isEmpty()) driver = MakeDriver(driverSpec);
  QByteArray image = MakeImage(imageSpec);
  const int result = PatchDLDI(image, driver);
  return {result, image, image.mid(imageSpec.stubOffset)};
}

class ReadDLDIInfoTest : public ::testing::Test {
 protected:
  // Both files share the base name drv because the reader derives each path by swapping the
  // extension. Passing withIni as false leaves the ini out, to provoke the missing-file message.
  QString write(const QByteArray& driver, bool withIni = true, const QByteArray& ini = "[DLDI]\r\n") {
    const QString path = dir.filePath(QStringLiteral("drv.dldi"));
    WriteFile(path, driver);
    if (withIni) WriteFile(dir.filePath(QStringLiteral("drv.ini")), ini);
    return path;
  }
  QTemporaryDir dir;
  RecordingMessenger messenger;
  // The test framework makes a new fixture object for each test, so no field read by one test is
  // left over for the next.
  TDLDIInfo info;
};
}  // namespace

TEST_F(ReadDLDIInfoTest, FillsTheRecordFromHeaderAndIni) {
  DriverSpec spec;
  // Blanks at both ends are to be trimmed while the raw header keeps them: the name becomes
  // "DS-Xtreme", and the four-byte ID "DSX " becomes "DSX".
  spec.name = "  DS-Xtreme \t";
  spec.id = QByteArray("DSX ", 4);
  // The value 1 sets just the lowest feature bit, which the reader must report as readable but not
  // writable.
  spec.features = 1;
  spec.version = 2;  // the reader accepts any version but 0
  const QString path = write(MakeDriver(spec), true,
                             "[DLDI]\r\nFileExt=.nds\r\nBootStrap=M3\r\nFixGameCode=ABCD\r\nFixDeviceName=DSX\r\n"
                             "Author=someone\r\nTested=yes\r\nManufacturer=maker\r\nLastModified=2008\r\n");
  ASSERT_TRUE(ReadDLDIInfo(path, info, messenger)) << messenger.shown.join(u'\n').toStdString();
  EXPECT_TRUE(messenger.shown.isEmpty());
  EXPECT_EQ(info.Header, MakeDriver(spec).left(128));
  EXPECT_EQ(info.DeviceName, QStringLiteral("DS-Xtreme"));
  EXPECT_EQ(info.DeviceID, QStringLiteral("DSX"));
  EXPECT_EQ(info.Version, QStringLiteral("2"));
  EXPECT_TRUE(info.CanRead);
  EXPECT_FALSE(info.CanWrite);
  EXPECT_EQ(info.FileExt, QStringLiteral(".nds"));
  EXPECT_EQ(info.BootStrap, QStringLiteral("M3"));
  EXPECT_EQ(info.FixGameCode, QStringLiteral("ABCD"));
  EXPECT_EQ(info.FixDeviceName, QStringLiteral("DSX"));
  EXPECT_EQ(info.Author, QStringLiteral("someone"));
  EXPECT_TRUE(info.Tested);
  EXPECT_EQ(info.Manufacturer, QStringLiteral("maker"));
  EXPECT_EQ(info.LastModified, QStringLiteral("2008"));
}

TEST_F(ReadDLDIInfoTest, TheExtensionOfThePathIsReplaced) {
  write(MakeDriver({}));
  // No file of this name exists; the call succeeds because the reader looks for drv.dldi and
  // drv.ini beside it.
  EXPECT_TRUE(ReadDLDIInfo(dir.filePath(QStringLiteral("drv.whatever")), info, messenger));
  // A dot in a folder name does not begin an extension, so ".ini" is appended here. In the next
  // check only the part after the name's last dot is replaced.
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a.b/c"), QStringLiteral(".ini")), QStringLiteral("/a.b/c.ini"));
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/c.x.dldi"), QStringLiteral(".ini")), QStringLiteral("/a/c.x.ini"));
}

TEST_F(ReadDLDIInfoTest, EachRefusalNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    // A function rather than ready bytes, so that a case can shorten or overwrite the built driver
    // as well as change its spec.
    std::function<QByteArray()> driver;
    bool withIni;
    const char* file;
    const char* reason;
  };
  // Turns a change to a default spec into a driver builder. The change is captured by value
  // because the returned lambda outlives this call, and a reference to the parameter would dangle.
  auto with = [](auto change) {
    return [change] {
      DriverSpec spec;
      change(spec);
      QByteArray bytes = MakeDriver(spec);
      return bytes;
    };
  };
  // Each case breaks one thing in an otherwise good pair. The limits are tight: 127 bytes is one
  // short of the header, and exponent 16 is one above the largest accepted. The empty ID passes
  // its length explicitly, since a plain literal would end at the first zero byte.
  const Case cases[] = {
      {"missing ini", with([](DriverSpec&) {}), false, "drv.ini", "Not found file."},
      {"short file", [] { return MakeDriver({}).left(127); }, true, "drv.dldi",
       "File is shorter than the 128-byte driver header."},
      {"magic",
       [] {
         QByteArray b = MakeDriver({});
         b[0] = 0;
         return b;
       },
       true, "drv.dldi", "Illigal MagicNumber"},
      {"version 0", with([](DriverSpec& s) { s.version = 0; }), true, "drv.dldi", "Illigal VersionNumber"},
      {"size 16", with([](DriverSpec& s) { s.sizeExponent = 16; }), true, "drv.dldi", "Overflow DriverSize"},
      {"blank name", with([](DriverSpec& s) { s.name = "  \x01"; }), true, "drv.dldi", "Illigal DeviceName"},
      {"empty id", with([](DriverSpec& s) { s.id = QByteArray(" \0\0 ", 4); }), true, "drv.dldi", "Illigal DeviceID"},
  };
  for (const Case& c : cases) {
    QTemporaryDir fresh;
    // The swap gives the case an empty folder, so no file of an earlier case can stand in for a
    // missing one. The old folder moves into the local object and is deleted at the end of the
    // iteration.
    dir.swap(fresh);
    messenger.shown.clear();
    const QString path = write(c.driver(), c.withIni);
    TDLDIInfo record;
    EXPECT_FALSE(ReadDLDIInfo(path, record, messenger)) << c.what;
    // Comparing the whole list also proves that one message is shown, not several.
    EXPECT_EQ(messenger.shown,
              QStringList{dir.filePath(QLatin1String(c.file)) + QStringLiteral("\r\n") + QLatin1String(c.reason)})
        << c.what;
  }
}

TEST_F(ReadDLDIInfoTest, MissingDriverFileIsNamed) {
  // Both files are missing here, and the single message must name the driver, not the ini.
  const QString path = dir.filePath(QStringLiteral("none.dldi"));
  EXPECT_FALSE(ReadDLDIInfo(path, info, messenger));
  EXPECT_EQ(messenger.shown, QStringList{path + QStringLiteral("\r\nNot found file.")});
}

TEST_F(ReadDLDIInfoTest, SizeExponentFifteenIsAccepted) {
  DriverSpec spec;
  // The upper limit that the size 16 case steps over: 2^15 is 32768 bytes. The exponent is what
  // the header declares; the file itself may be shorter.
  spec.sizeExponent = 15;
  EXPECT_TRUE(ReadDLDIInfo(write(MakeDriver(spec)), info, messenger));
}

TEST(FindDLDIStub, FindsOnlyWholeSignaturesAtWordOffsets) {
  // Wraps the image as a pointer and size without copying, so the bytes must live until the search
  // returns. The result is a byte offset, or -1 when there is no stub.
  auto find = [](const QByteArray& image) {
    return FindDLDIStub({reinterpret_cast<const uint8_t*>(image.constData()), size_t(image.size())});
  };
  QByteArray image(0x100, '\0');
  EXPECT_EQ(find(image), -1);
  // 0x42 is two past a multiple of four. This copy stays in the image, so the later result of 0x80
  // also shows that it is passed over.
  image.replace(0x42, 12, Signature());
  EXPECT_EQ(find(image), -1) << "an unaligned signature is no stub";
  image.replace(0x80, 12, Signature());
  image.replace(0xC0, 12, Signature());
  EXPECT_EQ(find(image), 0x80) << "the first match wins";
  // Eight of the twelve bytes are right and the last four wrong, so a search that compared a
  // shorter prefix would report a stub here.
  QByteArray magicOnly = Signature().left(8) + QByteArray(4, 'x');
  EXPECT_EQ(find(QByteArray(0x20, '\0') + magicOnly), -1);
  EXPECT_EQ(find(QByteArray(0x20, '\0') + Signature().left(8)), -1) << "a signature cut by the end";
}

TEST(PatchDLDI, UnalignedSignatureGivesNoStub) {
  ImageSpec spec;
  // 0x1002 is no multiple of four. The alignment rule must come out as a missing stub, not as a
  // fault of the driver.
  spec.stubOffset = 0x1002;
  EXPECT_EQ(Patch(spec, {}).result, kDLDINoStub);
}

TEST(PatchDLDI, RefusesDriversWithWrongSignatureOrVersion) {
  QByteArray wrongId = MakeDriver({});
  // Byte 5 lies inside the 12-byte signature at the start of the driver.
  wrongId[5] = 'X';
  EXPECT_EQ(Patch({}, {}, wrongId).result, kDLDIDriverUnusable);
  DriverSpec version2;
  // The reader accepts version 2, but the patcher refuses it: a driver can be listed and still not
  // be patchable.
  version2.version = 2;
  EXPECT_EQ(Patch({}, version2).result, kDLDIDriverUnusable);
}

TEST(PatchDLDI, SizeExponentAgainstTheStubsAllocation) {
  struct Case {
    uint8_t alloc;
    int result;
  } cases[] = {{14, kDLDIPatched}, {15, kDLDIPatched}, {13, kDLDIDriverUnusable}};
  for (const Case& c : cases) {
    ImageSpec image;
    // Large enough for a 2^15-byte area behind the stub, so the end of the image cannot be what
    // decides these cases.
    image.size = 0x10000;
    image.allocExponent = c.alloc;
    DriverSpec driver;
    // The driver declares 2^14 = 16384 bytes. An equal or larger allocation will do, while
    // exponent 13 offers just 8192.
    driver.sizeExponent = 14;
    EXPECT_EQ(Patch(image, driver).result, c.result) << int(c.alloc);
  }
}

TEST(PatchDLDI, RelocatesTheHeaderAddressesAndMarksTheArea) {
  DriverSpec driver;
  driver.allocExponent = 9;  // whatever the driver file says, the stub's value is kept
  const Patched p = Patch({}, driver);
  ASSERT_EQ(p.result, kDLDIPatched);
  // The literal is split after \xC0 because the F that follows is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(p.area.left(12), QByteArray("\xEE\xA6\x8E\xC0"
                                        "FillHead"));
  // Byte 0x0F is the allocation exponent: the stub's 12 survives, not the driver's 9.
  EXPECT_EQ(uint8_t(p.area[0x0F]), 12);
  // The stub's load address minus the driver's own base, in wrapping 32-bit arithmetic:
  // 0x42B80000. Adding it to 0xBF800000 overflows and leaves 0x02380000.
  const uint32_t relocation = 0x02380000 - 0xBF800000u;
  const QByteArray original = MakeDriver(driver);
  // The offsets 0x60 and 0x64 are left out because a DLDI header keeps the device ID and the
  // feature bits there, which are not addresses and must not move.
  for (qsizetype at : {0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x68, 0x6C, 0x70, 0x74, 0x78, 0x7C})
    EXPECT_EQ(Word(p.area, at), Word(original, at) + relocation) << at;
  EXPECT_EQ(p.area.mid(0x10, 0x30), original.mid(0x10, 0x30));
  EXPECT_EQ(p.area.mid(0x200), MakeImage({}).mid(0x1000 + 0x200)) << "bytes after the driver stay";
  EXPECT_EQ(p.image.left(0x1000), MakeImage({}).left(0x1000));
}

TEST(PatchDLDI, LoadAddressFromTheStartupFunctionWhenWord40IsZero) {
  ImageSpec image;
  image.loadAddress = 0;
  // The startup function lies directly behind the 0x80-byte header, so a zero load address can be
  // recovered from it: 0x02300080 - 0x80 = 0x02300000.
  image.startup = 0x02300080;
  const Patched p = Patch(image, {});
  ASSERT_EQ(p.result, kDLDIPatched);
  EXPECT_EQ(Word(p.area, 0x40), 0x02300000u);
}

TEST(PatchDLDI, DataFixupMovesPointersInsideTheDriverRangeOnly) {
  DriverSpec driver;
  // Exponent 15 makes the driver's range run from D = 0xBF800000 up to, but not including, E =
  // 0xBF808000. A word counts as a pointer by its value alone, so the odd 0xBF800123 moves as
  // well.
  driver.sizeExponent = 15;
  driver.fixFlags = 0x01;
  driver.dataEnd = 0x200;
  QByteArray bytes = MakeDriver(driver);
  PutWord(bytes, 0x100, 0xBF800123);  // inside: moved
  PutWord(bytes, 0x104, 0xBF807FFC);  // last word below E: moved
  PutWord(bytes, 0x108, 0xBF808000);  // E itself: kept
  PutWord(bytes, 0x10C, 0xBF7FFFFC);  // below D: kept
  PutWord(bytes, 0x1F8, 0xBF800010);  // near the section's end: moved
  ImageSpec image;
  // The stub must allocate at least the driver's 2^15 bytes and the image must hold them, or the
  // patch would be refused before any fix-up.
  image.allocExponent = 15;
  image.size = 0x10000;
  const Patched p = Patch(image, driver, bytes);
  ASSERT_EQ(p.result, kDLDIPatched);
  EXPECT_EQ(Word(p.area, 0x100), 0x02380123u);
  EXPECT_EQ(Word(p.area, 0x104), 0x02387FFCu);
  EXPECT_EQ(Word(p.area, 0x108), 0xBF808000u);
  EXPECT_EQ(Word(p.area, 0x10C), 0xBF7FFFFCu);
  EXPECT_EQ(Word(p.area, 0x1F8), 0x02380010u);
}

TEST(PatchDLDI, EachFixupFlagCoversItsOwnSection) {
  struct Case {
    uint8_t flag;
    // The one offset of the three that lies in the section this flag covers: data for 0x01, glue
    // for 0x02, GOT for 0x04. The same pointer is planted in all three, so a flag that reached
    // into another section would show.
    qsizetype movedAt;
  } cases[] = {{0x01, 0x90}, {0x02, 0x110}, {0x04, 0x150}};
  for (const Case& c : cases) {
    QByteArray bytes = MakeDriver({});
    for (qsizetype at : {0x90, 0x110, 0x150}) PutWord(bytes, at, 0xBF800040);
    // Byte 0x0E of the header holds the fix-up flags; 0x08, used below, is the one for BSS.
    bytes[0x0E] = char(c.flag);
    const Patched p = Patch({}, {}, bytes);
    ASSERT_EQ(p.result, kDLDIPatched);
    for (qsizetype at : {0x90, 0x110, 0x150})
      EXPECT_EQ(Word(p.area, at), at == c.movedAt ? 0x02380040u : 0xBF800040u) << int(c.flag) << " at " << at;
  }
}

TEST(PatchDLDI, BssIsClearedOnlyWithItsFlag) {
  QByteArray bytes = MakeDriver({});
  bytes.replace(0x180, 0x40, QByteArray(0x40, '\x5A'));
  const Patched kept = Patch({}, {}, bytes);
  EXPECT_EQ(kept.area.mid(0x180, 0x40), QByteArray(0x40, '\x5A'));
  bytes[0x0E] = 0x08;
  const Patched cleared = Patch({}, {}, bytes);
  ASSERT_EQ(cleared.result, kDLDIPatched);
  EXPECT_EQ(cleared.area.mid(0x180, 0x40), QByteArray(0x40, '\0'));
  // The 0x40 bytes behind the BSS must still be the driver's, so clearing stops exactly at its
  // end.
  EXPECT_EQ(cleared.area.mid(0x1C0, 0x40), bytes.mid(0x1C0, 0x40));
}

TEST(PatchDLDI, APatchedImageHasNoStubLeft) {
  QByteArray image = MakeImage({});
  QByteArray driver = MakeDriver({});
  ASSERT_EQ(PatchDLDI(image, driver), kDLDIPatched);
  QByteArray again = MakeDriver({});
  // Patching replaces the first four signature bytes, so the search no longer matches and an image
  // cannot be patched twice.
  EXPECT_EQ(PatchDLDI(image, again), kDLDINoStub);
}

// Nothing outside the image or the stub's allocation is ever touched: such a
// driver is refused and the image stays as it was.
TEST(PatchDLDI, RefusesWhatWouldReachOutsideTheArea) {
  struct Case {
    const char* what;
    ImageSpec image;
    DriverSpec driver;
  };
  // This helper and the next start from a default spec and change only what the case names, so
  // that each refusal has one cause.
  auto image = [](auto change) {
    ImageSpec s;
    change(s);
    return s;
  };
  auto driver = [](auto change) {
    DriverSpec s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"driver longer than the rest of the image", image([](ImageSpec& s) { s.stubOffset = 0x3F00; }), {}},
      {"driver longer than the allocation", {}, driver([](DriverSpec& s) { s.length = 0x1004; })},
      {"stub header cut by the end of the image", image([](ImageSpec& s) { s.stubOffset = 0x3FC0; }), {}},
      {"driver shorter than its header", {}, driver([](DriverSpec& s) { s.length = 0x7F; })},
      {"BSS past the allocation", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x08;
         // One byte beyond the stub's allocation of 2^12 = 0x1000. The flag is set because ranges
         // without their flag are not checked.
         s.bssEnd = 0x1001;
       })},
      {"BSS below the base", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x08;
         // Wraps to 0xFFFFFFFC, so adding it to the base gives an address four bytes below the
         // driver.
         s.bssStart = uint32_t(-4);
       })},
      {"data past the allocation", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x01;
         s.dataEnd = 0x1001;
       })},
      {"glue below the base", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x02;
         s.glueStart = uint32_t(-8);
       })},
      {"GOT words past the image", image([](ImageSpec& s) { s.size = 0x1200; }), driver([](DriverSpec& s) {
         // The image ends 0x200 bytes after the stub at 0x1000. A word read at the GOT's last
         // byte, 0x1FF, would reach 0x202.
         s.fixFlags = 0x04;
         s.gotEnd = 0x200;
       })},
      // A fix-up reads and may write back a whole word at its range's last
      // byte: a range ending at the end of the allocation reaches 3 bytes past it.
      {"data's last word past the allocation", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x01;
         s.dataEnd = 0x1000;
       })},
      {"glue's last word past the allocation", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x02;
         // The last byte is 0xFFD, and a word there covers 0xFFD to 0x1000, one byte more than the
         // allocation holds.
         s.glueEnd = 0xFFE;
       })},
      {"GOT's last word past the allocation", {}, driver([](DriverSpec& s) {
         s.fixFlags = 0x04;
         s.gotEnd = 0xFFEu;
       })},
  };
  for (const Case& c : cases) {
    const Patched p = Patch(c.image, c.driver);
    EXPECT_EQ(p.result, kDLDIDriverUnusable) << c.what;
    // The whole image is compared, so a refusal has to come before the first write.
    EXPECT_EQ(p.image, MakeImage(c.image)) << c.what;
  }
}

// A driver filling its allocation up to the last word is fine; the word that
// ends there is fixed up, and the program bytes after the area stay.
TEST(PatchDLDI, AFixupWhoseLastWordEndsTheAllocationIsPatched) {
  DriverSpec spec;
  spec.sizeExponent = 12;
  spec.fixFlags = 0x01;
  // One less than the refused 0xFFE: the last byte is 0xFFC, and its word ends at 0xFFF, the final
  // byte of the allocation.
  spec.dataEnd = 0xFFD;
  spec.length = 0x1000;
  QByteArray driver = MakeDriver(spec);
  PutWord(driver, 0xFFC, 0xBF800010);
  const Patched p = Patch({}, spec, driver);
  ASSERT_EQ(p.result, kDLDIPatched);
  EXPECT_EQ(Word(p.area, 0xFFC), 0x02380010u);
  EXPECT_EQ(p.image.mid(0x2000), MakeImage({}).mid(0x2000));
}

TEST(PatchDLDI, SectionsOutsideTheAreaAreFineWhenTheirFlagIsClear) {
  DriverSpec driver;
  // Far past the 0x1000-byte allocation, yet accepted because the BSS flag is not set.
  driver.bssEnd = 0x7000;
  driver.dataStart = 0;  // empty or unused ranges are not looked at
  driver.dataEnd = 0;
  EXPECT_EQ(Patch({}, driver).result, kDLDIPatched);
}

TEST(PatchDLDI, TheWrapperReportsAnythingButSuccess) {
  RecordingMessenger messenger;
  QByteArray image(0x100, '\0');
  QByteArray driver = MakeDriver({});
  // An image of zeros has no stub. The wrapper turns the result code into false and one general
  // message; on success it shows nothing.
  EXPECT_FALSE(PatchDLDIOrReport(image, driver, messenger));
  EXPECT_EQ(messenger.shown, QStringList{QStringLiteral("DLDI tool error.")});
  messenger.shown.clear();
  image = MakeImage({});
  EXPECT_TRUE(PatchDLDIOrReport(image, driver, messenger));
  EXPECT_TRUE(messenger.shown.isEmpty());
}
