// SPDX-License-Identifier: MIT
#pragma once
// Items of a list made on worker threads ahead of a consumer that takes them
// strictly in list order: the consumer writes a file front to back while the
// workers decode and pack the next items. At most `ahead` items wait made
// but not yet taken, which bounds the memory held. An exception thrown while
// making an item is rethrown by take() for that item.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <typename T>
class OrderedWork {
 public:
  // make(i) runs on the worker threads, for i = 0 .. count - 1 in order of
  // start. workers 0 means one per processor core.
  OrderedWork(size_t count, std::function<T(size_t)> make, unsigned workers = 0, size_t ahead = 0)
      : make_(std::move(make)), slots_(count) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = unsigned(std::min<size_t>(workers, std::max<size_t>(count, 1)));
    ahead_ = ahead == 0 ? size_t(workers) * 2 : ahead;
    for (unsigned k = 0; k < workers; ++k) threads_.emplace_back([this] { work(); });
  }
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Stops handing out items and waits for the items in hand to be made.
  ~OrderedWork() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Waits for item i (the next in order) and hands it over.
  T take(size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return slots_[i].done; });
    Slot slot = std::move(slots_[i]);
    slots_[i] = Slot();
    taken_ = i + 1;
    lock.unlock();
    changed_.notify_all();
    if (slot.error) std::rethrow_exception(slot.error);
    return std::move(*slot.value);
  }

 private:
  struct Slot {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
  };

  void work() {
    for (;;) {
      size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || next_ >= slots_.size() || next_ < taken_ + ahead_; });
        if (stopping_ || next_ >= slots_.size()) return;
        i = next_++;
      }
      Slot slot;
      try {
        slot.value.emplace(make_(i));
      } catch (...) {
        slot.error = std::current_exception();
      }
      slot.done = true;
      {
        std::lock_guard lock(mutex_);
        slots_[i] = std::move(slot);
      }
      changed_.notify_all();
    }
  }

  std::function<T(size_t)> make_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;   // the next item to hand out
  size_t taken_ = 0;  // items the consumer has taken
  size_t ahead_ = 1;
  bool stopping_ = false;
};
