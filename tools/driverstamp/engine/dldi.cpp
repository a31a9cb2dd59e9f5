// SPDX-License-Identifier: MIT
#include "dldi.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "common/apppaths.h"
#include "common/inifile.h"
#include "common/inputfile.h"
#include "common/messages.h"

namespace {
// The driver header, as laid down by the DLDI format. Offsets are relative to
// the start of the .dldi file or of the driver area in a program image.
constexpr qsizetype kOffMagic = 0x00;
constexpr qsizetype kOffIdentification = 0x04;
constexpr qsizetype kOffVersion = 0x0C;
constexpr qsizetype kOffSizeExponent = 0x0D;
constexpr qsizetype kOffFixFlags = 0x0E;
constexpr qsizetype kOffAllocExponent = 0x0F;
constexpr qsizetype kOffFriendlyName = 0x10;
constexpr qsizetype kFriendlyNameSize = 48;
constexpr qsizetype kOffDataStart = 0x40;
constexpr qsizetype kOffDataEnd = 0x44;
constexpr qsizetype kOffGlueStart = 0x48;
constexpr qsizetype kOffGlueEnd = 0x4C;
constexpr qsizetype kOffGotStart = 0x50;
constexpr qsizetype kOffGotEnd = 0x54;
constexpr qsizetype kOffBssStart = 0x58;
constexpr qsizetype kOffBssEnd = 0x5C;
constexpr qsizetype kOffDeviceID = 0x60;
constexpr qsizetype kDeviceIDSize = 4;
constexpr qsizetype kOffFeatures = 0x64;
constexpr qsizetype kOffStartupFunction = 0x68;
constexpr qsizetype kOffLastFunction = 0x7C;
constexpr qsizetype kWordSize = 4;

constexpr uint32_t kMagicNumber = 0xBF8DA5ED;
constexpr char kIdentification[8] = {' ', 'C', 'h', 'i', 's', 'h', 'm', '\0'};
constexpr qsizetype kSignatureSize = 12;  // magic number + identification string
constexpr char kFilledMark[8] = {'F', 'i', 'l', 'l', 'H', 'e', 'a', 'd'};

constexpr uint8_t kPatchableVersion = 1;
constexpr int kMaxDriverSizeExponent = 15;
// The start-up function follows the 0x80-byte header, so a stub that leaves
// its load address 0 is loaded 0x80 bytes before that function.
constexpr uint32_t kStartupFunctionOffset = 0x80;

constexpr uint8_t kFixAllData = 0x01;
constexpr uint8_t kFixGlue = 0x02;
constexpr uint8_t kFixGot = 0x04;
constexpr uint8_t kClearBss = 0x08;

constexpr uint32_t kFeatureCanRead = 0x01;
constexpr uint32_t kFeatureCanWrite = 0x02;

const QString kIniSection = QStringLiteral("DLDI");
const QString kLineBreak = QStringLiteral("\r\n");

uint32_t ReadWord(std::span<const uint8_t> bytes, qsizetype offset) {
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

void WriteWord(std::span<uint8_t> bytes, qsizetype offset, uint32_t value) {
  for (int i = 0; i < kWordSize; ++i) bytes[offset + i] = uint8_t(value >> (8 * i));
}

std::span<const uint8_t> Bytes(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size())};
}

bool HasSignature(std::span<const uint8_t> bytes) {
  return qsizetype(bytes.size()) >= kSignatureSize && ReadWord(bytes, kOffMagic) == kMagicNumber &&
         std::memcmp(bytes.data() + kOffIdentification, kIdentification, sizeof kIdentification) == 0;
}

// Removes leading and trailing blanks and control characters (NULs too).
QString TrimBlanksAndControls(const QString& text) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin].unicode() <= u' ') ++begin;
  while (end > begin && text[end - 1].unicode() <= u' ') --end;
  return text.mid(begin, end - begin);
}

QString FriendlyName(const QByteArray& header) {
  const QByteArray field = header.mid(kOffFriendlyName, kFriendlyNameSize);
  const qsizetype nul = field.indexOf('\0');
  return TrimBlanksAndControls(QString::fromUtf8(nul < 0 ? field : field.left(nul)));
}

void FillFromHeader(TDLDIInfo& info) {
  const QByteArray& h = info.Header;
  info.DeviceName = FriendlyName(h);
  info.DeviceID = TrimBlanksAndControls(QString::fromLatin1(h.mid(kOffDeviceID, kDeviceIDSize)));
  info.Version = QChar(u'0' + uint8_t(h[kOffVersion]));
  const uint32_t features = ReadWord(Bytes(h), kOffFeatures);
  info.CanRead = features & kFeatureCanRead;
  info.CanWrite = features & kFeatureCanWrite;
}

void FillFromIni(const QString& iniPath, TDLDIInfo& info) {
  const IniFile ini(iniPath);
  auto read = [&](const char* key) { return ini.readString(kIniSection, QLatin1String(key), QString()); };
  info.FileExt = read("FileExt");
  info.BootStrap = read("BootStrap");
  info.FixGameCode = read("FixGameCode");
  info.FixDeviceName = read("FixDeviceName");
  info.Author = read("Author");
  info.Tested = read("Tested").toUpper() == QLatin1String("YES");
  info.Manufacturer = read("Manufacturer");
  info.LastModified = read("LastModified");
}

// The header check of a driver; an empty text when it is acceptable.
QString HeaderFault(const QByteArray& header) {
  const auto bytes = Bytes(header);
  if (ReadWord(bytes, kOffMagic) != kMagicNumber) return QStringLiteral("Illigal MagicNumber");
  if (bytes[kOffVersion] == 0) return QStringLiteral("Illigal VersionNumber");
  if (bytes[kOffSizeExponent] > kMaxDriverSizeExponent) return QStringLiteral("Overflow DriverSize");
  return {};
}

// 2^exponent in 32-bit arithmetic, wrapping like the console's addresses.
uint32_t Pow2Wrapped(unsigned exponent) { return exponent < 32 ? uint32_t(1) << exponent : 0; }

// 2^exponent bytes, large exponents held at a size no image reaches.
qint64 Pow2Bytes(unsigned exponent) { return exponent < 62 ? qint64(1) << exponent : INT64_MAX; }

// A driver's section as a byte range from its base address. The offsets
// come from 32-bit signed arithmetic; a range whose start is not below its end
// is empty and touches nothing.
struct SectionRange {
  qint64 begin = 0;
  qint64 end = 0;
  bool empty() const { return begin >= end; }
};

SectionRange Section(std::span<const uint8_t> driver, qsizetype startField, qsizetype endField, uint32_t base) {
  return {int32_t(ReadWord(driver, startField) - base), int32_t(ReadWord(driver, endField) - base)};
}

// The clear runs over (BSS end - BSS start) bytes from (BSS start - base).
SectionRange BssRange(std::span<const uint8_t> driver, uint32_t base) {
  const qint64 begin = int32_t(ReadWord(driver, kOffBssStart) - base);
  const int32_t length = int32_t(ReadWord(driver, kOffBssEnd) - ReadWord(driver, kOffBssStart));
  return {begin, begin + length};
}

// Where the patch may touch the image: the stub's area from the signature on.
struct AreaLimits {
  qint64 writable = 0;  // the stub's allocated space, cut at the end of the image
};

// A fix-up pass reads a whole word at every byte of its range and may write
// it back: every byte of every such word, the last one's included, must lie
// in the writable area (which lies in the image).
bool FixupFits(SectionRange r, const AreaLimits& limits) {
  return r.empty() || (r.begin >= 0 && r.end - 1 + kWordSize <= limits.writable);
}

bool ClearFits(SectionRange r, const AreaLimits& limits) {
  return r.empty() || (r.begin >= 0 && r.end <= limits.writable);
}

struct DriverSections {
  uint8_t flags = 0;
  SectionRange data, glue, got, bss;
};

DriverSections ReadSections(std::span<const uint8_t> driver, uint32_t base) {
  return {driver[kOffFixFlags], Section(driver, kOffDataStart, kOffDataEnd, base),
          Section(driver, kOffGlueStart, kOffGlueEnd, base), Section(driver, kOffGotStart, kOffGotEnd, base),
          BssRange(driver, base)};
}

bool SectionsFit(const DriverSections& s, const AreaLimits& limits) {
  return (!(s.flags & kFixAllData) || FixupFits(s.data, limits)) &&
         (!(s.flags & kFixGlue) || FixupFits(s.glue, limits)) && (!(s.flags & kFixGot) || FixupFits(s.got, limits)) &&
         (!(s.flags & kClearBss) || ClearFits(s.bss, limits));
}

// Adds the relocation to every word in the range that points into the
// driver's own address range [base, end), compared as signed 32-bit values.
// The scan moves one byte at a time and sees its own earlier writes.
void FixPointers(std::span<uint8_t> area, SectionRange range, uint32_t base, uint32_t end, uint32_t relocation) {
  for (qint64 i = range.begin; i < range.end; ++i) {
    const uint32_t word = ReadWord(area, i);
    if (int32_t(base) <= int32_t(word) && int32_t(word) < int32_t(end)) WriteWord(area, i, word + relocation);
  }
}

void RelocateHeaderAddresses(std::span<uint8_t> area, uint32_t relocation) {
  for (qsizetype at = kOffDataStart; at <= kOffBssEnd; at += kWordSize)
    WriteWord(area, at, ReadWord(area, at) + relocation);
  for (qsizetype at = kOffStartupFunction; at <= kOffLastFunction; at += kWordSize)
    WriteWord(area, at, ReadWord(area, at) + relocation);
}

// The filled area must no longer look like an empty stub: each byte of the
// magic number goes up by one and the identification becomes "FillHead".
void MarkFilled(std::span<uint8_t> area) {
  for (qsizetype i = 0; i < kWordSize; ++i) ++area[kOffMagic + i];
  std::memcpy(area.data() + kOffIdentification, kFilledMark, sizeof kFilledMark);
}
}  // namespace

QString ChangeFileExt(const QString& path, const QString& extension) {
  const qsizetype slash = path.lastIndexOf(u'/');
  const qsizetype dot = path.lastIndexOf(u'.');
  return (dot > slash ? path.left(dot) : path) + extension;
}

bool ReadDLDIInfo(const QString& path, TDLDIInfo& info, Messenger& messenger) {
  const QString dldiPath = ChangeFileExt(path, QStringLiteral(".dldi"));
  const QString iniPath = ChangeFileExt(path, QStringLiteral(".ini"));
  auto refuse = [&](const QString& file, const QString& reason) {
    messenger.error(file + kLineBreak + reason);
    return false;
  };
  const QString dldiFile = FindFileIgnoringCase(dldiPath);
  const QString iniFile = FindFileIgnoringCase(iniPath);
  if (!QFileInfo(dldiFile).isFile()) return refuse(dldiPath, QStringLiteral("Not found file."));
  if (!QFileInfo(iniFile).isFile()) return refuse(iniPath, QStringLiteral("Not found file."));

  QString reason;
  const std::optional<QByteArray> header = ReadRegularFilePrefix(dldiFile, kDLDIHeaderSize, reason);
  if (!header) return refuse(dldiPath, QStringLiteral("Cannot read file. ") + reason);
  info.Header = *header;
  if (info.Header.size() < kDLDIHeaderSize)
    return refuse(dldiPath, QStringLiteral("File is shorter than the 128-byte driver header."));

  const QString fault = HeaderFault(info.Header);
  if (!fault.isEmpty()) return refuse(dldiPath, fault);
  FillFromHeader(info);
  if (info.DeviceName.isEmpty()) return refuse(dldiPath, QStringLiteral("Illigal DeviceName"));
  if (info.DeviceID.isEmpty()) return refuse(dldiPath, QStringLiteral("Illigal DeviceID"));
  FillFromIni(iniFile, info);
  return true;
}

qint64 FindDLDIStub(std::span<const uint8_t> image) {
  const qint64 size = qint64(image.size());
  for (qint64 i = 0; i < size / kWordSize; ++i) {
    const qint64 at = i * kWordSize;
    if (ReadWord(image, at) != kMagicNumber) continue;
    if (at + kSignatureSize > size) return -1;
    if (HasSignature(image.subspan(at))) return at;
  }
  return -1;
}

int PatchDLDI(std::span<uint8_t> image, std::span<uint8_t> driver) {
  const qint64 stub = FindDLDIStub(image);
  if (stub < 0) return kDLDINoStub;
  const std::span<uint8_t> area = image.subspan(stub);
  // Both headers are read whole below, so both must be there in full.
  if (qsizetype(driver.size()) < kDLDIHeaderSize || qsizetype(area.size()) < kDLDIHeaderSize)
    return kDLDIDriverUnusable;
  if (!HasSignature(driver) || driver[kOffVersion] != kPatchableVersion) return kDLDIDriverUnusable;
  const uint8_t sizeExponent = driver[kOffSizeExponent];
  const uint8_t allocExponent = area[kOffAllocExponent];
  if (sizeExponent > allocExponent) return kDLDIDriverUnusable;

  const AreaLimits limits{std::min<qint64>(Pow2Bytes(allocExponent), qint64(area.size()))};
  uint32_t loadAddress = ReadWord(area, kOffDataStart);
  if (loadAddress == 0) loadAddress = ReadWord(area, kOffStartupFunction) - kStartupFunctionOffset;
  const uint32_t base = ReadWord(driver, kOffDataStart);
  const uint32_t end = base + Pow2Wrapped(sizeExponent);
  const DriverSections sections = ReadSections(driver, base);
  if (qint64(driver.size()) > limits.writable || !SectionsFit(sections, limits)) return kDLDIDriverUnusable;

  driver[kOffAllocExponent] = allocExponent;
  std::copy(driver.begin(), driver.end(), area.begin());
  const uint32_t relocation = loadAddress - base;
  RelocateHeaderAddresses(area, relocation);
  if (sections.flags & kFixAllData) FixPointers(area, sections.data, base, end, relocation);
  if (sections.flags & kFixGlue) FixPointers(area, sections.glue, base, end, relocation);
  if (sections.flags & kFixGot) FixPointers(area, sections.got, base, end, relocation);
  if ((sections.flags & kClearBss) && !sections.bss.empty())
    std::fill(area.begin() + sections.bss.begin, area.begin() + sections.bss.end, uint8_t(0));
  MarkFilled(area);
  return kDLDIPatched;
}

int PatchDLDI(QByteArray& image, QByteArray& driver) {
  return PatchDLDI(std::span<uint8_t>(reinterpret_cast<uint8_t*>(image.data()), size_t(image.size())),
                   std::span<uint8_t>(reinterpret_cast<uint8_t*>(driver.data()), size_t(driver.size())));
}

bool PatchDLDIOrReport(QByteArray& image, QByteArray& driver, Messenger& messenger) {
  if (PatchDLDI(image, driver) == kDLDIPatched) return true;
  messenger.error(QStringLiteral("DLDI tool error."));
  return false;
}

namespace {
constexpr qint64 kInspectPiece = qint64(1) << 20;

bool HasFilledMark(std::span<const uint8_t> bytes) {
  return qsizetype(bytes.size()) >= kSignatureSize && ReadWord(bytes, kOffMagic) == kMagicNumber + 0x01010101 &&
         std::memcmp(bytes.data() + kOffIdentification, kFilledMark, sizeof kFilledMark) == 0;
}

// The area's state from its header (as much of the 0x80 bytes as the file has).
TProgramDriver DescribeArea(qint64 offset, const QByteArray& header, bool filled) {
  TProgramDriver found;
  found.offset = offset;
  QByteArray whole = header;
  whole.resize(kDLDIHeaderSize, '\0');
  found.driverName = FriendlyName(whole);
  const bool canRead = ReadWord(Bytes(whole), kOffFeatures) & kFeatureCanRead;
  found.state = filled    ? TDriverAreaState::Filled
                : canRead ? TDriverAreaState::PatchedStub
                          : TDriverAreaState::EmptyStub;
  return found;
}
}  // namespace

std::optional<TProgramDriver> InspectProgramDriver(const ByteSource& program, QString* error,
                                                   const std::function<bool()>& stop) {
  const qint64 size = program.size();
  // Pieces overlap by the signature's length less one word, so that a
  // signature across two pieces is seen whole in the second.
  std::vector<uint8_t> piece;
  for (qint64 start = 0; start < size; start += kInspectPiece) {
    if (stop && stop()) return std::nullopt;
    const qint64 length = std::min(kInspectPiece + kSignatureSize - kWordSize, size - start);
    piece.resize(size_t(length));
    if (!program.readAt(start, piece.data(), length)) {
      if (error) *error = QStringLiteral("the file cannot be read through");
      return std::nullopt;
    }
    const std::span<const uint8_t> bytes(piece);
    for (qint64 at = 0; at + kSignatureSize <= length && at < kInspectPiece; at += kWordSize) {
      const std::span<const uint8_t> here = bytes.subspan(size_t(at));
      const bool stub = HasSignature(here), filled = !stub && HasFilledMark(here);
      if (!stub && !filled) continue;
      QByteArray header(qsizetype(std::min<qint64>(kDLDIHeaderSize, size - start - at)), '\0');
      program.readAt(start + at, header.data(), header.size());
      return DescribeArea(start + at, header, filled);
    }
  }
  return TProgramDriver{};
}
