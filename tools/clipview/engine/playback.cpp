// SPDX-License-Identifier: MIT
#include "playback.h"

#include <algorithm>
#include <chrono>

#include "common/messages.h"
#include "common/pictures.h"
#include "pcmout.h"
#include "playmath.h"

// Plays one file by pulling video frames on a clock while the sound runs by itself in TPCMOut.
// Open checks the header and probes the frame size, Start opens the video again with its rate and
// sets startTick_, and each Tick compares nowMs with the due time of frame current_. That is the
// next frame to decode, so the one on show is current_ - 1. SetPaused and Seek shift startTick_ to
// keep picture and sound in step. The nowMs values must come from the same clock as MonotonicMs.
int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TPlayback::TPlayback(Messenger& messenger) : messenger_(messenger), video_(messenger) {}

TPlayback::~TPlayback() { Teardown(); }

bool TPlayback::Open(const QString& path, const TDpgHeader& header, int64_t fileSize) {
  path_ = path;
  header_ = header;
  if (header.SoundChannels == kDpgSoundGsmMono || header.SoundChannels == kDpgSoundGsmStereo) {
    messenger_.error(QStringLiteral("Can not decode GSM audio. (old DPG?)"));
    return false;
  }
  if (const QString problem = VideoProblem(header, fileSize); !problem.isEmpty()) {
    messenger_.error(problem);
    return false;
  }
  // The probe: the stream's own frame size, used for the whole playback.
  QString error;
  const StreamRange movie{path, header.MovieDataStart, header.MovieDataSize};
  // Rate 0 leaves the decoder without a rate, which is enough to learn the size; GetFrame would
  // refuse until Start passes the real one.
  if (!video_.OpenVideo(movie, 0, 0, 0, &error)) {
    messenger_.error(QStringLiteral("The video stream cannot be decoded (") + error + QStringLiteral(")."));
    return false;
  }
  width_ = video_.width();
  height_ = video_.height();
  video_.CloseVideo();
  open_ = true;
  indexer_ = std::make_unique<SeekIndexer>(path, header, fileSize);
  // The outcome of OpenAudio does not change the result: without usable audio, Start hands the
  // ring a null decoder.
  if (HasAudioStream(header)) OpenAudio(fileSize);
  return true;
}

void TPlayback::OpenAudio(int64_t fileSize) {
  const QString problem = AudioProblem(header_, fileSize);
  if (!problem.isEmpty()) {
    messenger_.error(problem + QStringLiteral(" The video plays without sound."));
    return;
  }
  QString error;
  const StreamRange sound{path_, header_.AudioDataStart, header_.AudioDataSize};
  const AudioKind kind = header_.SoundChannels == kDpgSoundOgg ? AudioKind::Ogg : AudioKind::Mp2;
  if (!audio_.AudioOpen(sound, kind, SamplesPerRead(header_.SoundRate), &error))
    messenger_.error(QStringLiteral("The audio stream cannot be decoded (") + error +
                     QStringLiteral("). The video plays without sound."));
}

void TPlayback::Start() {
  if (!open_) return;
  current_ = 0;
  blackFrames_ = 0;
  QString error;
  video_.OpenVideo({path_, header_.MovieDataStart, header_.MovieDataSize}, width_, height_, header_.FramePerSec,
                   &error);
  pcm_ = std::make_unique<TPCMOut>(audio_.isOpen() ? &audio_ : nullptr,
                                   header_.SoundChannels == kDpgSoundMp2 ? &indexer_->mp2() : nullptr);
  // Files without sound still run the ring (silent), as the clock expects.
  const int32_t rate = SoundRateIsPlayable(header_.SoundRate) ? header_.SoundRate : 32768;
  started_sound_ = pcm_->Init(kLatencyMs, rate) && pcm_->Start();
  if (!started_sound_) messenger_.show(QStringLiteral("No sound device: the video plays without sound."));
  pcm_->SetVolume(volume_);
  // Frame 0 is due at startTick_ itself, so the picture waits for the ring's silent lead to pass.
  startTick_ = MonotonicMs() + kSilentLeadMs;
}

bool TPlayback::hasSound() const { return pcm_ && pcm_->available() && started_sound_; }

int32_t TPlayback::soundDeviceRate() const { return hasSound() ? int32_t(pcm_->sampleRate()) : 0; }

int64_t TPlayback::nextDueTick() const { return FrameDueTick(current_, header_.FramePerSec, startTick_); }

// Pausing at 5000 and resuming at 8000 moves startTick_ on by 3000, so each later frame is due
// 3000 ms later and none has to be caught up.
void TPlayback::SetPaused(bool paused, int64_t nowMs) {
  if (!open_ || paused == paused_) return;
  paused_ = paused;
  if (paused)
    pausedAt_ = nowMs;
  else
    startTick_ += nowMs - pausedAt_;
  if (pcm_) pcm_->Pause(paused);
}

TPlayback::TickResult TPlayback::Tick(int64_t nowMs) {
  if (!open_ || current_ >= header_.TotalFrame) return TickResult::Finished;
  // When the clock has run ahead, each call still decodes just one frame, so late frames are shown
  // in turn and not dropped.
  if (paused_ || nowMs < nextDueTick()) return TickResult::NotDue;
  // A frame the decoder does not deliver stays black and still counts.
  frame_ = MakeBlankBitmap(width_, height_);
  if (!video_.GetFrameStretched(frame_, false)) ++blackFrames_;
  ExpandPixelBits(frame_, header_.PixelFormat);
  ++current_;
  return TickResult::Shown;
}

bool TPlayback::Seek(int32_t target, int64_t nowMs) {
  if (!open_ || !indexer_) return false;
  target = std::clamp(target, 0, header_.TotalFrame - 1);
  const GopStart gop = indexer_->video().RestartAtOrBefore(target);
  // The seek comes before any change to frame_, current_ or the clock, so a failure leaves them as
  // they were.
  if (!video_.SeekToGop(gop.offset)) return false;
  frame_ = MakeBlankBitmap(width_, height_);
  if (!video_.GetFrameStretched(frame_, false)) ++blackFrames_;
  ExpandPixelBits(frame_, header_.PixelFormat);
  // For a GOP starting at frame 48 at 24 frames per second, current_ becomes 49 and startTick_
  // nowMs - 2000, which makes frame 49 due 42 ms from now.
  current_ = gop.frame() + 1;
  // The GOP's first frame is shown now; the next ones follow on the clock.
  startTick_ = nowMs - RoundHalfEven(gop.frame() / header_.FramePerSec * 1000);
  // The new startTick_ already counts from nowMs; with the old pausedAt_, resuming would add the
  // pause before the seek as well.
  if (paused_) pausedAt_ = nowMs;
  // The same time in samples: frame 48 at 24 frames per second is 2 s, or sample 65536 at 32768
  // Hz.
  if (hasSound()) pcm_->Restart(RoundHalfEven(gop.frame() / header_.FramePerSec * pcm_->sampleRate()));
  return true;
}

// With frame 48 on show at 24 frames per second, 10 seconds on gives 288, and 5 seconds back gives
// -72, which is clamped to 0.
int32_t TPlayback::FrameAfter(double seconds) const {
  const int64_t shown = std::max(0, current_ - 1);
  const int64_t target = shown + RoundHalfEven(seconds * header_.FramePerSec);
  return int32_t(std::clamp<int64_t>(target, 0, std::max(0, header_.TotalFrame - 1)));
}

int64_t TPlayback::SoundPositionMs(int64_t nowMs) const {
  if (hasSound() && pcm_->sampleRate() > 0) return pcm_->PlayedSample() * 1000 / pcm_->sampleRate();
  // While paused the clock is read at pausedAt_, so the position stands still.
  return (paused_ ? pausedAt_ : nowMs) - startTick_;
}

int64_t TPlayback::FramePositionMs() const {
  return RoundHalfEven(std::max(0, current_ - 1) / header_.FramePerSec * 1000);
}

void TPlayback::SetVolume(int percent) {
  // The value is kept even before there is a sound component; Start applies it.
  volume_ = std::clamp(percent, 0, 100);
  if (pcm_) pcm_->SetVolume(volume_);
}

QString TPlayback::statusText() const {
  return PlaybackStatusText(current_, header_.TotalFrame, header_.FramePerSec) +
         (paused_ ? QStringLiteral(" pause") : QString());
}

void TPlayback::Teardown() {
  // The sound goes first because its refills read from audio_ and its restarts use the index
  // inside indexer_.
  if (pcm_) pcm_->Release();
  pcm_.reset();
  audio_.AudioClose();
  video_.CloseVideo();
  indexer_.reset();
  open_ = false;
}
