// SPDX-License-Identifier: MIT
#pragma once
// DLDI disk drivers: reading one driver (a .dldi file with its .ini companion)
// into a TDLDIInfo record, finding the empty driver area (the stub) of a
// console program image, and patching a driver into that area.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

class Messenger;

struct TDLDIInfo {
  QByteArray Header;   // the first 128 bytes of the .dldi file
  QString DeviceName;  // friendly name, trimmed
  QString DeviceID;    // the four identifier characters, trimmed
  QString Version;     // one character: 48 + version byte
  QString FileExt;     // ini keys of section "DLDI"
  QString BootStrap;
  QString FixGameCode;
  QString FixDeviceName;
  QString Author;
  bool CanRead = false;
  bool CanWrite = false;
  bool Tested = false;
  QString Manufacturer;
  QString LastModified;
};

// Size of the driver header that every .dldi file starts with.
constexpr qsizetype kDLDIHeaderSize = 0x80;
// The largest driver file read: a driver's size exponent is at most 15, so no
// more than 32 KiB of it can ever be patched in.
constexpr qint64 kMaxDriverFileBytes = qint64(1) << 15;
// The largest program image read: the largest card the console takes.
constexpr qint64 kMaxProgramImageBytes = qint64(512) << 20;

// Results of PatchDLDI.
enum DLDIPatchResult { kDLDIPatched = 0, kDLDIDriverUnusable = 1, kDLDINoStub = 2 };

// Replaces the extension of the last path component (".dldi" -> ".ini");
// a name without one gets the extension appended.
QString ChangeFileExt(const QString& path, const QString& extension);

// Reads and checks the driver named by path (its extension is replaced by
// ".dldi" and ".ini"). Every refusal is shown through the messenger as the
// file's path, a line break and the reason; the result is then false.
bool ReadDLDIInfo(const QString& path, TDLDIInfo& info, Messenger& messenger);

// Offset of the first DLDI signature at a multiple of 4 in the image, or -1.
qint64 FindDLDIStub(std::span<const uint8_t> image);

// Patches the driver into the image's stub, in place. Also rewrites the
// driver's allocated-space byte with the stub's. Returns a DLDIPatchResult.
// A driver is refused (unusable) when any byte it would copy, fix up or clear
// lies outside the image or outside the stub's allocated space; the image is
// then left untouched.
int PatchDLDI(std::span<uint8_t> image, std::span<uint8_t> driver);
int PatchDLDI(QByteArray& image, QByteArray& driver);

// PatchDLDI with the user told "DLDI tool error." when it did not patch.
// Returns true when the image was patched.
bool PatchDLDIOrReport(QByteArray& image, QByteArray& driver, Messenger& messenger);

// What a program file carries in its driver area, as a card reader sees it
// before the program starts:
//   None         no DLDI area at all: the program does not read the card
//                through a driver
//   EmptyStub    the DLDI signature with the empty stub's driver, which can
//                read nothing: only an adaptor that patches when it starts
//                a program makes it work
//   PatchedStub  the DLDI signature with a driver that can read (patched by
//                another tool, which leaves the signature in place)
//   Filled       driverstamp's mark: a driver patched in, its signature
//                overwritten
enum class TDriverAreaState { None, EmptyStub, PatchedStub, Filled };
struct TProgramDriver {
  TDriverAreaState state = TDriverAreaState::None;
  qint64 offset = -1;  // of the area
  QString driverName;  // the friendly name of the driver in the area
};

class ByteSource;
// Looks through the file for the first driver area, signature or mark, at a
// multiple of 4 (as FindDLDIStub does), reading 1 MiB at a time, so no more
// of a large program is held. nullopt when the file cannot be read through or
// stop returned true; error says which.
std::optional<TProgramDriver> InspectProgramDriver(const ByteSource& program, QString* error,
                                                   const std::function<bool()>& stop = {});
