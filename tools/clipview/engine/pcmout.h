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
class Mp2Index;

class TPCMOut {
 public:
  // decoder may be null: the ring then plays silence. mp2: the frame index
  // that Restart positions MP2 sound with (null: read from the start).
  explicit TPCMOut(AudioDecoder* decoder, const Mp2Index* mp2 = nullptr) : decoder_(decoder), mp2_(mp2) {}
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
  // Plays on from sample `sample` of the sound at once: the ring is made
  // afresh, its first half filled from that sample (no silent lead), and
  // played from its start. A paused output stays paused. False without a
  // sound device.
  bool Restart(int64_t sample);
  // The sample of the sound that the device has reached (negative during the
  // silent lead of the start).
  int64_t PlayedSample() const;
  // Holds the sound where it is, or lets it go on from there.
  void Pause(bool paused);
  // Loudness in percent, 0 to 100.
  void SetVolume(int percent);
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
  // Stops the channel, waits for a refill under way and frees the ring,
  // without waiting for the device to drain.
  void DetachWave();
  // A new ring on channel 0, its first half silent or read from the decoder.
  void PlayNewWave(bool firstHalfDecoded);

  AudioDecoder* decoder_;
  const Mp2Index* mp2_;
  int64_t ringStartSample_ = 0;
  uint16_t rate_ = 0;
  std::atomic<bool> InRefill{false};
  std::unique_ptr<TDDSD> sound_;
  std::unique_ptr<TDDSDWaveData> wave_;
  std::vector<uint8_t> scratch_;
};
