// SPDX-License-Identifier: MIT
// The DPG header reader and what the player and the information window make
// of a header: any file gives a header or a refusal, and a header the player
// accepts points only at bytes inside the file. The GOP list reader and the
// seek index: a list is taken only whole, in order and inside the video
// stream, and only when every entry hits a GOP header; the scans of the
// video and MP2 streams find only what is there, and a lookup never points
// past the frame asked for.
#include <algorithm>

#include "clipview/dpgbytes.h"
#include "dpg.h"
#include "fuzzing.h"
#include "seekindex.h"

namespace {
using dpgbytes::Words;

// A header of the given version with streams behind it, as an encoder lays it out.
QByteArray Clip(const char magic[5], std::initializer_list<int32_t> fields, qsizetype streamBytes) {
  QByteArray bytes = Words(magic, fields);
  bytes.append("THM0");
  bytes.append(streamBytes, '\x5A');
  return bytes;
}

// A DPG4 with two MP2 frame headers for sound, a video stream of two GOPs
// and the GOP list that points at them.
QByteArray GopListClip() {
  const QByteArray gop("\x00\x00\x01\xB8\x00\x08\x00\x40\x00\x00\x01\x00\x00\x08\xFF\xFF", 16);
  const QByteArray video = QByteArray("\x00\x00\x01\xB3\x10\x00\xC0\x13", 8) + gop + QByteArray(10, '\x33') + gop;
  QByteArray sound;
  for (int i = 0; i < 2; ++i) sound += QByteArray("\xFF\xFD\x88\x00", 4) + QByteArray(572, '\x11');
  const int32_t soundStart = 52, videoStart = soundStart + int32_t(sound.size());
  const int32_t listStart = videoStart + int32_t(video.size());
  QByteArray bytes = Words("DPG4", {2, 24 << 8, 32000, 0, soundStart, int32_t(sound.size()), videoStart,
                                    int32_t(video.size()), listStart, 16, 3});
  bytes += QByteArray(4, '\0') + sound + video;
  for (int32_t word : {0, 8, 1, 34}) dpgbytes::PutWord(bytes, bytes.size(), uint32_t(word));
  return bytes;
}

fuzzing::Seeds MakeSeeds() {
  return {{"dpg0", Clip("DPG0", {30, 15 << 8, 22050, 0, 36, 100, 136, 200}, 300)},
          {"dpg1", Clip("DPG1", {60, 24 << 8, 32000, 3, 40, 64, 104, 128, 0}, 200)},
          {"dpg4", Clip("DPG4", {10, 30 << 8, 48000, 1, 48, 32, 80, 64, 144, 16, 3}, 160)},
          {"dpg2_gsm", Clip("DPG2", {1, 1, 8, 2, -1, 7, 0x7FFFFFFF, 1, 0, 0, 9}, 8)},
          {"short", QByteArray("DPG3\x01\x00")},
          {"dpg4_gop_list", GopListClip()}};
}

bool InsideFile(int32_t start, int32_t size, int64_t fileSize) {
  return start >= 0 && size > 0 && int64_t(start) + size <= fileSize;
}

bool GopHeaderAt(const uint8_t* stream, int64_t size, int64_t offset) {
  return offset >= 0 && offset + 8 <= size && IsGopHeader(stream + offset, 8);
}

void CheckListAndVerdict(const QString& path, const TDpgHeader& header, int64_t fileSize, const uint8_t* data) {
  QString why;
  const std::vector<DpgGopListEntry> list = ReadDpgGopList(path, header, fileSize, &why);
  if (list.empty() == why.isEmpty()) std::abort();
  if (list.empty()) return;
  if (int64_t(list.size()) * kDpgGopListEntryBytes != header.GOPListDataSize ||
      int64_t(list.size()) > header.TotalFrame)
    std::abort();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].frame < 0 || list[i].frame >= header.TotalFrame) std::abort();
    if (list[i].offset < 0 || int64_t(list[i].offset) + 8 > header.MovieDataSize) std::abort();
    if (i > 0 && (list[i].frame <= list[i - 1].frame || list[i].offset <= list[i - 1].offset)) std::abort();
  }
  std::vector<GopStart> gops;
  const GopListVerdict verdict = CheckGopList(path, header, fileSize, &gops);
  if (!verdict.agrees) return;
  if (gops.size() != list.size()) std::abort();
  for (const GopStart& g : gops)
    if (!GopHeaderAt(data + header.MovieDataStart, header.MovieDataSize, g.offset)) std::abort();
}

// The scans over whatever the streams hold: a GOP found starts with a GOP
// header, frames never go down; an MP2 frame found starts with a header and
// the frames follow one another without overlapping.
void CheckScans(const TDpgHeader& header, int64_t fileSize, const uint8_t* data) {
  if (InsideFile(header.MovieDataStart, header.MovieDataSize, fileSize)) {
    const uint8_t* movie = data + header.MovieDataStart;
    VideoStartCodeScanner scanner;
    scanner.Feed(movie, size_t(header.MovieDataSize));
    GopIndex index;
    const std::vector<GopStart> gops = scanner.Take();
    for (size_t i = 0; i < gops.size(); ++i) {
      if (!GopHeaderAt(movie, header.MovieDataSize, gops[i].offset)) std::abort();
      if (i > 0 && (gops[i].frame() < gops[i - 1].frame() || gops[i].offset <= gops[i - 1].offset)) std::abort();
    }
    index.Append(gops);
    index.Finish();
    // A frame before the first (a negative TotalFrame) gets the stream's start.
    for (int32_t frame : {0, 1, 7, header.TotalFrame, INT32_MAX}) {
      const GopStart start = index.RestartAtOrBefore(frame);
      if (start.frame() > std::max(frame, 0) || !start.restartable()) std::abort();
    }
  }
  if (InsideFile(header.AudioDataStart, header.AudioDataSize, fileSize)) {
    const uint8_t* sound = data + header.AudioDataStart;
    Mp2FrameScanner scanner(1);
    scanner.Feed(sound, size_t(header.AudioDataSize));
    scanner.Finish();
    int64_t end = 0;
    for (int64_t offset : scanner.Take()) {
      if (offset < end || offset + 4 > header.AudioDataSize) std::abort();
      const int length = Mp2FrameLength(sound + offset);
      if (length == 0) std::abort();
      end = offset + length;
    }
  }
}
}  // namespace

TESSARO_FUZZ_SEEDS(MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzzing::InputFile(QStringLiteral("clip.dpg"), fuzzing::Bytes(data, size));
  TDpgHeader header;
  int64_t fileSize = -1;
  QString error;
  const uint32_t magic = ReadDpgHeader(path, header, fileSize, &error);
  if (fileSize != int64_t(size)) std::abort();
  // A known magic always comes with a whole header and no error.
  if (magic != 0 && (DpgHeaderLength(magic) == 0 || !error.isEmpty() || int64_t(size) < DpgHeaderLength(magic)))
    std::abort();
  QString infoError;
  const QString info = GetDpgInfoText(path, &infoError);
  if (info.isEmpty() == infoError.isEmpty()) std::abort();
  if (magic == 0) return 0;
  if (VideoProblem(header, fileSize).isEmpty() && !(header.TotalFrame > 0 && header.FramePerSec > 0 &&
                                                    InsideFile(header.MovieDataStart, header.MovieDataSize, fileSize)))
    std::abort();
  if (HasAudioStream(header) && AudioProblem(header, fileSize).isEmpty() &&
      !InsideFile(header.AudioDataStart, header.AudioDataSize, fileSize))
    std::abort();
  CheckListAndVerdict(path, header, fileSize, data);
  CheckScans(header, fileSize, data);
  return 0;
}
