// SPDX-License-Identifier: MIT
#include "dpgcontent.h"

#include <vector>

namespace {
// Compares what a DPG header claims with what the file's bytes hold, and takes out the embedded
// thumbnail. The full check first has the header's ranges judged, then counts the pictures by
// scanning the video stream in pieces of this size, and last looks at the GOP list and the
// thumbnail. A video range that is unusable ends the check at once, since the later steps read
// from it. Findings are gathered as text, while a stopped or failed scan gives no result at all.
constexpr qint64 kScanPiece = qint64(1) << 20;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kGopStartCode = 0xB8;
// A GOP list longer than this many entries is taken as damaged: a GOP of one
// frame a second for a day.
constexpr int64_t kMaxGopEntries = 24 * 60 * 60 * 24;

uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Subtracts instead of adding, so no sum can overflow; start <= fileSize is tested first to keep
// the difference from going negative. Size 0 is accepted, even at the very end of the file.
bool Inside(int64_t start, int64_t size, int64_t fileSize) {
  return start >= 0 && size >= 0 && start <= fileSize && size <= fileSize - start;
}

// The caller must have four readable bytes at p.
bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// The GOP list's entries checked against the video stream and the frame count.
QStringList GopListDisagreements(const ByteSource& source, const TDpgHeader& h) {
  QStringList found;
  if (!Inside(h.GOPListDataStart, h.GOPListDataSize, source.size()))
    return {QStringLiteral("the GOP list lies outside the file")};
  if (h.GOPListDataSize % kDpgGopEntryBytes != 0)
    return {QStringLiteral("the GOP list's length (%1 bytes) is no whole number of entries").arg(h.GOPListDataSize)};
  const int64_t entries = h.GOPListDataSize / kDpgGopEntryBytes;
  if (entries > kMaxGopEntries) return {QStringLiteral("the GOP list is impossibly long")};
  std::vector<uint8_t> list(size_t(h.GOPListDataSize));
  source.readAt(h.GOPListDataStart, list.data(), qint64(list.size()));
  // Starting at -1 lets the first entry name frame 0 while a negative frame fails the same
  // comparison.
  int64_t previousFrame = -1;
  for (int64_t i = 0; i < entries; ++i) {
    const int32_t frame = int32_t(LE32(&list[size_t(i) * kDpgGopEntryBytes]));
    const int32_t offset = int32_t(LE32(&list[size_t(i) * kDpgGopEntryBytes + 4]));
    uint8_t code[4];
    if (frame <= previousFrame || frame >= h.TotalFrame) {
      found << QStringLiteral("GOP list entry %1 names frame %2, out of order or beyond the %3 frames")
                   .arg(i + 1)
                   .arg(frame)
                   .arg(h.TotalFrame);
      break;
    }
    // The order matters: offset is checked before the read, and code is filled before it is
    // compared. The position is summed in 64 bits, as start and offset together can pass the
    // 32-bit range. The last offset accepted leaves exactly the four bytes of a start code.
    if (offset < 0 || offset > h.MovieDataSize - 4 || !source.readAt(int64_t(h.MovieDataStart) + offset, code, 4) ||
        !IsStartCode(code, kGopStartCode)) {
      found << QStringLiteral("GOP list entry %1 points at no GOP of the video stream").arg(i + 1);
      // One bad entry is enough to report; without the break a damaged list could add a line for
      // each of its entries.
      break;
    }
    previousFrame = frame;
  }
  return found;
}
}  // namespace

// Returns nothing in two cases that differ by error: no thumbnail or an unknown magic leaves it
// untouched, a failed read sets it. The pixels start behind the header and the four-byte tag, at
// byte 52 for DPG2 to DPG4.
std::optional<Pixel15Image> ReadDpgThumbnail(const ByteSource& source, uint32_t magic, const TDpgHeader& header,
                                             QString* error) {
  if (!header.HasThumbnail || DpgHeaderLength(magic) == 0) return std::nullopt;
  Pixel15Image image(kDpgThumbnailWidth, kDpgThumbnailHeight);
  std::vector<uint8_t> bytes(image.pixels.size() * 2);
  if (!source.readAt(DpgHeaderLength(magic) + 4, bytes.data(), qint64(bytes.size()))) {
    if (error) *error = QStringLiteral("the thumbnail is cut short");
    return std::nullopt;
  }
  // Two bytes make a pixel, low byte first: 1F 7C becomes 0x7C1F.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return image;
}

// Counts the start codes 00 00 01 00 without decoding anything. No result means a range outside
// the file, a stop request or a failed read, which differs from a count of 0.
std::optional<int64_t> CountDpgPictures(const ByteSource& source, const TDpgHeader& header,
                                        const std::function<bool()>& stop) {
  if (!Inside(header.MovieDataStart, header.MovieDataSize, source.size())) return std::nullopt;
  int64_t count = 0;
  // Each piece is read with the three bytes before it, so that a start code
  // across two pieces is found once.
  std::vector<uint8_t> piece(size_t(kScanPiece) + 3);
  for (int64_t done = 0; done < header.MovieDataSize; done += kScanPiece) {
    // Asked once per piece, so a stop takes effect after at most one more piece of reading and
    // scanning.
    if (stop && stop()) return std::nullopt;
    // The first piece has nothing before it that belongs to the video stream. Later ones step back
    // three bytes, too few to hold a whole start code, so no code is counted twice.
    const int64_t back = done == 0 ? 0 : 3;
    const int64_t length = std::min<int64_t>(kScanPiece, header.MovieDataSize - done) + back;
    if (!source.readAt(header.MovieDataStart + done - back, piece.data(), length)) return std::nullopt;
    // The last start tested is length - 4. A code that begins in the final three bytes is left to
    // the next piece, which reads those bytes again.
    for (int64_t i = 0; i + 3 < length; ++i)
      if (piece[size_t(i) + 2] <= 1 && IsStartCode(&piece[size_t(i)], kPictureStartCode)) ++count;
  }
  return count;
}

// An empty list means that header and streams agree; no value means that the scan could not be
// finished. An audio problem is noted and the check goes on, because the video can still be
// examined.
std::optional<QStringList> DpgStreamDisagreements(const ByteSource& source, uint32_t magic, const TDpgHeader& header,
                                                  const std::function<bool()>& stop) {
  QStringList found;
  if (const QString video = VideoProblem(header, source.size()); !video.isEmpty()) return QStringList{video};
  if (const QString audio = AudioProblem(header, source.size()); !audio.isEmpty()) found << audio;
  const std::optional<int64_t> pictures = CountDpgPictures(source, header, stop);
  if (!pictures) return std::nullopt;
  if (*pictures != header.TotalFrame)
    found << QStringLiteral("the header counts %1 frames, the video stream holds %2")
                 .arg(header.TotalFrame)
                 .arg(*pictures);
  // In DPG0 and DPG1 there are no such fields to check, and a size of 0 is accepted as a file
  // without a list.
  if (magic != kDpg0Magic && magic != kDpg1Magic && header.GOPListDataSize != 0)
    found << GopListDisagreements(source, header);
  if (header.HasThumbnail && !ReadDpgThumbnail(source, magic, header, nullptr))
    found << QStringLiteral("the thumbnail is cut short");
  return found;
}
