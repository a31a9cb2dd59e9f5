#include "bgpack.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr uint16_t kVisibleBit = 0x8000;
constexpr uint32_t kCarryMask = 7;
constexpr uint32_t kBlockAlignment = 4;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

uint32_t PackFlags(const ConvertSettings& settings) {
  const ConvertSettings s = Normalized(settings);
  uint32_t flags = 0;
  if (s.NotDrawHelpTextChk) flags |= kFlagNotDrawHelpText;
  if (s.SSApplyChk) flags |= kFlagSSApply;
  if (s.SSUseFilterChk) flags |= kFlagSSUseFilter;
  if (s.SSNotDrawDaysChk) flags |= kFlagSSNotDrawDays;
  const uint32_t minutes = s.AutoChangeChk ? uint32_t(s.AutoChangeTimeSecLst + 1) : 0;
  return flags | (minutes << kFlagIntervalShift);
}

uint64_t FirstBlockOffsetFor(size_t entryCount) { return kBgPackHeaderSize + 4 * uint64_t(entryCount); }

std::vector<uint8_t> BgPackHeader(uint32_t flags, uint32_t firstBlockOffset, const std::vector<uint32_t>& offsets) {
  std::vector<uint8_t> out(kBgPackMagic, kBgPackMagic + sizeof kBgPackMagic);
  out.reserve(FirstBlockOffsetFor(offsets.size()));
  PutU32(out, flags);
  PutU32(out, uint32_t(offsets.size()));
  PutU32(out, firstBlockOffset);
  for (uint32_t offset : offsets) PutU32(out, offset);
  return out;
}

size_t Encode15Bit(const Picture& image, bool carry, std::vector<uint8_t>& out, size_t pos) {
  const size_t pixels = size_t(image.width) * size_t(image.height);
  if (out.size() < pos + 2 * pixels) out.resize(pos + 2 * pixels);
  const uint32_t carryMask = carry ? kCarryMask : 0;
  uint32_t cR = 0, cG = 0, cB = 0;
  const uint8_t* p = image.bgr.data();
  uint8_t* o = out.data() + pos;
  for (size_t i = 0; i < pixels; ++i, p += 3, o += 2) {
    const uint32_t r = std::min<uint32_t>(255, p[2] + cR);
    const uint32_t g = std::min<uint32_t>(255, p[1] + cG);
    const uint32_t b = std::min<uint32_t>(255, p[0] + cB);
    const uint16_t v = uint16_t((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10) | kVisibleBit);
    o[0] = uint8_t(v);
    o[1] = uint8_t(v >> 8);
    cR = r & carryMask;
    cG = g & carryMask;
    cB = b & carryMask;
  }
  return pos + 2 * pixels;
}

TZLIB EncodeEntryBlock(const TImgFile& entry, bool carry) {
  for (const Picture* image : {&entry.TopImage, &entry.TopAltImage, &entry.BottomImage})
    if (image->width != kScreenWidth || image->height != kScreenHeight)
      throw std::invalid_argument("a screen image must be 256x192");
  TZLIB z;
  z.SrcData.resize(kEntryBytes);
  size_t pos = 0;
  for (const Picture* image : {&entry.TopImage, &entry.TopAltImage, &entry.BottomImage})
    pos = Encode15Bit(*image, carry, z.SrcData, pos);
  z.SrcSize = int32_t(z.SrcData.size());
  CompressPadded(z);
  z.SrcData = {};  // the pixels are no longer needed once packed
  return z;
}

bool WriteEntryBlock(QIODevice& out, const TZLIB& block) {
  const uint32_t packed = uint32_t(std::max<int32_t>(block.PackedSize, 0));
  uint8_t size[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
  if (out.write(reinterpret_cast<const char*>(size), 4) != 4) return false;
  if (out.write(reinterpret_cast<const char*>(block.PackedData.data()), packed) != qint64(packed)) return false;
  static const char zeros[kBlockAlignment] = {};
  const qint64 pad = (kBlockAlignment - out.pos() % kBlockAlignment) % kBlockAlignment;
  return out.write(zeros, pad) == pad;
}

QString CompressionLogLine(int32_t packedSize) {
  return QStringLiteral("ZLIB compressed %1% %2byte.").arg(qint64(packedSize) * 100 / qint64(kEntryBytes)).arg(packedSize);
}
