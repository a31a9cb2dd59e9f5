// SPDX-License-Identifier: MIT
#pragma once
// A bounded queue from one stage of a conversion to the next: compressed
// packets from the demuxer to a stream's worker, decoded pictures from the
// video decoder to the picture worker. The producer waits while the queue is
// full, so a stage that falls behind holds the earlier ones back and memory
// stays bounded whatever the video's length.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

extern "C" {
#include <libavcodec/packet.h>
}

// What a queue frees of an item it still holds when stopped or destroyed.
inline void ReleaseQueued(AVPacket*& packet) { av_packet_free(&packet); }

// Item is a handle that is false when empty (a pointer, or a struct with an
// explicit operator bool); ReleaseQueued(Item&) frees one.
template <typename Item>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}
  ~BoundedQueue() {
    for (Item& item : items_) ReleaseQueued(item);
  }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Takes the item over. False (and the item freed) once the queue is
  // stopped, or when giveUp, asked every tenth of a second while the queue
  // is full, says so. A full queue is waited on until it is half empty, so
  // that the producer wakes once for many items rather than for each.
  bool push(Item item, const std::function<bool()>& giveUp) {
    std::unique_lock lock(mutex_);
    while (!stopped_ && items_.size() >= capacity_) {
      if (changed_.wait_for(lock, kPollInterval, [&] { return stopped_ || items_.size() <= resumeAt(); })) break;
      lock.unlock();  // giveUp may wait for the user
      const bool givingUp = giveUp();
      lock.lock();
      if (givingUp) {
        ReleaseQueued(item);
        return false;
      }
    }
    if (stopped_) {
      ReleaseQueued(item);
      return false;
    }
    items_.push_back(item);
    changed_.notify_all();
    return true;
  }
  // The next item (the caller frees it), or an empty one at the end of input
  // or once stopped.
  Item pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || ended_ || !items_.empty(); });
    if (stopped_ || items_.empty()) return Item{};
    Item item = items_.front();
    items_.pop_front();
    if (items_.size() == resumeAt()) changed_.notify_all();
    return item;
  }
  // No more items will come; the consumer takes what is queued.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Ends both sides at once (cancel, failure).
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::chrono::milliseconds kPollInterval{100};
  size_t resumeAt() const { return capacity_ / 2; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  size_t capacity_;
  bool ended_ = false, stopped_ = false;
};

using PacketQueue = BoundedQueue<AVPacket*>;
