// The machine's one lock: every chip's state (registers, latches, lines) and
// the host side of every port change only while it is held, by the bus on a
// program's IN and OUT, by a port's host thread, by the interrupt delivery.
// The chips themselves hold no lock and start no thread.
//
// A chip's outputs that reach beyond the state under the lock (an interrupt
// line into the controller, the controller's INTR, "THR was loaded" to the
// host side) are posted while the lock is held and run after it is released,
// in the order they were posted, one at a time: the thread that releases the
// lock runs them unless another thread is already running them, in which
// case that thread runs them too and the releasing thread waits until they
// have run, so a call's outputs have always been handed on when it returns.
// An output may take the lock again and post more; they run after it, in
// turn.
//
// Waiters sleep on the one condition of the lock and are woken whenever the
// lock is released after being held, so a waiter re-checks its own condition
// (a device's change count) and sleeps again if nothing it cares about moved.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pc {

class MachineLock {
 public:
  using Output = std::function<void()>;

  // The lock, held for the object's life; its release wakes the waiters and
  // runs the outputs posted meanwhile.
  class Held {
   public:
    explicit Held(MachineLock& lock) : owner_(lock), lock_(lock.mutex_) {}
    ~Held() { owner_.Release(lock_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    friend class MachineLock;
    MachineLock& owner_;
    std::unique_lock<std::mutex> lock_;
  };

  MachineLock() = default;
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  [[nodiscard]] Held Hold() { return Held(*this); }

  // While held: runs output once the lock is released.
  void Post(Output output) { pending_.push_back(std::move(output)); }

  // While held: sleeps until done() says yes (looked at under the lock after
  // every release by another thread) or the deadline passes. True when done.
  template <class Done>
  bool WaitUntil(Held& held, std::chrono::steady_clock::time_point deadline, Done done) {
    ++waiters_;
    const bool result = changed_.wait_until(held.lock_, deadline, done);
    --waiters_;
    return result;
  }

 private:
  void Release(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  int waiters_ = 0;
  std::deque<Output> pending_;
  bool running_outputs_ = false;
  std::thread::id runner_{};
  std::condition_variable outputs_run_;
};

}  // namespace pc
