// SPDX-License-Identifier: MIT
#pragma once
// A point where a run's worker stops until the test opens it, so that a test
// can look at a window while its run stands still at a known place. The
// worker waits on a condition variable (no polling); the test waits for
// reached() on its event loop. Should a test end without opening the gate, a
// worker still held goes on after kGateLimit, so that a failed test never
// hangs in the window's destructor.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class Gate {
 public:
  static constexpr std::chrono::seconds kGateLimit{60};

  ~Gate() { open(); }

  // Worker: marks the gate reached and waits until it is opened.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.wait_for(lock, kGateLimit, [this] { return open_; });
  }
  // Test: whether a worker has arrived at the gate.
  bool reached() const { return reached_; }
  // Test: lets the worker go on, now and whenever it passes again.
  void open() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> reached_{false};
  bool open_ = false;
};
