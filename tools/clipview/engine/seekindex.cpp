// SPDX-License-Identifier: MIT
#include "seekindex.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>

namespace {

// Finds the places where decoding can restart in a DPG's video and MP2 streams. A worker thread
// fills the video index first, from the file's GOP list when it agrees with the stream and
// otherwise from a start code scan, then the MP2 checkpoints. The scanners take pieces of any size
// and hand over their finds through Take; the indexes share these with other threads under a
// mutex. Lookups block until the index reaches far enough or is finished, so Finish must be called
// on each index even when its stream gave nothing.
constexpr uint8_t kGopStartCode = 0xB8;
constexpr uint8_t kPictureStartCode = 0x00;
constexpr size_t kGopHeaderBytes = 8;
// Bytes read at each GOP of the list: its header and the first picture's
// header behind it (a sequence extension or user data may come between).
constexpr size_t kGopLookBytes = 256;
constexpr size_t kReadChunk = 1 << 20;

// An empty range counts as outside, so a header that gives the stream no bytes fails here too.
bool RangeInFileSize(int64_t start, int64_t size, int64_t fileSize) {
  return start >= 0 && size > 0 && start + size <= fileSize;
}

bool IsStartCode(const uint8_t* p, uint8_t code) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code; }

// A file opened for reading pieces of a stream range.
class RangeReader {
 public:
  explicit RangeReader(const StreamRange& range) : range_(range) {
    fd_ = ::open(QFile::encodeName(range.path).constData(), O_RDONLY | O_CLOEXEC);
  }
  ~RangeReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The destructor closes the descriptor, so a copy would close it a second time.
  RangeReader(const RangeReader&) = delete;
  RangeReader& operator=(const RangeReader&) = delete;
  bool isOpen() const { return fd_ >= 0; }
  // Up to size bytes at offset of the range; fewer at its end or on an error.
  size_t Read(int64_t offset, uint8_t* into, size_t size) const {
    if (offset < 0 || offset >= range_.size) return 0;
    size = size_t(std::min<int64_t>(int64_t(size), range_.size - offset));
    size_t done = 0;
    // pread may deliver less than asked, so the loop goes on until the piece is full. An
    // interrupted call is repeated; the end of the file or another error, such as a file that did
    // not open, ends it with the bytes read so far.
    while (done < size) {
      const ssize_t got = pread(fd_, into + done, size - done, off_t(range_.start + offset + int64_t(done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += size_t(got);
    }
    return done;
  }

 private:
  StreamRange range_;
  int fd_ = -1;
};

}  // namespace

// ---- Video ------------------------------------------------------------------

bool IsGopHeader(const uint8_t* bytes, size_t size) {
  // The size is tested first, so a short read is never looked at past its end.
  return size >= kGopHeaderBytes && IsStartCode(bytes, kGopStartCode);
}

bool GopIsRestartable(const uint8_t* bytes, size_t size) {
  if (!IsGopHeader(bytes, size)) return false;
  // Time code (25 bits), then closed_gop and broken_link.
  if ((bytes[7] >> 6) & 1) return true;
  // Six bytes are needed: the start code and the two bytes that hold the temporal reference. Only
  // the first picture found decides.
  for (size_t i = kGopHeaderBytes; i + 6 <= size; ++i) {
    if (!IsStartCode(bytes + i, kPictureStartCode)) continue;
    // Ten bits, eight from the first byte and two from the top of the next: 0x00 0x8F gives 0 << 2
    // | 2 = 2, a picture shown third.
    const int temporalReference = bytes[i + 4] << 2 | bytes[i + 5] >> 6;
    return temporalReference == 0;
  }
  // Without a picture header in the bytes given, the GOP counts as not restartable; a seek then
  // merely starts from an earlier one.
  return false;
}

void VideoStartCodeScanner::Feed(const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) Byte(data[i]);
}

void VideoStartCodeScanner::Byte(uint8_t b) {
  const int64_t at = position_++;
  // Keeping the last four bytes here lets a start code be recognised even when it is split between
  // two calls of Feed.
  code_ = code_ << 8 | b;
  // The count is set to 4 at the start code, so it reaches 0 on the fourth byte behind it, the one
  // GopIsRestartable reads as bytes[7].
  if (gopBytesLeft_ > 0 && --gopBytesLeft_ == 0) {
    pendingClosed_ = (b >> 6) & 1;
    awaitingPicture_ = true;
  } else if (pictureBytesLeft_ > 0 && --pictureBytesLeft_ == 0) {
    // b is the second byte behind the picture start code and the first one has moved up to bits
    // 8-15 of code_; together they give the same ten bits as in GopIsRestartable.
    const int temporalReference = int((code_ >> 8) & 0xFF) << 2 | b >> 6;
    found_.push_back(GopStart::Make(pending_.frame(), pending_.offset, pendingClosed_ || temporalReference == 0));
  }
  if ((code_ & 0xFFFFFF00u) != 0x100u) return;
  if (b == kGopStartCode) {
    // A GOP without a picture cannot be started from.
    if (awaitingPicture_ || gopBytesLeft_ > 0)
      found_.push_back(GopStart::Make(pending_.frame(), pending_.offset, false));
    awaitingPicture_ = false;
    // at is the position of the code's last byte, so the header starts three bytes earlier: B8 at
    // 103 gives offset 100. pictures_ counts the pictures before this header, which is the number
    // of the GOP's first frame.
    pending_ = GopStart::Make(pictures_, uint32_t(at - 3), false);
    gopBytesLeft_ = 4;
  } else if (b == kPictureStartCode) {
    // Only the first picture behind a GOP header has its temporal reference read, but every
    // picture is counted.
    if (awaitingPicture_) {
      awaitingPicture_ = false;
      pictureBytesLeft_ = 2;
    }
    ++pictures_;
  }
}

std::vector<GopStart> VideoStartCodeScanner::Take() { return std::exchange(found_, {}); }

void GopIndex::Append(const std::vector<GopStart>& gops) {
  if (gops.empty()) return;
  {
    std::lock_guard lock(mutex_);
    gops_.insert(gops_.end(), gops.begin(), gops.end());
  }
  grown_.notify_all();
}

void GopIndex::Finish() {
  {
    std::lock_guard lock(mutex_);
    gops_.shrink_to_fit();
    // Set under the mutex: otherwise a lookup that has just tested the condition could go to sleep
    // after the notification and miss it.
    complete_ = true;
  }
  grown_.notify_all();
}

size_t GopIndex::size() const {
  std::lock_guard lock(mutex_);
  return gops_.size();
}

// A copy, since a later Append may move the entries in memory.
std::vector<GopStart> GopIndex::entries() const {
  std::lock_guard lock(mutex_);
  return gops_;
}

GopStart GopIndex::RestartAtOrBefore(int32_t frame) const {
  std::unique_lock lock(mutex_);
  // Covered once a GOP starts past the frame: no later one can start before it.
  grown_.wait(lock, [&] { return complete_ || (!gops_.empty() && gops_.back().frame() > frame); });
  // Finds the first GOP past the frame and walks back from there, which needs the entries in
  // rising frame order. With GOPs at 0, 15 and 30 and only 15 not restartable, frame 20 goes from
  // 30 back to 15, passes over it and gets 0.
  auto it =
      std::upper_bound(gops_.begin(), gops_.end(), frame, [](int32_t f, const GopStart& g) { return f < g.frame(); });
  while (it != gops_.begin()) {
    --it;
    if (it->restartable()) return *it;
  }
  return GopStart::Make(0, 0, true);
}

std::optional<std::vector<GopStart>> GopListAgainstStream(const std::vector<DpgGopListEntry>& list,
                                                          const StreamRange& movie, QString* why) {
  RangeReader reader(movie);
  if (!reader.isOpen()) {
    if (why) *why = QStringLiteral("the video stream cannot be read");
    return std::nullopt;
  }
  std::vector<GopStart> gops;
  gops.reserve(list.size());
  uint8_t bytes[kGopLookBytes];
  for (size_t i = 0; i < list.size(); ++i) {
    const size_t got = reader.Read(list[i].offset, bytes, sizeof bytes);
    // A single miss rejects the whole list. An offset outside the stream reads 0 bytes and so
    // fails here as well.
    if (!IsGopHeader(bytes, got)) {
      if (why)
        *why = QString::asprintf("entry %zu (frame %d) does not point at a GOP header of the video stream", i,
                                 list[i].frame);
      return std::nullopt;
    }
    gops.push_back(GopStart::Make(list[i].frame, uint32_t(list[i].offset), GopIsRestartable(bytes, got)));
  }
  return gops;
}

// ---- MP2 --------------------------------------------------------------------

int Mp2FrameLength(const uint8_t* b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return 0;
  const int version = (b[1] >> 3) & 3;  // 0: MPEG-2.5, 1: reserved, 2: MPEG-2, 3: MPEG-1
  const int layer = (b[1] >> 1) & 3;    // 2: Layer II
  const int bitrateIndex = b[2] >> 4;
  const int rateIndex = (b[2] >> 2) & 3;
  // Bitrate index 0 states no bitrate, so no length can be computed; index 15 and rate index 3
  // would read past the tables below.
  if (version == 1 || layer != 2 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  static constexpr int kKbpsMpeg1[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  static constexpr int kKbpsMpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static constexpr int kRates[3] = {44100, 48000, 32000};
  const int kbps = version == 3 ? kKbpsMpeg1[bitrateIndex] : kKbpsMpeg2[bitrateIndex];
  // MPEG-2 halves the rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  // A padded frame is one byte longer: 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with
  // padding.
  const int padding = (b[2] >> 1) & 1;
  // 1152 samples a frame: 144 bytes per kbit/s and Hz.
  return 144000 * kbps / rate + padding;
}

void Mp2FrameScanner::Feed(const uint8_t* data, size_t size) {
  // The rest of a frame accepted before its bytes came.
  const size_t inFrame = size_t(std::min<int64_t>(skip_, int64_t(size)));
  skip_ -= int64_t(inFrame);
  buffer_.insert(buffer_.end(), data + inFrame, data + size);
  Scan(false);
}

void Mp2FrameScanner::Finish() { Scan(true); }

std::vector<int64_t> Mp2FrameScanner::Take() { return std::exchange(found_, {}); }

void Mp2FrameScanner::Scan(bool atEnd) {
  size_t p = 0;
  const size_t n = buffer_.size();
  while (p + 4 <= n) {
    const size_t length = size_t(Mp2FrameLength(buffer_.data() + p));
    bool frame = length > 0;
    // Right behind the last frame a header is enough; after junk the header
    // must be followed by the next one (or end the stream whole), so that
    // junk that looks like a header is passed over.
    if (frame && !inSync_) {
      if (p + length + 4 <= n)
        frame = Mp2FrameLength(buffer_.data() + p + length) > 0;
      else if (!atEnd)
        break;  // judged when more bytes have come
      else
        frame = p + length == n;
    }
    if (!frame) {
      inSync_ = false;
      ++p;
      continue;
    }
    // Tested before counting, so frame 0 is kept, then 64, 128 and so on with the default step.
    if (frames_ % every_ == 0) found_.push_back(bufferStart_ + int64_t(p));
    ++frames_;
    p += length;
    inSync_ = true;
  }
  // At the end, the last bytes, too few for a header, are dropped as well.
  if (atEnd) p = std::max(p, n);
  // A frame accepted in sync may reach past the buffer. With 100 bytes held and a frame of 418, p
  // is 418: 100 bytes are erased, bufferStart_ moves on by 418, and skip_ makes Feed pass over the
  // other 318.
  const size_t judged = std::min(p, n);
  buffer_.erase(buffer_.begin(), buffer_.begin() + ptrdiff_t(judged));
  bufferStart_ += int64_t(p);
  skip_ += int64_t(p - judged);
}

void Mp2Index::Append(const std::vector<int64_t>& checkpoints) {
  if (checkpoints.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (int64_t c : checkpoints) checkpoints_.push_back(uint32_t(c));
  }
  grown_.notify_all();
}

void Mp2Index::Finish() {
  {
    std::lock_guard lock(mutex_);
    checkpoints_.shrink_to_fit();
    complete_ = true;
  }
  grown_.notify_all();
}

std::pair<int64_t, uint32_t> Mp2Index::CheckpointAtOrBefore(int64_t frame) const {
  // Frame 200 wants checkpoint 200 / 64 = 3, which stands for frame 192. When the stream has fewer
  // checkpoints, the last one is taken.
  const int64_t wanted = std::max<int64_t>(0, frame) / kMp2CheckpointFrames;
  std::unique_lock lock(mutex_);
  grown_.wait(lock, [&] { return complete_ || int64_t(checkpoints_.size()) > wanted; });
  if (checkpoints_.empty()) return {0, 0};
  const int64_t k = std::min<int64_t>(wanted, int64_t(checkpoints_.size()) - 1);
  return {checkpoints_[size_t(k)], uint32_t(k * kMp2CheckpointFrames)};
}

int64_t Mp2FrameOffset(const StreamRange& sound, const Mp2Index& index, int64_t frame) {
  const auto [offset, first] = index.CheckpointAtOrBefore(frame);
  if (frame <= int64_t(first)) return offset;
  RangeReader reader(sound);
  // Keeps every frame's offset, counted from the checkpoint, where a header is expected at once.
  Mp2FrameScanner scanner(1, offset, true);
  const int64_t steps = frame - int64_t(first);
  std::vector<uint8_t> chunk(64 * 1024);
  for (int64_t at = offset;;) {
    const size_t got = reader.Read(at, chunk.data(), chunk.size());
    if (got == 0)
      scanner.Finish();
    else
      scanner.Feed(chunk.data(), got);
    at += int64_t(got);
    // Take is called only here, so offsets[0] belongs to the checkpoint's frame: for frame 200
    // from 192, steps is 8 and nine frames must have been found.
    if (scanner.frames() > steps || got == 0) {
      const std::vector<int64_t> offsets = scanner.Take();
      return int64_t(offsets.size()) > steps ? offsets[size_t(steps)] : sound.size;
    }
  }
}

// ---- SeekIndexer ------------------------------------------------------------

GopListVerdict CheckGopList(const QString& path, const TDpgHeader& header, int64_t fileSize,
                            std::vector<GopStart>* gops) {
  GopListVerdict verdict;
  verdict.entries = header.GOPListDataSize > 0 ? header.GOPListDataSize / kDpgGopListEntryBytes : 0;
  const std::vector<DpgGopListEntry> list = ReadDpgGopList(path, header, fileSize, &verdict.why);
  if (list.empty()) return verdict;
  // Offsets into a video stream that is not inside the file hit nothing.
  if (!RangeInFileSize(header.MovieDataStart, header.MovieDataSize, fileSize)) {
    verdict.why = QStringLiteral("the video stream lies outside the file");
    return verdict;
  }
  auto checked = GopListAgainstStream(list, {path, header.MovieDataStart, header.MovieDataSize}, &verdict.why);
  if (!checked) return verdict;
  verdict.agrees = true;
  if (gops) *gops = std::move(*checked);
  return verdict;
}

SeekIndexer::SeekIndexer(const QString& path, const TDpgHeader& header, int64_t fileSize)
    : path_(path), header_(header), fileSize_(fileSize), worker_([this] { Run(); }) {}

SeekIndexer::~SeekIndexer() {
  // ReadStream tests this before each piece, so a scan ends after the piece in hand.
  stop_ = true;
  worker_.join();
  // A lookup still waiting would wait for ever: nothing more comes.
  video_.Finish();
  mp2_.Finish();
}

GopListVerdict SeekIndexer::verdict() const {
  std::lock_guard lock(verdictMutex_);
  return verdict_;
}

void SeekIndexer::WaitUntilComplete() const {
  // No GOP can start past the largest frame number, so this wait ends only when the index is
  // complete; the MP2 call uses an unreachable frame likewise.
  video_.RestartAtOrBefore(INT32_MAX);
  mp2_.CheckpointAtOrBefore(INT64_MAX / 2);
}

void SeekIndexer::Run() {
  IndexVideo();
  IndexMp2();
}

template <typename Feed>
void SeekIndexer::ReadStream(const StreamRange& range, Feed feed) {
  RangeReader reader(range);
  std::vector<uint8_t> chunk(kReadChunk);
  for (int64_t at = 0; at < range.size && !stop_;) {
    const size_t got = reader.Read(at, chunk.data(), chunk.size());
    // A file shorter than its header says ends the scan here, and the index keeps what was found
    // until then.
    if (got == 0) break;
    feed(chunk.data(), got);
    at += int64_t(got);
  }
}

void SeekIndexer::IndexVideo() {
  std::vector<GopStart> fromList;
  const GopListVerdict verdict = CheckGopList(path_, header_, fileSize_, &fromList);
  {
    // Stored before video_ is filled, so the verdict is known by the time that index is complete.
    std::lock_guard lock(verdictMutex_);
    verdict_ = verdict;
  }
  if (verdict.agrees) {
    video_.Append(fromList);
  } else if (header_.MovieDataSize > 0) {
    // Appending after each piece lets a lookup near the start return while the rest is still being
    // scanned.
    VideoStartCodeScanner scanner;
    ReadStream({path_, header_.MovieDataStart, header_.MovieDataSize}, [&](const uint8_t* data, size_t size) {
      scanner.Feed(data, size);
      video_.Append(scanner.Take());
    });
  }
  video_.Finish();
}

void SeekIndexer::IndexMp2() {
  if (header_.SoundChannels == kDpgSoundMp2 && header_.AudioDataSize > 0 &&
      int64_t(header_.AudioDataStart) + header_.AudioDataSize <= fileSize_) {
    Mp2FrameScanner scanner;
    ReadStream({path_, header_.AudioDataStart, header_.AudioDataSize}, [&](const uint8_t* data, size_t size) {
      scanner.Feed(data, size);
      mp2_.Append(scanner.Take());
    });
    // Judges the bytes held back while waiting for a following header, which can add a last
    // checkpoint.
    scanner.Finish();
    mp2_.Append(scanner.Take());
  }
  mp2_.Finish();
}
