// SPDX-License-Identifier: MIT
#include "ddsd.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
// Plays looping ring buffers through SDL and has them refilled while they sound. SDL's audio
// thread calls Mix, which lets each playing channel's wave add its samples in Render; when the
// cursor passes the start or middle of the ring, Render signals the wave's own notify thread,
// which calls the refill handler for the half not being played. Initialize must come before
// SetPrimaryFormat, which opens the device. Links between channels and waves change under the
// device lock, which keeps Mix out.
constexpr int kDeviceChunkMs = 25;
constexpr int kNotifyTimeoutMs = 100;
}  // namespace

// Gives the largest power of two that fits in the chunk time: 44100 Hz allows 1102 frames and
// gives 1024, 32000 Hz allows 800 and gives 512. Growth stops at 32768, as doubling that would
// overflow 16 bits.
uint16_t DeviceChunkFrames(int sampleRate) {
  const int most = std::max(1, sampleRate * kDeviceChunkMs / 1000);
  uint16_t frames = 1;
  while (frames * 2 <= most && frames < 0x8000) frames *= 2;
  return frames;
}

// ---- TDDSDNotifyThread -----------------------------------------------------

TDDSDNotifyThread::TDDSDNotifyThread(TDDSDWaveData& wave) : wave_(wave), thread_([this] { Run(); }) {}

TDDSDNotifyThread::~TDDSDNotifyThread() {
  terminated_ = true;
  // Wakes the wait at once: a wave made afresh at each seek goes quickly.
  wave_.Signal(TDDSDWaveData::kStopped);
  thread_.join();
}

void TDDSDNotifyThread::Run() {
  bool expectStart = true;
  while (!terminated_) {
    // A timeout returns no events, so the loop merely checks terminated_ again.
    const unsigned events = wave_.WaitEvents(kNotifyTimeoutMs);
    // The start of the ring: the lower half is playing, refill the upper one
    // -- once, until the middle has been passed.
    if ((events & TDDSDWaveData::kStartReached) && wave_.HalfLen() >= wave_.PlayCursor() && expectStart) {
      UpperHalf = true;
      wave_.DispatchRefill(UpperHalf);
      expectStart = false;
    }
    if ((events & TDDSDWaveData::kMiddleReached) && wave_.PlayCursor() >= wave_.HalfLen() && !expectStart) {
      UpperHalf = false;
      wave_.DispatchRefill(UpperHalf);
      expectStart = true;
    }
    // Playing again starts from the beginning of the ring, so the next refill due is the one for
    // the start.
    if (events & TDDSDWaveData::kStopped) expectStart = true;
  }
}

// ---- TDDSDWaveData ---------------------------------------------------------

TDDSDWaveData::TDDSDWaveData(TDDSD& owner, uint32_t size, bool stereo, int bitsPerSample, int sampleRate)
    : owner_(owner),
      size_(size),
      halfLen_(size / 2),
      channels_(stereo ? 2 : 1),
      bitsPerSample_(bitsPerSample),
      sampleRate_(sampleRate),
      ring_(size, 0) {
  // Started in the body, once the members are initialized, because the thread uses this object at
  // once.
  thread_ = std::make_unique<TDDSDNotifyThread>(*this);
}

TDDSDWaveData::~TDDSDWaveData() {
  // Detaching takes the device lock, so Mix no longer reaches this wave afterwards. The thread is
  // joined next, while the mutexes and events it uses still exist.
  if (playingChannel_) playingChannel_->setWaveData(nullptr);
  thread_.reset();
}

void TDDSDWaveData::WriteBlock(uint32_t offset, const void* source, uint32_t length) {
  if (size_ == 0 || offset >= size_) return;
  length = std::min(length, size_);
  const auto* bytes = static_cast<const uint8_t*>(source);
  // A block that runs over the end continues at the start: in a ring of 8000 bytes, 3000 bytes at
  // offset 6000 become 2000 there and 1000 at offset 0.
  const uint32_t first = std::min(length, size_ - offset);
  std::lock_guard lock(ringMutex_);
  std::memcpy(ring_.data() + offset, bytes, first);
  std::memcpy(ring_.data(), bytes + first, length - first);
}

void TDDSDWaveData::SetOnRefill(TDDSDRefillEvent handler) {
  // DispatchRefill holds this mutex while the handler runs, so a call from another thread waits
  // until a refill in progress is over.
  std::lock_guard lock(refillMutex_);
  onRefill_ = std::move(handler);
}

std::vector<uint8_t> TDDSDWaveData::Contents() {
  std::lock_guard lock(ringMutex_);
  return ring_;
}

void TDDSDWaveData::Signal(unsigned events) {
  {
    std::lock_guard lock(eventMutex_);
    // Events are merged as bits, so one raised before the thread has taken the last is kept.
    events_ |= events;
  }
  eventChanged_.notify_one();
}

unsigned TDDSDWaveData::WaitEvents(int timeoutMs) {
  std::unique_lock lock(eventMutex_);
  eventChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return events_ != 0; });
  const unsigned taken = events_;
  events_ = 0;
  return taken;
}

void TDDSDWaveData::DispatchRefill(bool upperHalf) {
  std::lock_guard lock(refillMutex_);
  if (!onRefill_) return;
  // The handler gets the length, then the offset. The upper half takes the odd byte: a ring of 9
  // bytes has a lower half of 4 and an upper one of 5.
  if (upperHalf)
    onRefill_(*this, playingChannel_, size_ - halfLen_, halfLen_);
  else
    onRefill_(*this, playingChannel_, halfLen_, 0);
}

void TDDSDWaveData::Render(int16_t* out, uint32_t len) {
  if (size_ == 0) return;
  unsigned passed = 0;
  uint32_t position = position_;
  std::lock_guard lock(ringMutex_);
  // The device and the ring hold the same format: 16-bit samples, added to
  // what other channels played, with clipping.
  for (uint32_t done = 0; done < len;) {
    const uint32_t chunk = std::min(len - done, size_ - position);
    if (position == 0) passed |= kStartReached;
    // With the middle at 4000, a chunk from 3000 to 5000 passes it. One that ends exactly at 4000
    // does not, but the next, starting there, does, so each passing is reported once.
    if (position <= halfLen_ && halfLen_ < position + chunk) passed |= kMiddleReached;
    // After an odd-sized ring wraps, the position is odd: samples are copied
    // out rather than read through a misaligned pointer.
    const uint8_t* samples = ring_.data() + position;
    int16_t* to = out + done / 2;
    for (uint32_t i = 0; i < chunk / 2; ++i) {
      int16_t sample;
      std::memcpy(&sample, samples + 2 * i, sizeof sample);
      // The sum is formed as int, so 30000 + 10000 is clipped to 32767 instead of wrapping round.
      to[i] = int16_t(std::clamp(to[i] + sample, -32768, 32767));
    }
    done += chunk;
    position = (position + chunk) % size_;
  }
  // Stored before the signal, so that the woken thread does not judge the events by the old
  // position.
  position_ = position;
  played_ += len;
  if (passed) Signal(passed);
}

// ---- TDDSDChannel ----------------------------------------------------------

void TDDSDChannel::setWaveData(TDDSDWaveData* wave) {
  if (wave == wave_) return;
  // Mix must not see the channel and the wave half linked, so both pointers change under the
  // device lock.
  owner_.Lock();
  playing_ = false;
  if (wave_) wave_->playingChannel_ = nullptr;
  wave_ = wave;
  if (wave_) {
    wave_->playingChannel_ = this;
    Frequency = wave_->sampleRate();
  }
  owner_.Unlock();
}

void TDDSDChannel::PlayLooped() {
  if (!wave_ || !owner_.Available()) return;
  owner_.Lock();
  wave_->Rewind();
  playing_ = true;
  owner_.Unlock();
}

void TDDSDChannel::Stop() {
  if (!wave_) return;
  owner_.Lock();
  const bool was = playing_;
  playing_ = false;
  owner_.Unlock();
  // Signals only if the channel was playing; the notify thread then expects the start of the ring
  // again.
  if (was) wave_->Signal(TDDSDWaveData::kStopped);
}

uint32_t TDDSDChannel::GetStatus() const { return playing_ ? kDDSDStatusPlaying | kDDSDStatusLooping : 0; }

// ---- TDDSD -----------------------------------------------------------------

TDDSD::~TDDSD() {
  // Closing the device first ends the callbacks, which walk channels_.
  if (device_) SDL_CloseAudioDevice(device_);
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  channels_.clear();
}

bool TDDSD::Initialize() {
  // Channels are made afresh, so pointers obtained earlier from GetChannel no longer hold.
  channels_.clear();
  for (uint32_t i = 0; i < ChannelCount; ++i) channels_.push_back(std::make_unique<TDDSDChannel>(*this));
  // SDL would otherwise take over SIGINT and SIGTERM and turn them into quit
  // events that nobody reads, so Ctrl-C or kill could no longer stop the player.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!subsystemStarted_) subsystemStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  available_ = subsystemStarted_;
  return available_;
}

bool TDDSD::SetPrimaryFormat(int sampleRate, int bitsPerSample, bool stereo) {
  if (!available_) return false;
  if (device_) SDL_CloseAudioDevice(device_);
  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = bitsPerSample == 16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = stereo ? 2 : 1;
  want.samples = DeviceChunkFrames(sampleRate);
  want.callback = &TDDSD::Mix;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware wants.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &spec_, 0);
  // Without a device available_ goes false, which turns PlayLooped into a no-op until Initialize
  // succeeds again.
  if (device_ == 0) {
    available_ = false;
    return false;
  }
  // SDL opens devices paused; from here on Mix runs and delivers silence until a channel plays.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void TDDSD::PauseOutput(bool paused) {
  // While paused the callback does not run, so ring positions stand still and playback resumes
  // where it stopped.
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void TDDSD::SetVolume(int percent) { volume_ = std::clamp(percent, 0, 100); }

TDDSDChannel* TDDSD::GetChannel(uint32_t index) { return index < channels_.size() ? channels_[index].get() : nullptr; }

void TDDSD::Lock() {
  // With no device open there is no callback to keep out, so nothing is locked.
  if (device_) SDL_LockAudioDevice(device_);
}

void TDDSD::Unlock() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

void TDDSD::Mix(void* self, Uint8* stream, int len) {
  auto* dd = static_cast<TDDSD*>(self);
  // Channels add to what is in the block, so it must start as silence.
  std::memset(stream, dd->spec_.silence, size_t(len));
  for (const auto& channel : dd->channels_) {
    TDDSDWaveData* wave = channel->wave_;
    // A channel plays a wave of the device's own format only.
    if (!channel->playing_ || !wave || wave->bitsPerSample_ != 16 || wave->channels_ != dd->spec_.channels) continue;
    wave->Render(reinterpret_cast<int16_t*>(stream), uint32_t(len));
  }
  // Read once, so the whole block is scaled alike even if SetVolume is called meanwhile. Scaling
  // follows mixing and clipping: at 50, a sample of 20000 becomes 10000.
  const int volume = dd->volume_;
  if (volume == 100) return;
  auto* samples = reinterpret_cast<int16_t*>(stream);
  for (int i = 0; i < len / 2; ++i) samples[i] = int16_t(samples[i] * volume / 100);
}
