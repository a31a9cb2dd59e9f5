// SPDX-License-Identifier: MIT
#include "bgpack.h"

#include <stdexcept>

#include "common/pixel15.h"

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  StoreLE32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}
}  // namespace

uint32_t PackFlags(const ConvertSettings& settings) {
  // All bits are taken from the normalized copy, never from the caller's settings.
  const ConvertSettings s = Normalized(settings);
  uint32_t flags = 0;
  if (s.NotDrawHelpTextChk) flags |= kFlagNotDrawHelpText;
  if (s.SSApplyChk) flags |= kFlagSSApply;
  if (s.SSUseFilterChk) flags |= kFlagSSUseFilter;
  if (s.SSNotDrawDaysChk) flags |= kFlagSSNotDrawDays;
  // The list index counts from 0 and the interval from 1 minute. Index 4 gives 5 minutes, which is
  // 0x50 after the shift, or 0x52 together with SSApply. Zero is left to mean that automatic
  // change is off.
  const uint32_t minutes = s.AutoChangeChk ? uint32_t(s.AutoChangeTimeSecLst + 1) : 0;
  return flags | (minutes << kFlagIntervalShift);
}

// Computed in 64 bits, so a huge count can't wrap around. Three entries give 16 + 12 = 28.
uint64_t FirstBlockOffsetFor(size_t entryCount) { return kBgPackHeaderSize + 4 * uint64_t(entryCount); }

std::vector<uint8_t> BgPackHeader(uint32_t flags, uint32_t firstBlockOffset, const std::vector<uint32_t>& offsets) {
  // The magic is a plain array of four characters without a terminating zero, so sizeof covers
  // exactly the bytes to write.
  std::vector<uint8_t> out(kBgPackMagic, kBgPackMagic + sizeof kBgPackMagic);
  out.reserve(FirstBlockOffsetFor(offsets.size()));
  PutU32(out, flags);
  // The count is taken from the table itself, so the two can't disagree.
  PutU32(out, uint32_t(offsets.size()));
  PutU32(out, firstBlockOffset);
  for (uint32_t offset : offsets) PutU32(out, offset);
  return out;
}

void Encode15Bit(const Picture& image, bool carry, std::vector<uint8_t>& out) {
  AppendPixel15(image, carry ? Pixel15Rounding::CarryClamped : Pixel15Rounding::Truncate, out);
}

TZLIB EncodeEntryBlock(const TImgFile& entry, bool carry) {
  // The order is part of the format: a reader finds each image only by its position in the
  // inflated block.
  const Picture* images[] = {&entry.TopImage, &entry.TopAltImage, &entry.BottomImage};
  for (const Picture* image : images)
    if (image->width != kScreenWidth || image->height != kScreenHeight)
      throw std::invalid_argument("a screen image must be 256x192");
  TZLIB z;
  // The size check above fixes the total at kEntryBytes, so this one allocation holds all three
  // images.
  z.SrcData.reserve(kEntryBytes);
  for (const Picture* image : images) Encode15Bit(*image, carry, z.SrcData);
  z.SrcSize = int32_t(z.SrcData.size());
  CompressPadded(z);
  z.SrcData = {};  // the pixels are no longer needed once packed
  return z;
}

int32_t WriteEntryBlock(LEWriter& out, const TImgFile& entry, bool carry) {
  const TZLIB block = EncodeEntryBlock(entry, carry);
  WritePaddedBlock(out, block);
  return block.PackedSize;
}

QString CompressionLogLine(int32_t packedSize) {
  // The percentage is rounded down: 100,000 bytes of 294,912 are logged as 33%.
  return QStringLiteral("ZLIB compressed %1% %2byte.")
      .arg(qint64(packedSize) * 100 / qint64(kEntryBytes))
      .arg(packedSize);
}
