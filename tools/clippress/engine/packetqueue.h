// SPDX-License-Identifier: MIT
#pragma once
// A bounded queue of compressed packets from the demuxer to one stream's
// worker. The demuxer waits while the queue is full, so a worker that falls
// behind holds the reading back and memory stays bounded whatever the
// video's length.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

class PacketQueue {
 public:
  explicit PacketQueue(size_t capacity) : capacity_(capacity) {}
  ~PacketQueue() {
    for (AVPacket* p : packets_) av_packet_free(&p);
  }

  // Takes the packet over. False (and the packet freed) once the queue is
  // stopped, or when giveUp, asked every tenth of a second while the queue
  // is full, says so.
  bool push(AVPacket* packet, const std::function<bool()>& giveUp) {
    std::unique_lock lock(mutex_);
    while (!stopped_ && packets_.size() >= capacity_) {
      if (changed_.wait_for(lock, kPollInterval, [&] { return stopped_ || packets_.size() < capacity_; })) break;
      lock.unlock();  // giveUp may wait for the user
      const bool givingUp = giveUp();
      lock.lock();
      if (givingUp) {
        av_packet_free(&packet);
        return false;
      }
    }
    if (stopped_) {
      av_packet_free(&packet);
      return false;
    }
    packets_.push_back(packet);
    changed_.notify_all();
    return true;
  }
  // The next packet (the caller frees it), or nullptr at the end of input or
  // once stopped.
  AVPacket* pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_ || !packets_.empty(); });
    if (stopped_ || packets_.empty()) return nullptr;
    AVPacket* packet = packets_.front();
    packets_.pop_front();
    changed_.notify_all();
    return packet;
  }
  // No more packets will come; the worker takes what is queued.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  bool stopped() {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  // Ends both sides at once (cancel, failure).
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::chrono::milliseconds kPollInterval{100};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<AVPacket*> packets_;
  size_t capacity_;
  bool ended_ = false, stopped_ = false;
};
