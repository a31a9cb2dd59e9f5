// SPDX-License-Identifier: MIT
#pragma once
// The playback of one DPG file, step by step as the main window drives it:
// Open (check the header, probe the video size, open the audio, start the
// seek index on its worker), Start (the video at its rate, the sound ring,
// the frame clock), one Tick per timer event (at most one frame, never
// skipping), Seek, and Teardown. The streams are
// decoded in place from the DPG file; no temporary file is made. The sound
// component (SDL2) stays behind this interface: a window that includes it
// sees none of SDL.
#include <QString>
#include <cstdint>
#include <memory>

#include "audiodecoder.h"
#include "common/picture.h"
#include "dpg.h"
#include "dssupport.h"
#include "seekindex.h"

class Messenger;
class TPCMOut;

// Milliseconds of a monotonic clock (the system's tick count).
int64_t MonotonicMs();

class TPlayback {
 public:
  explicit TPlayback(Messenger& messenger);
  ~TPlayback();
  TPlayback(const TPlayback&) = delete;
  TPlayback& operator=(const TPlayback&) = delete;

  // After ReadDpgHeader has accepted the file. False, with the reason shown
  // through the messenger, when the video cannot play (GSM audio, a header
  // that points nowhere, a stream FFmpeg cannot decode). Audio that cannot
  // play is reported too, and the video then plays without it.
  bool Open(const QString& path, const TDpgHeader& header, int64_t fileSize);

  // Starts the sound ring and the frame clock. A missing sound device is
  // told through the messenger; the video then plays silently.
  void Start();

  enum class TickResult { NotDue, Shown, Finished };
  // Shows the next frame when it is due at nowMs (into frame()); Finished
  // once all TotalFrame frames have been shown.
  TickResult Tick(int64_t nowMs);
  // Holds the picture and the sound where they are; on resuming, the clock
  // moves on by the time spent paused, so both stay in step.
  void SetPaused(bool paused, int64_t nowMs);
  bool paused() const { return paused_; }

  // Goes to the restartable GOP at or before frame `target` (clamped to the
  // file): its first frame is decoded into frame() at once, also while
  // paused, and due now; the sound plays on from the same time without the
  // silent lead. Waits while the index has not yet reached the target.
  // False when the video stream cannot go there (nothing changes then).
  bool Seek(int32_t target, int64_t nowMs);
  // The frame that is `seconds` away from the frame shown, within the file.
  int32_t FrameAfter(double seconds) const;
  // The sound's place in the video's time, in milliseconds (negative during
  // the silent lead); the frame clock's without sound.
  int64_t SoundPositionMs(int64_t nowMs) const;
  // The time of the frame shown, in milliseconds.
  int64_t FramePositionMs() const;
  // Loudness in percent, 0 to 100 (0 for mute).
  void SetVolume(int percent);
  const SeekIndexer* index() const { return indexer_.get(); }

  // The tick at which the next frame is due.
  int64_t nextDueTick() const;

  // Stops the sound (letting the device drain), closes the decoders. Runs
  // once; later calls do nothing.
  void Teardown();

  int videoWidth() const { return width_; }
  int videoHeight() const { return height_; }
  int currentFrame() const { return current_; }
  int totalFrames() const { return header_.TotalFrame; }
  int blackFrames() const { return blackFrames_; }
  const TDpgHeader& header() const { return header_; }
  const Picture& frame() const { return frame_; }
  QString statusText() const;
  bool hasSound() const;
  // The rate the sound device was opened at, 0 without sound.
  int32_t soundDeviceRate() const;

 private:
  void OpenAudio(int64_t fileSize);

  Messenger& messenger_;
  QString path_;
  TDpgHeader header_;
  TDSSupport video_;
  AudioDecoder audio_;
  std::unique_ptr<SeekIndexer> indexer_;
  std::unique_ptr<TPCMOut> pcm_;
  int volume_ = 100;
  Picture frame_;
  int width_ = 0, height_ = 0;
  int current_ = 0;
  int blackFrames_ = 0;
  int64_t startTick_ = 0;
  bool started_sound_ = false;
  bool paused_ = false;
  int64_t pausedAt_ = 0;
  bool open_ = false;
};
