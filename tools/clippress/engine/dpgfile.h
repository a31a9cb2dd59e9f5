// SPDX-License-Identifier: MIT
#pragma once
// The DPG file that clippress writes, laid out field by field: a header of
// little-endian 32-bit words, (DPG4) the "THM0" tag with a 256x192 Pixel15
// thumbnail, then the MP2 audio stream, the MPEG-1 video stream and (DPG2 and
// later) the GOP list, each contiguous and in that order.
#include <QByteArray>
#include <cstdint>
#include <vector>

#include "common/picture.h"

// The console's screen, and so the size of every video frame and thumbnail.
inline constexpr int kDpgWidth = 256;
inline constexpr int kDpgHeight = 192;

// Byte offsets of the header fields. DPG0 ends after MovieDataSize, DPG1 adds
// PixelFormat there; DPG2 to DPG4 put the GOP list's place before it.
namespace DpgField {
inline constexpr int Magic = 0;
inline constexpr int TotalFrame = 4;
inline constexpr int FramePerSec = 8;  // frames per second times 256
inline constexpr int SoundRate = 12;
inline constexpr int SoundChannels = 16;  // 0: MPEG-1 Audio Layer II
inline constexpr int AudioDataStart = 20;
inline constexpr int AudioDataSize = 24;
inline constexpr int MovieDataStart = 28;
inline constexpr int MovieDataSize = 32;
inline constexpr int GOPListDataStart = 36;  // DPG2 and later
inline constexpr int GOPListDataSize = 40;
inline constexpr int PixelFormatV1 = 36;
inline constexpr int PixelFormatV2 = 44;
}  // namespace DpgField

inline constexpr int kDpgNewestVersion = 4;
inline constexpr int32_t kDpgSoundMp2Kind = 0;
inline constexpr int32_t kDpgPixelFormatRGB24 = 3;

// Length of the header proper of a version (36, 40 or 48 bytes).
int DpgHeaderSize(int version);
// DPG2 and later carry a GOP list; DPG4 a thumbnail.
bool DpgHasGopList(int version);
bool DpgHasThumbnail(int version);

// What the header says. Offsets are from the start of the file.
struct DpgLayout {
  int version = kDpgNewestVersion;  // 0 to 4
  int32_t totalFrame = 0;
  int32_t framePerSec256 = 0;  // the rate times 256
  int32_t soundRate = 0;
  int32_t pixelFormat = kDpgPixelFormatRGB24;
  int64_t audioStart = 0, audioSize = 0;
  int64_t movieStart = 0, movieSize = 0;
  int64_t gopListStart = 0, gopListSize = 0;
};

// The header proper, DpgHeaderSize(version) bytes.
QByteArray DpgHeaderBytes(const DpgLayout& layout);

// Bytes from the start of the file to the audio stream: the header, and for
// DPG4 the tag and the thumbnail behind it.
int64_t DpgStreamsStart(int version);

// One entry of the GOP list. The layout comes from the public notes on the
// format (no console was at hand to confirm it): per GOP two little-endian
// 32-bit integers, the number of the GOP's first frame counted from 0 and the
// byte offset of its GOP header (start code 00 00 01 B8) from the start of
// the video stream. This struct and DpgGopListBytes are the only places that
// know it.
struct DpgGopEntry {
  int32_t firstFrame = 0;
  int32_t offset = 0;
};
inline constexpr int kDpgGopEntrySize = 8;
QByteArray DpgGopListBytes(const std::vector<DpgGopEntry>& gops);

// "THM0" followed by the picture (kDpgWidth x kDpgHeight) as little-endian
// Pixel15, rows from the top, channels truncated to five bits.
inline constexpr int kDpgThumbnailBytes = 4 + kDpgWidth * kDpgHeight * 2;
QByteArray DpgThumbnailBytes(const Picture& picture);

// MPEG-1's frame_rate_code for rateNum/rateDen frames a second: the code of
// that rate in the standard table (1: 23.976, 2: 24 ... 8: 60), else the
// code of the nearest rate there. Codes 9 and up are no standard's.
int Mpeg1FrameRateCode(int rateNum, int rateDen);
// Writes code into the frame_rate_code of every sequence header
// (00 00 01 B3) of an encoded packet.
void SetSequenceRateCode(uint8_t* data, size_t size, int code);

// Finds the GOP headers in the video stream as its packets are written: each
// packet is one frame, in order (the stream has no B-frames).
class GopScanner {
 public:
  // A packet of frame number frame that starts at offset in the video stream.
  void addPacket(const uint8_t* data, size_t size, int32_t frame, int64_t offset);
  const std::vector<DpgGopEntry>& gops() const { return gops_; }

 private:
  std::vector<DpgGopEntry> gops_;
};
