// SPDX-License-Identifier: MIT
#pragma once
// TPCMOut: the sound of one playback. Decoded audio goes block by block into
// the two-half ring of a streaming wave: the ring starts with 400 ms of
// silence in its first half, and every start or middle notification fills
// the half just left with the next read of the audio decoder (silence once
// the stream has ended).
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ddsd.h"

class AudioDecoder;

class TPCMOut {
 public:
  // decoder may be null: the ring then plays silence.
  explicit TPCMOut(AudioDecoder* decoder) : decoder_(decoder) {}
  ~TPCMOut();
  TPCMOut(const TPCMOut&) = delete;
  TPCMOut& operator=(const TPCMOut&) = delete;

  // Creates the sound component for the rate (only its low 16 bits count).
  // False when there is no sound device; every later call then does nothing.
  bool Init(int latencyMs, int32_t soundRate);
  // Opens the output, lays down the silent first half and starts the ring.
  // False when the device refuses the format.
  bool Start();
  // Stops the ring, lets a refill under way finish and the device drain
  // (LatencyMs), then frees the ring.
  void Stop();
  // Holds the sound where it is, or lets it go on from there.
  void Pause(bool paused);
  // Stops and destroys the sound component.
  void Release();

  int32_t LatencyMs = 200;
  int32_t BlockLength = 0;
  std::atomic<bool> DecodeActive{false};

  uint16_t sampleRate() const { return rate_; }
  bool available() const { return sound_ && sound_->Available(); }
  TDDSDWaveData* wave() const { return wave_.get(); }

 private:
  void Refill(TDDSDWaveData& wave, uint32_t length, uint32_t offset);

  AudioDecoder* decoder_;
  uint16_t rate_ = 0;
  std::atomic<bool> InRefill{false};
  std::unique_ptr<TDDSD> sound_;
  std::unique_ptr<TDDSDWaveData> wave_;
  std::vector<uint8_t> scratch_;
};
