// SPDX-License-Identifier: MIT
#include "dpg.h"

#include <QFile>
#include <QFileInfo>
#include <array>

#include "playmath.h"

namespace {

// Field offsets shared by every version.
constexpr int kOffsetTotalFrame = 4;
// Stored as fixed point in 1/256 frames per second; ReadDpgHeader divides it by kFramePerSecScale.
constexpr int kOffsetFramePerSec = 8;
constexpr int kOffsetSoundRate = 12;
constexpr int kOffsetSoundChannels = 16;
constexpr int kOffsetAudioDataStart = 20;
constexpr int kOffsetAudioDataSize = 24;
constexpr int kOffsetMovieDataStart = 28;
constexpr int kOffsetMovieDataSize = 32;
// DPG2 to DPG4 put the GOP list here and PixelFormat behind it.
constexpr int kOffsetGOPListDataStart = 36;
constexpr int kOffsetGOPListDataSize = 40;
// DPG1 keeps PixelFormat at the very offset where DPG2 to DPG4 start the GOP list, so the magic
// must be known before this word is read.
constexpr int kOffsetPixelFormatDpg1 = 36;
constexpr int kOffsetPixelFormatDpg2 = 44;

// With the four bytes of the thumbnail tag this sizes the single read in ReadDpgHeader, 48 + 4 =
// 52 bytes, so a longer header version would need a larger value here.
constexpr int kLongestHeader = 48;
constexpr int kThumbnailTagLength = 4;
// A stored 5120 becomes 5120 / 256.0 = 20 frames per second. As a double it keeps fractions such
// as 7672 / 256.0 = 29.96875.
constexpr double kFramePerSecScale = 256.0;

// Puts a little-endian word together byte by byte, so neither the host's byte order nor the
// alignment matters. The shifts are done unsigned to keep bit 31 out of signed arithmetic. The
// result is signed: FF FF FF FF gives -1, which the range checks then turn down. The caller must
// make sure that four bytes exist at offset.
int32_t Field(const uint8_t* bytes, int offset) {
  const uint32_t v = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
                     uint32_t(bytes[offset + 3]) << 24;
  return int32_t(v);
}

// Decides both whether the two GOP list fields are read and which of the two PixelFormat offsets
// applies.
bool HasGOPList(uint32_t magic) { return magic == kDpg2Magic || magic == kDpg3Magic || magic == kDpg4Magic; }

// Codes outside 0 to 3, negative ones included, give "unknown" rather than an error, as the code
// only serves the information text here.
QString PixelFormatName(int32_t code) {
  switch (code) {
    case 0:
      return QStringLiteral("RGB15");
    case 1:
      return QStringLiteral("RGB18");
    case 2:
      return QStringLiteral("RGB21");
    case 3:
      return QStringLiteral("RGB24");
    default:
      return QStringLiteral("unknown");
  }
}

// An unknown kind gives an empty string, which GetDpgInfoText takes as a sign to leave the line
// out.
QString SoundChannelsLine(int32_t kind) {
  switch (kind) {
    case kDpgSoundMp2:
      return QStringLiteral("SoundChannels=Build-in mpeg1-audio-layer-2 (mp2)");
    case kDpgSoundGsmMono:
    case kDpgSoundGsmStereo:
      return QString::asprintf("SoundChannels=GSM %dch(s)", kind);
    case kDpgSoundOgg:
      return QString::asprintf("SoundChannels=OGG %dch(s)", kind);
    default:
      return {};
  }
}

// Takes the lowest byte first, because the magic was read as a little-endian word: 0x30475044
// gives 44, 50, 47, 30, which is "DPG0".
QString MagicText(uint32_t magic) {
  QString text;
  for (int i = 0; i < 4; ++i) text += QLatin1Char(char(magic >> (8 * i)));
  return text;
}

// True when [start, start + size) is a non-empty range inside the file.
bool RangeInFile(int64_t start, int64_t size, int64_t fileSize) {
  // The header's 32-bit fields arrive widened to 64 bits, so start + size cannot overflow. A range
  // that ends exactly at the end of the file passes: start 900 and size 100 fit a file of 1000
  // bytes.
  return start >= 0 && size > 0 && start + size <= fileSize;
}

// Lets callers pass nullptr when they don't want the text. Callers also use it with an empty
// string to clear a message left from an earlier call.
void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}

// The bytes a GOP header takes: its start code and the 32 bits of time code
// and flags behind it.
constexpr int64_t kGopHeaderBytes = 8;

// Why the list's entries cannot be used, or empty when they can.
QString GopListEntriesProblem(const std::vector<DpgGopListEntry>& entries, const TDpgHeader& header) {
  // Stops at the first bad entry and names it by its index counted from 0. The first entry has no
  // predecessor to compare with, and it need not name frame 0.
  for (size_t i = 0; i < entries.size(); ++i) {
    const DpgGopListEntry& e = entries[i];
    if (e.frame < 0 || e.frame >= header.TotalFrame)
      return QString::asprintf("entry %zu names frame %d of %d", i, e.frame, header.TotalFrame);
    // The sum is made in 64 bits because offset may be close to the 32-bit limit. In a stream of
    // 1000 bytes the highest offset accepted is 992, which leaves room for the 8 header bytes.
    if (e.offset < 0 || int64_t(e.offset) + kGopHeaderBytes > header.MovieDataSize)
      return QString::asprintf("entry %zu points outside the video stream (offset %d of %d bytes)", i, e.offset,
                               header.MovieDataSize);
    // Both values must rise strictly, so duplicates count as out of order too. Frames 0, 15, 15
    // fail at entry 2.
    if (i > 0 && (e.frame <= entries[i - 1].frame || e.offset <= entries[i - 1].offset))
      return QString::asprintf("entry %zu is out of order", i);
  }
  return {};
}

}  // namespace

// The result is also the position of the four bytes behind the header, where ReadDpgHeader looks
// for the thumbnail tag. Callers use 0 as the test for an unknown magic.
int DpgHeaderLength(uint32_t magic) {
  switch (magic) {
    case kDpg0Magic:
      return 36;
    case kDpg1Magic:
      return 40;
    case kDpg2Magic:
    case kDpg3Magic:
    case kDpg4Magic:
      return 48;
    default:
      return 0;
  }
}

// Reads header and tag in one go, then settles the magic and the length before it touches the
// record. The field values are passed on unchecked: ranges, frame count and rates are judged later
// by VideoProblem, AudioProblem and ReadDpgGopList.
uint32_t ReadDpgHeader(const QString& path, TDpgHeader& header, int64_t& fileSize, QString* error) {
  SetError(error, {});
  fileSize = 0;
  // Only regular files: a FIFO or a device would block or never end.
  const QFileInfo info(path);
  if (!info.isFile()) {
    SetError(error, path + QStringLiteral(": not a readable file."));
    return 0;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    SetError(error, path + QStringLiteral(": cannot be read (") + file.errorString() + QStringLiteral(")."));
    return 0;
  }
  fileSize = file.size();
  // Zero-filled, and the read may return fewer bytes than asked for, so got must be compared with
  // what the version needs before fields are taken out.
  std::array<uint8_t, kLongestHeader + kThumbnailTagLength> bytes{};
  const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size()));
  if (got < 4) {
    SetError(error, path + QStringLiteral(": read error, the file ends before the DPG header."));
    return 0;
  }
  const uint32_t magic = uint32_t(Field(bytes.data(), 0));
  const int length = DpgHeaderLength(magic);
  // Not a DPG file, which is no read error: error stays empty, and GetDpgInfoText tells the two
  // cases apart by that.
  if (length == 0) return 0;
  // The need depends on the version: 40 bytes for DPG0, 44 for DPG1 and 52 for DPG2 to DPG4. A
  // DPG0 file of 45 bytes therefore passes although the array was not filled.
  if (got < length + kThumbnailTagLength) {
    SetError(error, path + QString::asprintf(": read error, the file ends inside the DPG header "
                                             "(%lld bytes, %d needed).",
                                             static_cast<long long>(got), length + kThumbnailTagLength));
    return 0;
  }
  const uint8_t* b = bytes.data();
  header.TotalFrame = Field(b, kOffsetTotalFrame);
  header.FramePerSec = Field(b, kOffsetFramePerSec) / kFramePerSecScale;
  header.SoundRate = Field(b, kOffsetSoundRate);
  header.SoundChannels = Field(b, kOffsetSoundChannels);
  header.AudioDataStart = Field(b, kOffsetAudioDataStart);
  header.AudioDataSize = Field(b, kOffsetAudioDataSize);
  header.MovieDataStart = Field(b, kOffsetMovieDataStart);
  header.MovieDataSize = Field(b, kOffsetMovieDataSize);
  // For DPG0 and DPG1 the two fields keep what the caller's record held, which is 0 for a fresh
  // one, and a size of 0 means no GOP list to ReadDpgGopList.
  if (HasGOPList(magic)) {
    header.GOPListDataStart = Field(b, kOffsetGOPListDataStart);
    header.GOPListDataSize = Field(b, kOffsetGOPListDataSize);
  }
  // A DPG0 header ends at byte 36, so the word at the DPG1 offset would already be the four bytes
  // behind the header.
  if (magic == kDpg0Magic)
    header.PixelFormat = kDpgPixelRGB24;
  else
    header.PixelFormat = Field(b, HasGOPList(magic) ? kOffsetPixelFormatDpg2 : kOffsetPixelFormatDpg1);
  // Stays inside the array: the longest header puts the tag at bytes 48 to 51.
  header.HasThumbnail = uint32_t(Field(b, length)) == kDpgThumbnailTag;
  return magic;
}

// Separates three failures: nothing at the path and an unknown magic give a text to show, while an
// unreadable header gives an empty text with error set.
QString GetDpgInfoText(const QString& path, QString* error) {
  SetError(error, {});
  if (!QFileInfo::exists(path)) return QStringLiteral("file not found.");
  TDpgHeader h;
  int64_t fileSize = 0;
  QString readError;
  const uint32_t magic = ReadDpgHeader(path, h, fileSize, &readError);
  // Must come before the test for magic 0, since a failed read returns 0 as well and would
  // otherwise be reported as a file of another kind.
  if (!readError.isEmpty()) {
    SetError(error, readError);
    return {};
  }
  if (magic == 0) return QStringLiteral("Error. no DPG file.");

  QStringList lines;
  lines << QStringLiteral("DPGFilename=") + QFileInfo(path).fileName();
  lines << QString::asprintf("FileSize=%lldbyte", static_cast<long long>(fileSize));
  lines << QString();
  if (magic == kDpg2Magic) lines << QStringLiteral("beta version data");
  lines << QStringLiteral("HeaderID:") + MagicText(magic);
  lines << QString::asprintf("TotalFrame=%d", h.TotalFrame);
  lines << QString::asprintf("FramePerSec=%.4f", h.FramePerSec);
  // A rate of 0 (or below) gives no playing time.
  if (h.FramePerSec > 0) {
    const double seconds = h.TotalFrame / h.FramePerSec;
    lines << QString::asprintf("TotalTime=%.4fsec(%.4fmin)", seconds, seconds / 60);
  } else {
    lines << QStringLiteral("TotalTime=unknown (no frame rate)");
  }
  lines << QString::asprintf("SoundRate=%dHz", h.SoundRate);
  if (const QString sound = SoundChannelsLine(h.SoundChannels); !sound.isEmpty()) lines << sound;
  lines << QString::asprintf("AudioData=%d->%dbyte", h.AudioDataStart, h.AudioDataSize);
  lines << QString::asprintf("MovieData=%d->%dbyte", h.MovieDataStart, h.MovieDataSize);
  lines << QString::asprintf("GOPListData=%d->%dbyte", h.GOPListDataStart, h.GOPListDataSize);
  lines << QString::asprintf("PixelFormat=%d ", h.PixelFormat) + PixelFormatName(h.PixelFormat);
  lines << (h.HasThumbnail ? QStringLiteral("Included thumbnail image.")
                           : QStringLiteral("Not include thumbnail image."));

  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

// VideoProblem does not look at the kind, so a file with an unknown kind still plays, without
// sound.
bool HasAudioStream(const TDpgHeader& header) {
  switch (header.SoundChannels) {
    case kDpgSoundMp2:
    case kDpgSoundGsmMono:
    case kDpgSoundGsmStereo:
    case kDpgSoundOgg:
      return true;
    default:
      return false;
  }
}

// Reports the first problem found. The rate test is written as a negation so that a NaN would fail
// it as well as 0 and negative rates.
QString VideoProblem(const TDpgHeader& header, int64_t fileSize) {
  if (header.TotalFrame <= 0)
    return QString::asprintf("This DPG file holds no frames (TotalFrame=%d).", header.TotalFrame);
  if (!(header.FramePerSec > 0))
    return QString::asprintf("This DPG file has no frame rate (FramePerSec=%.4f).", header.FramePerSec);
  if (!RangeInFile(header.MovieDataStart, header.MovieDataSize, fileSize))
    return QString::asprintf("The video stream lies outside the file (MovieData=%d->%dbyte, FileSize=%lldbyte).",
                             header.MovieDataStart, header.MovieDataSize, static_cast<long long>(fileSize));
  return {};
}

// The kind is tested first, because the range and rate fields of a file without audio have no
// bearing on playback. For a known kind an empty stream counts as lying outside the file.
QString AudioProblem(const TDpgHeader& header, int64_t fileSize) {
  // An unknown kind carries no audio to play: the video plays with silence.
  if (!HasAudioStream(header)) return {};
  if (!RangeInFile(header.AudioDataStart, header.AudioDataSize, fileSize))
    return QString::asprintf("The audio stream lies outside the file (AudioData=%d->%dbyte, FileSize=%lldbyte).",
                             header.AudioDataStart, header.AudioDataSize, static_cast<long long>(fileSize));
  if (!SoundRateIsPlayable(header.SoundRate))
    return QString::asprintf("The sample rate %dHz cannot be played (%d to %d Hz can).", header.SoundRate,
                             kLowestSoundRate, kHighestSoundRate);
  return {};
}

// The checks run from cheap to costly: size, range and count come from the header alone, and the
// file is opened once they pass. The list is taken whole or not at all, so a caller never gets a
// partly valid one.
std::vector<DpgGopListEntry> ReadDpgGopList(const QString& path, const TDpgHeader& header, int64_t fileSize,
                                            QString* why) {
  SetError(why, {});
  const int64_t start = header.GOPListDataStart, size = header.GOPListDataSize;
  // Tested before RangeInFile, which refuses an empty range and would report a missing list as one
  // outside the file. A negative size does go on to that message.
  if (size == 0) {
    SetError(why, QStringLiteral("no GOP list"));
    return {};
  }
  if (!RangeInFile(start, size, fileSize)) {
    SetError(why, QStringLiteral("the GOP list lies outside the file"));
    return {};
  }
  if (size % kDpgGopListEntryBytes != 0) {
    SetError(why, QStringLiteral("the GOP list is no whole number of entries"));
    return {};
  }
  // Every GOP holds at least one frame: a longer list is garbage, and the
  // bound keeps what is read in step with the video.
  const int64_t count = size / kDpgGopListEntryBytes;
  if (header.TotalFrame <= 0 || count > header.TotalFrame) {
    SetError(why, QString::asprintf("the GOP list has %lld entries for %d frames", static_cast<long long>(count),
                                    header.TotalFrame));
    return {};
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(start)) {
    SetError(why, QStringLiteral("the GOP list cannot be read"));
    return {};
  }
  // The file may have become shorter since fileSize was taken, so the length of the result is
  // compared before the bytes are used.
  const QByteArray bytes = file.read(size);
  if (bytes.size() != size) {
    SetError(why, QStringLiteral("the GOP list cannot be read"));
    return {};
  }
  std::vector<DpgGopListEntry> entries(static_cast<size_t>(count));
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
  for (size_t i = 0; i < entries.size(); ++i) {
    // The byte index stays below size, which came from a 32-bit field, so the cast to int loses
    // nothing.
    entries[i].frame = Field(b, int(i * kDpgGopListEntryBytes));
    entries[i].offset = Field(b, int(i * kDpgGopListEntryBytes + 4));
  }
  if (const QString problem = GopListEntriesProblem(entries, header); !problem.isEmpty()) {
    SetError(why, QStringLiteral("the GOP list is damaged: ") + problem);
    return {};
  }
  return entries;
}
