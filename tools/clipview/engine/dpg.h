// SPDX-License-Identifier: MIT
#pragma once
// DPG video files: a fixed header of little-endian 32-bit fields in front of
// an MPEG-1 video elementary stream, one audio stream (MP2, GSM or Ogg) and,
// from DPG2 on, a GOP list. clipview reads the header and the GOP list; the
// streams are byte ranges that the player decodes in place.
#include <QString>
#include <cstdint>
#include <vector>

// The version magics read as little-endian words: "DPG0" to "DPG4".
constexpr uint32_t kDpg0Magic = 0x30475044;
constexpr uint32_t kDpg1Magic = 0x31475044;
constexpr uint32_t kDpg2Magic = 0x32475044;
constexpr uint32_t kDpg3Magic = 0x33475044;
constexpr uint32_t kDpg4Magic = 0x34475044;
// "THM0": an embedded thumbnail follows the header.
constexpr uint32_t kDpgThumbnailTag = 0x304D4854;

// Audio kinds of the SoundChannels field.
constexpr int32_t kDpgSoundMp2 = 0;
constexpr int32_t kDpgSoundGsmMono = 1;
constexpr int32_t kDpgSoundGsmStereo = 2;
constexpr int32_t kDpgSoundOgg = 3;

// PixelFormat codes: significant bits of each colour sample.
constexpr int32_t kDpgPixelRGB15 = 0;
constexpr int32_t kDpgPixelRGB24 = 3;

struct TDpgHeader {
  int32_t TotalFrame = 0;
  double FramePerSec = 0;  // stored value / 256.0
  int32_t SoundRate = 0;
  int32_t SoundChannels = 0;
  int32_t AudioDataStart = 0;
  int32_t AudioDataSize = 0;
  int32_t MovieDataStart = 0;
  int32_t MovieDataSize = 0;
  int32_t GOPListDataStart = 0;  // DPG2 to DPG4 only
  int32_t GOPListDataSize = 0;
  int32_t PixelFormat = 0;  // DPG0 has no field and counts as RGB24
  bool HasThumbnail = false;
};

// Length of the header proper for a version magic (36, 40 or 48); 0 for an
// unknown magic.
int DpgHeaderLength(uint32_t magic);

// Reads the header of the file at path. Returns the magic when the file is
// DPG0 to DPG4, else 0. fileSize receives the file's length. A file that ends
// inside the header or before the four bytes behind it, or that cannot be
// read at all (missing, a folder, a device), also gives 0 with error set to a
// message naming the file; an unknown magic gives 0 with error empty. The
// record is filled only when the magic is known.
uint32_t ReadDpgHeader(const QString& path, TDpgHeader& header, int64_t& fileSize, QString* error = nullptr);

// The information text: key=value lines, each ending in CR LF. "file not
// found." when nothing is at path, "Error. no DPG file." for an unknown
// magic. A header that cannot be read gives an empty text and error set.
QString GetDpgInfoText(const QString& path, QString* error = nullptr);

// Why a DPG file cannot be played at all (no frames, no frame rate, a video
// stream that lies outside the file), or an empty string when it can.
QString VideoProblem(const TDpgHeader& header, int64_t fileSize);

// True for the audio kinds MP2, GSM and Ogg; any other kind means no audio.
bool HasAudioStream(const TDpgHeader& header);

// Why the audio of a DPG file cannot be played (a stream that
// lies outside the file, a sample rate the sound output cannot take), or an
// empty string when it can. The video of such a file still plays.
QString AudioProblem(const TDpgHeader& header, int64_t fileSize);

// One entry of the GOP list as the file stores it: two little-endian 32-bit
// integers, the number of the GOP's first frame counted from 0 and the byte
// offset of its GOP header (00 00 01 B8) from the start of the video stream.
// This layout comes from the public notes on the format; clippress writes it.
struct DpgGopListEntry {
  int32_t frame = 0;
  int32_t offset = 0;
};
constexpr int kDpgGopListEntryBytes = 8;

// Reads the GOP list the header points at. The entries come back only when
// the list lies inside the file, holds a whole number of entries, at least
// one and no more than the file has frames, with frames and offsets rising,
// every frame below TotalFrame and every GOP header inside the video stream.
// Otherwise the result is empty and why says what is wrong ("no GOP list" for
// DPG0, DPG1 and an empty list). Whether the offsets hit GOP headers is for
// the caller to check against the stream (seekindex.h).
std::vector<DpgGopListEntry> ReadDpgGopList(const QString& path, const TDpgHeader& header, int64_t fileSize,
                                            QString* why);
