// SPDX-License-Identifier: MIT
#include "pcmout.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audiodecoder.h"
#include "playmath.h"

namespace {
// Bytes of the refill scratch area: a half of the ring at the highest rate
// (2 x 52428) fits with room to spare.
constexpr size_t kScratchBytes = 262144;
constexpr auto kStopPoll = std::chrono::milliseconds(16);
}  // namespace

TPCMOut::~TPCMOut() { Release(); }

bool TPCMOut::Init(int latencyMs, int32_t soundRate) {
  InRefill = false;
  LatencyMs = latencyMs;
  rate_ = uint16_t(uint32_t(soundRate) & 0xFFFF);
  sound_ = std::make_unique<TDDSD>();
  sound_->ChannelCount = 1;
  if (!sound_->Initialize()) return false;
  BlockLength = ::BlockLength(rate_);
  scratch_.assign(kScratchBytes, 0);
  return true;
}

bool TPCMOut::Start() {
  if (!available() || BlockLength <= 0) return false;
  DetachWave();
  if (!sound_->SetPrimaryFormat(rate_, 16, true)) return false;
  // The first half of the ring is silence: the first decoded block goes into
  // the second half when playback reaches the start.
  ringStartSample_ = -int64_t(2 * BlockLength / kStereoFrameBytes);
  PlayNewWave(false);
  return true;
}

bool TPCMOut::Restart(int64_t sample) {
  if (!available() || BlockLength <= 0 || !wave_) return false;
  DetachWave();
  if (decoder_) decoder_->SeekToSample(sample, mp2_);
  ringStartSample_ = sample;
  PlayNewWave(true);
  return true;
}

int64_t TPCMOut::PlayedSample() const {
  return ringStartSample_ + (wave_ ? int64_t(wave_->PlayedBytes() / kStereoFrameBytes) : 0);
}

void TPCMOut::DetachWave() {
  if (!sound_ || !wave_) return;
  TDDSDChannel* channel = sound_->GetChannel(0);
  channel->Stop();
  // Clearing the handler waits for a refill under way.
  wave_->SetOnRefill(nullptr);
  channel->setWaveData(nullptr);
  wave_.reset();
}

void TPCMOut::PlayNewWave(bool firstHalfDecoded) {
  TDDSDChannel* channel = sound_->GetChannel(0);
  wave_ = std::make_unique<TDDSDWaveData>(*sound_, uint32_t(4 * BlockLength), true, 16, rate_);
  wave_->SetOnRefill(
      [this](TDDSDWaveData& wave, TDDSDChannel*, uint32_t length, uint32_t offset) { Refill(wave, length, offset); });
  channel->setWaveData(wave_.get());
  channel->Stop();
  DecodeActive = true;
  std::fill(scratch_.begin(), scratch_.end(), 0);
  if (firstHalfDecoded && (!decoder_ || !decoder_->AudioRead(reinterpret_cast<int16_t*>(scratch_.data()))))
    DecodeActive = false;
  wave_->WriteBlock(0, scratch_.data(), uint32_t(2 * BlockLength));
  channel->PlayLooped();
}

void TPCMOut::Refill(TDDSDWaveData& wave, uint32_t length, uint32_t offset) {
  if (InRefill.exchange(true)) return;
  length = std::min<uint32_t>(length, uint32_t(scratch_.size()));
  if (DecodeActive) {
    if (!decoder_ || !decoder_->AudioRead(reinterpret_cast<int16_t*>(scratch_.data()))) DecodeActive = false;
  }
  if (!DecodeActive) std::memset(scratch_.data(), 0, length);
  wave.WriteBlock(offset, scratch_.data(), length);
  InRefill = false;
}

void TPCMOut::Stop() {
  if (!sound_ || !wave_) return;
  TDDSDChannel* channel = sound_->GetChannel(0);
  channel->Stop();
  // Clearing the handler waits for a refill under way.
  wave_->SetOnRefill(nullptr);
  while (channel->GetStatus() != 0) std::this_thread::sleep_for(kStopPoll);
  // What the device has already taken plays out before the ring goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(LatencyMs));
  channel->setWaveData(nullptr);
  wave_.reset();
}

void TPCMOut::Pause(bool paused) {
  if (available()) sound_->PauseOutput(paused);
}

void TPCMOut::SetVolume(int percent) {
  if (sound_) sound_->SetVolume(percent);
}

void TPCMOut::Release() {
  Stop();
  sound_.reset();
}
