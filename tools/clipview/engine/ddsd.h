// SPDX-License-Identifier: MIT
#pragma once
// The streaming sound component: a sound device with a fixed set of channels
// (one playing voice each) and streaming waves that the channels play. A
// streaming wave is a ring of two halves watched by a worker thread: each time
// playback reaches the start or the middle of the ring, the thread asks the
// owner through OnRefill to fill the half that was just left.
//
// The device is SDL2's audio output; its callback plays the channels and
// reports the ring positions. Left out because only a DirectSound device
// needs them: the 3D listener and 3D buffers, the cooperative level, buffer
// duplicates (a channel plays its streaming wave's own ring), the static
// waves, and the debug log with its halt-on-error switch (a failing device
// here means no sound, never the end of the program).
#include <SDL2/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDDSD;
class TDDSDChannel;
class TDDSDWaveData;

// OnRefill(wave, channel, length, offset): fill length bytes at offset.
using TDDSDRefillEvent =
    std::function<void(TDDSDWaveData& wave, TDDSDChannel* channel, uint32_t length, uint32_t offset)>;

// Sample frames of one device chunk (the sound the device asks for at a
// time) at a rate: the largest power of two within 25 ms, at least one
// frame. Sized by time, not by a fixed count: closing the device waits for
// up to a chunk's time (a fixed 1024 frames are two minutes at 8 Hz), and a
// ring of a few hundred milliseconds holds many chunks at every rate, so the
// position passed on each notification lies in the half that is playing
// (a chunk as long as a half would run past the half that awaits its refill).
uint16_t DeviceChunkFrames(int sampleRate);

// The status bits of GetStatus, as a DirectSound buffer reports them.
constexpr uint32_t kDDSDStatusPlaying = 0x1;
constexpr uint32_t kDDSDStatusLooping = 0x4;

// The worker of one streaming wave: waits on the wave's position events (100
// ms time-out, so that a stop request is noticed) and dispatches the refills.
class TDDSDNotifyThread {
 public:
  explicit TDDSDNotifyThread(TDDSDWaveData& wave);
  ~TDDSDNotifyThread();  // asks the thread to end and waits for it

  bool UpperHalf = false;  // which half the next refill targets

 private:
  void Run();

  TDDSDWaveData& wave_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

// A streaming wave of 16-bit PCM: a ring of `size` bytes in two halves,
// `HalfLen` = size / 2 (the upper half one byte longer for an odd size).
class TDDSDWaveData {
 public:
  TDDSDWaveData(TDDSD& owner, uint32_t size, bool stereo, int bitsPerSample, int sampleRate);
  ~TDDSDWaveData();  // ends the notification thread, then frees the ring
  TDDSDWaveData(const TDDSDWaveData&) = delete;
  TDDSDWaveData& operator=(const TDDSDWaveData&) = delete;

  // Copies bytes into the ring at offset; what runs over the end of the ring
  // continues at offset 0.
  void WriteBlock(uint32_t offset, const void* source, uint32_t length);

  // Sets or clears the refill handler. Clearing waits for a refill that is
  // under way, so that the handler's objects may go away afterwards.
  void SetOnRefill(TDDSDRefillEvent handler);

  uint32_t size() const { return size_; }
  uint32_t HalfLen() const { return halfLen_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  // The ring position that plays next (the play and the write cursor are the
  // same here: the device takes bytes straight out of the ring).
  uint32_t PlayCursor() const { return position_.load(); }
  // Bytes the device has taken from the ring since the wave was made.
  uint64_t PlayedBytes() const { return played_.load(); }
  TDDSDChannel* playingChannel() const { return playingChannel_; }

  // The ring as it is now (tests).
  std::vector<uint8_t> Contents();

 private:
  friend class TDDSDChannel;
  friend class TDDSDNotifyThread;
  friend class TDDSD;

  // Position events, as the bits of events_.
  enum Event : unsigned { kStartReached = 1, kMiddleReached = 2, kStopped = 4 };
  void Signal(unsigned events);
  // Waits up to timeoutMs for events and takes them (auto-reset).
  unsigned WaitEvents(int timeoutMs);
  void DispatchRefill(bool upperHalf);

  // Called by the device with its lock held: adds len bytes of the ring,
  // from the play position on, to out, and signals the positions passed.
  void Render(int16_t* out, uint32_t len);
  void Rewind() { position_ = 0; }

  TDDSD& owner_;
  uint32_t size_, halfLen_;
  int channels_, bitsPerSample_, sampleRate_;
  std::vector<uint8_t> ring_;
  std::mutex ringMutex_;
  std::atomic<uint32_t> position_{0};
  std::atomic<uint64_t> played_{0};
  std::mutex eventMutex_;
  std::condition_variable eventChanged_;
  unsigned events_ = 0;
  std::mutex refillMutex_;
  TDDSDRefillEvent onRefill_;
  TDDSDChannel* playingChannel_ = nullptr;
  std::unique_ptr<TDDSDNotifyThread> thread_;  // last member: starts when all else is ready
};

// One playing voice of the device.
class TDDSDChannel {
 public:
  explicit TDDSDChannel(TDDSD& owner) : owner_(owner) {}

  // Makes the channel play a wave (stopping what it played); nullptr
  // detaches it.
  void setWaveData(TDDSDWaveData* wave);
  // Plays the wave from its start, in a loop.
  void PlayLooped();
  void Stop();
  // kDDSDStatusPlaying | kDDSDStatusLooping while playing, 0 otherwise.
  uint32_t GetStatus() const;

  int Frequency = 0;

 private:
  friend class TDDSD;
  TDDSD& owner_;
  TDDSDWaveData* wave_ = nullptr;
  bool playing_ = false;
};

class TDDSD {
 public:
  TDDSD() = default;
  ~TDDSD();  // closes the device, then frees the channels
  TDDSD(const TDDSD&) = delete;
  TDDSD& operator=(const TDDSD&) = delete;

  uint32_t ChannelCount = 8;
  bool StickyFocus = true;  // SDL output plays whichever window is active

  // Builds ChannelCount channels and starts the sound output subsystem.
  // False (and Available false) without one; no message.
  bool Initialize();
  // Opens the output device at the rate, 16 bits, stereo or mono. False, and
  // Available false, when no device takes it.
  bool SetPrimaryFormat(int sampleRate, int bitsPerSample, bool stereo);
  // Holds the output (every channel keeps its place) or lets it go on.
  void PauseOutput(bool paused);
  // The loudness of everything played, 0 to 100 percent.
  void SetVolume(int percent);
  int volume() const { return volume_; }
  // The channel at a 0-based index, or nullptr outside 0 .. ChannelCount - 1.
  TDDSDChannel* GetChannel(uint32_t index);

  bool Available() const { return available_; }

 private:
  friend class TDDSDChannel;
  friend class TDDSDWaveData;
  static void Mix(void* self, Uint8* stream, int len);
  void Lock();
  void Unlock();

  bool available_ = false;
  bool subsystemStarted_ = false;
  std::atomic<int> volume_{100};
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};
  std::vector<std::unique_ptr<TDDSDChannel>> channels_;
};
