// SPDX-License-Identifier: MIT
#pragma once
// Where playback can start again inside a DPG's streams.
//
// Video: an MPEG-1 stream can be decoded from a GOP header on when no frame
// of that GOP leans on the GOP before it: the GOP is marked closed, or its
// first picture in coding order is also its first in display order
// (temporal reference 0, no leading B-pictures). The index holds, per GOP,
// the number of its first frame (the pictures coded before its header) and
// the byte offset of its header: 8 bytes a GOP. It comes from the DPG's GOP
// list when every entry hits a GOP header in the stream, else from a scan of
// the stream for start codes.
//
// MP2: frames of 1152 samples each; the index keeps the offset of every
// kMp2CheckpointFrames-th frame header, found by a scan that steps from
// header to header and passes over junk between frames.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "dpg.h"
#include "mediastream.h"

// ---- Video ------------------------------------------------------------------

// One GOP: the first frame in bits 0-30 and the restart mark in bit 31, and
// the offset of its GOP header from the start of the video stream.
struct GopStart {
  uint32_t frameWord = 0;
  uint32_t offset = 0;

  static GopStart Make(int32_t frame, uint32_t offset, bool restartable) {
    return {uint32_t(frame) | (restartable ? 0x80000000u : 0u), offset};
  }
  int32_t frame() const { return int32_t(frameWord & 0x7FFFFFFFu); }
  // Decoding from here gives every frame of the GOP.
  bool restartable() const { return (frameWord & 0x80000000u) != 0; }
};
static_assert(sizeof(GopStart) == 8, "the index keeps 8 bytes a GOP");

// Whether bytes start with a GOP header (start code 00 00 01 B8 and the four
// bytes of time code and flags).
bool IsGopHeader(const uint8_t* bytes, size_t size);
// Whether decoding can start at the GOP header at bytes: it is closed, or its
// first picture (within the bytes given) has temporal reference 0.
bool GopIsRestartable(const uint8_t* bytes, size_t size);

// Finds the GOP headers of an MPEG-1 video stream fed in pieces of any size.
class VideoStartCodeScanner {
 public:
  void Feed(const uint8_t* data, size_t size);
  // GOPs found so far; taking them empties the list.
  std::vector<GopStart> Take();

 private:
  void Byte(uint8_t b);

  uint32_t code_ = 0xFFFFFFFF;  // the last four bytes
  int64_t position_ = 0;        // bytes fed so far
  int32_t pictures_ = 0;        // picture start codes so far
  // The GOP header being read: bytes still to come before its closed flag,
  // then whether the temporal reference of its first picture is to be read.
  int gopBytesLeft_ = 0;
  int pictureBytesLeft_ = 0;
  bool awaitingPicture_ = false;
  GopStart pending_;
  bool pendingClosed_ = false;
  std::vector<GopStart> found_;
};

// The GOPs of a video stream, filled front to back by one thread and read by
// others. A lookup waits until the index reaches the frame or is complete.
class GopIndex {
 public:
  void Append(const std::vector<GopStart>& gops);
  void Finish();
  bool complete() const { return complete_; }
  size_t size() const;
  std::vector<GopStart> entries() const;

  // The restartable GOP at or before frame; the start of the stream when no
  // GOP of the index comes before it. Waits for the index to cover the frame.
  GopStart RestartAtOrBefore(int32_t frame) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::vector<GopStart> gops_;
  std::atomic<bool> complete_{false};
};

// The DPG's GOP list checked against the stream: every entry's offset must
// hold a GOP header. On success the entries with their restart marks, else
// nullopt and why.
std::optional<std::vector<GopStart>> GopListAgainstStream(const std::vector<DpgGopListEntry>& list,
                                                          const StreamRange& movie, QString* why);

// ---- MP2 --------------------------------------------------------------------

constexpr int kMp2FrameSamples = 1152;
constexpr int kMp2CheckpointFrames = 64;

// The length in bytes of the MPEG audio Layer II frame whose header starts at
// bytes (four needed), or 0 when they are no such header.
int Mp2FrameLength(const uint8_t* bytes);

// Finds MP2 frames in a stream fed in pieces; junk between frames is passed
// over (a header counts when the next frame's header follows it, or the
// stream ends behind it).
class Mp2FrameScanner {
 public:
  // every: keep the offset of every every-th frame. base: the stream offset
  // of the first byte fed. inSync: the first byte fed starts a frame.
  explicit Mp2FrameScanner(int every = kMp2CheckpointFrames, int64_t base = 0, bool inSync = false)
      : every_(every), bufferStart_(base), inSync_(inSync) {}
  // Offsets (from the stream's start) of the frames kept from the bytes fed
  // so far; taking them empties the list.
  void Feed(const uint8_t* data, size_t size);
  void Finish();
  std::vector<int64_t> Take();
  int64_t frames() const { return frames_; }

 private:
  void Scan(bool atEnd);

  int every_;
  std::vector<uint8_t> buffer_;  // bytes not yet judged
  int64_t bufferStart_;          // stream offset of buffer_[0]
  int64_t skip_ = 0;             // bytes of the last frame still to come
  bool inSync_;                  // the next frame is expected at buffer_[0]
  int64_t frames_ = 0;
  std::vector<int64_t> found_;
};

// The checkpoints of an MP2 stream, filled by one thread and read by others.
class Mp2Index {
 public:
  void Append(const std::vector<int64_t>& checkpoints);
  void Finish();
  bool complete() const { return complete_; }
  // The offset of the checkpoint at or before MP2 frame `frame` and its frame
  // number; waits until the index reaches it or is complete.
  std::pair<int64_t, uint32_t> CheckpointAtOrBefore(int64_t frame) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable grown_;
  std::vector<uint32_t> checkpoints_;
  std::atomic<bool> complete_{false};
};

// The offset of MP2 frame `frame` of the stream, stepping over headers from
// the checkpoint before it; the end of the stream when it has fewer frames.
int64_t Mp2FrameOffset(const StreamRange& sound, const Mp2Index& index, int64_t frame);

// ---- Building the indexes ---------------------------------------------------

// How the video index came about, for --info and the tests.
struct GopListVerdict {
  int entries = 0;      // entries of the GOP list, 0 without one
  bool agrees = false;  // the list was taken
  QString why;          // why it was not, empty when it was
};

// The GOP list of a file checked against its video stream; gops, when given,
// receives the GOPs of a list that agrees.
GopListVerdict CheckGopList(const QString& path, const TDpgHeader& header, int64_t fileSize,
                            std::vector<GopStart>* gops = nullptr);

// Builds the indexes of one DPG file on a worker thread that starts at once:
// the video index from the GOP list when it agrees with the stream, else by
// scanning; then, for MP2 sound, the frame checkpoints. Lookups wait for
// what they need. The destructor stops the worker.
class SeekIndexer {
 public:
  SeekIndexer(const QString& path, const TDpgHeader& header, int64_t fileSize);
  ~SeekIndexer();
  SeekIndexer(const SeekIndexer&) = delete;
  SeekIndexer& operator=(const SeekIndexer&) = delete;

  const GopIndex& video() const { return video_; }
  const Mp2Index& mp2() const { return mp2_; }
  // Known once the list has been checked (at once when there is none).
  GopListVerdict verdict() const;
  void WaitUntilComplete() const;

 private:
  void Run();
  void IndexVideo();
  void IndexMp2();
  // Reads the stream in pieces into feed until it ends or the indexer stops.
  template <typename Feed>
  void ReadStream(const StreamRange& range, Feed feed);

  QString path_;
  TDpgHeader header_;
  int64_t fileSize_;
  GopIndex video_;
  Mp2Index mp2_;
  mutable std::mutex verdictMutex_;
  GopListVerdict verdict_;
  std::atomic<bool> stop_{false};
  std::thread worker_;  // last: starts when the rest is ready
};
