// SPDX-License-Identifier: MIT
#include "dpgfile.h"

#include <cmath>
#include <iterator>

#include "common/lewriter.h"
#include "common/pixel15.h"

namespace {
// Builds the blocks of a DPG file other than its streams (header, GOP list and thumbnail) and
// handles the MPEG-1 video bytes that relate to them. The version decides the header's length and
// which blocks exist. All results are made in memory from positions and sizes the caller supplies.
// GopScanner collects the frame and offset pairs of the kind DpgGopListBytes writes.
constexpr char kThumbnailTag[4] = {'T', 'H', 'M', '0'};
// 00 00 01 B8: the start code of a GOP header in an MPEG-1 video stream.
constexpr uint8_t kGopStartCode = 0xB8;

// The array must already reach four bytes past at, and the value must fit 32 bits, as higher bits
// are dropped.
void PutField(QByteArray& bytes, int at, int64_t value) {
  StoreLE32(reinterpret_cast<uint8_t*>(bytes.data()) + at, uint32_t(int32_t(value)));
}
}  // namespace

int DpgHeaderSize(int version) { return version == 0 ? 36 : version == 1 ? 40 : 48; }
bool DpgHasGopList(int version) { return version >= 2; }
bool DpgHasThumbnail(int version) { return version >= 4; }

// Version 0 gives 36 and version 2 gives 48; version 4 adds the thumbnail's size to 48.
int64_t DpgStreamsStart(int version) {
  return DpgHeaderSize(version) + (DpgHasThumbnail(version) ? kDpgThumbnailBytes : 0);
}

QByteArray DpgHeaderBytes(const DpgLayout& l) {
  QByteArray bytes(DpgHeaderSize(l.version), '\0');
  bytes[0] = 'D';
  bytes[1] = 'P';
  bytes[2] = 'G';
  // One character holds the version, so it must be a single digit.
  bytes[3] = char('0' + l.version);
  PutField(bytes, DpgField::TotalFrame, l.totalFrame);
  PutField(bytes, DpgField::FramePerSec, l.framePerSec256);
  PutField(bytes, DpgField::SoundRate, l.soundRate);
  PutField(bytes, DpgField::SoundChannels, kDpgSoundMp2Kind);
  PutField(bytes, DpgField::AudioDataStart, l.audioStart);
  PutField(bytes, DpgField::AudioDataSize, l.audioSize);
  PutField(bytes, DpgField::MovieDataStart, l.movieStart);
  PutField(bytes, DpgField::MovieDataSize, l.movieSize);
  // The pixel format has a different place in version 1 than from version 2 on; version 0 writes
  // none.
  if (DpgHasGopList(l.version)) {
    PutField(bytes, DpgField::GOPListDataStart, l.gopListStart);
    PutField(bytes, DpgField::GOPListDataSize, l.gopListSize);
    PutField(bytes, DpgField::PixelFormatV2, l.pixelFormat);
  } else if (l.version == 1) {
    PutField(bytes, DpgField::PixelFormatV1, l.pixelFormat);
  }
  return bytes;
}

QByteArray DpgGopListBytes(const std::vector<DpgGopEntry>& gops) {
  QByteArray bytes(qsizetype(gops.size()) * kDpgGopEntrySize, '\0');
  for (size_t i = 0; i < gops.size(); ++i) {
    PutField(bytes, int(i) * kDpgGopEntrySize, gops[i].firstFrame);
    PutField(bytes, int(i) * kDpgGopEntrySize + 4, gops[i].offset);
  }
  return bytes;
}

QByteArray DpgThumbnailBytes(const Picture& picture) {
  const std::vector<uint8_t> pixels = PackPixel15(picture, Pixel15Rounding::Truncate);
  // The tag has no terminating zero, so its length must be passed.
  QByteArray bytes(kThumbnailTag, sizeof kThumbnailTag);
  bytes.append(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size()));
  return bytes;
}

namespace {
constexpr uint8_t kSequenceHeaderCode = 0xB3;
// The sequence header's byte of aspect ratio (high nibble) and frame rate
// code (low nibble), counted from its start code.
constexpr size_t kSequenceRateByte = 7;

// MPEG-1's frame rates by code, 1 to 8.
struct StandardRate {
  int num, den;
};
// The order matters: a rate's code is its index plus one.
constexpr StandardRate kStandardRates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                           {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
}  // namespace

int Mpeg1FrameRateCode(int rateNum, int rateDen) {
  int best = 0;
  double bestDistance = 0;
  for (int i = 0; i < int(std::size(kStandardRates)); ++i) {
    const StandardRate& r = kStandardRates[i];
    // Cross-multiplying finds equal fractions without rounding: 60000/2002 matches 30000/1001 and
    // returns 4.
    if (int64_t(r.num) * rateDen == int64_t(rateNum) * r.den) return i + 1;
    const double distance = std::abs(double(r.num) / r.den - double(rateNum) / rateDen);
    // Otherwise the nearest rate wins, and the lower code on a tie: 15/1 gives code 1.
    if (i == 0 || distance < bestDistance) {
      best = i + 1;
      bestDistance = distance;
    }
  }
  return best;
}

// Patches every sequence header in the data, not just the first. Four bytes of start code and
// three of picture size precede the rate byte. Its high nibble, the aspect ratio, is kept: 0x13
// with code 5 becomes 0x15.
void SetSequenceRateCode(uint8_t* data, size_t size, int code) {
  for (size_t i = 0; i + kSequenceRateByte < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == kSequenceHeaderCode)
      data[i + kSequenceRateByte] = uint8_t((data[i + kSequenceRateByte] & 0xF0) | (code & 0x0F));
}

// Records at most one GOP per packet, the first found. The packet's offset plus the position
// inside it gives the entry: 5000 and 12 make 5012. Adding to i in the loop test keeps packets
// under four bytes from wrapping the unsigned size.
void GopScanner::addPacket(const uint8_t* data, size_t size, int32_t frame, int64_t offset) {
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == kGopStartCode) {
      gops_.push_back({frame, int32_t(offset + int64_t(i))});
      return;
    }
  }
}
