// SPDX-License-Identifier: MIT
#pragma once
// The pictures of a list, decoded ahead of a consumer that takes them in list
// order (pictpress's packages, wallforge's pack). Decoding is most of a
// picture's work: with more than one worker, two pictures are decoded at once
// on threads of their own, but never more than two pictures are held, taken
// or not: a picture's slot is freed only when the consumer hands it back
// with done(). At the start both cores decode; afterwards the next pictures
// are decoded while the consumer works on the current one. With one worker
// each picture is read when it is taken.
//
// The memory of a picture handed back is reused for a later one: with two
// pictures alive the heap could not otherwise reuse it, and every picture
// would fault in fresh pages.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/orderedwork.h"
#include "common/picture.h"

template <typename Loaded>
class PictureReader {
 public:
  // Reads item i, decoding into storage (the bytes of a picture handed back,
  // or none).
  using Read = std::function<Loaded(size_t i, std::vector<uint8_t>&& storage)>;

  PictureReader(size_t count, Read read, unsigned workers) : read_(std::move(read)) {
    if (workers > 1)
      ahead_.emplace(
          count, [this](size_t i) { return readInSlot(i); }, kHeldPictures, kHeldPictures);
  }
  // A reader stopped early (a cancelled or failed run) frees the workers
  // that wait for a slot, so that they can be joined.
  ~PictureReader() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    slotFreed_.notify_all();
  }
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  // Item i, the next in list order.
  Loaded take(size_t i) { return ahead_ ? ahead_->take(i) : read(i); }
  // The consumer is done with a taken picture, converted or not.
  void done(Picture&& picture) {
    {
      const std::lock_guard lock(mutex_);
      if (picture.bgr.capacity() > spare_.capacity()) spare_ = std::move(picture.bgr);
      if (held_ > 0) --held_;
    }
    slotFreed_.notify_one();
  }

 private:
  static constexpr unsigned kHeldPictures = 2;

  Loaded readInSlot(size_t i) {
    {
      std::unique_lock lock(mutex_);
      slotFreed_.wait(lock, [this] { return stopping_ || held_ < kHeldPictures; });
      if (stopping_) return {};
      ++held_;
    }
    return read(i);
  }

  Loaded read(size_t i) {
    std::vector<uint8_t> storage;
    {
      const std::lock_guard lock(mutex_);
      storage = std::move(spare_);
    }
    return read_(i, std::move(storage));
  }

  const Read read_;
  std::mutex mutex_;
  std::condition_variable slotFreed_;
  std::vector<uint8_t> spare_;                // guarded by mutex_
  unsigned held_ = 0;                         // pictures being read or not yet done; guarded by mutex_
  bool stopping_ = false;                     // guarded by mutex_
  std::optional<OrderedWork<Loaded>> ahead_;  // last: stopped before the rest goes
};
