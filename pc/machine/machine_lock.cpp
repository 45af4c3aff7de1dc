/*
 * Ends a hold of the machine lock: waiters are notified, then posted outputs run one by one with
 * the lock released.
 */
#include "pc/machine/machine_lock.h"

namespace pc {

void MachineLock::Release(std::unique_lock<std::mutex>& lock) {
  if (waiters_ > 0) changed_.notify_all();
  if (pending_.empty()) {
    lock.unlock();
    return;
  }
  if (running_outputs_) {
    // From inside an output: the loop below, further up, runs ours.
    if (runner_ != std::this_thread::get_id()) {
      outputs_run_.wait(lock, [this] { return !running_outputs_; });
    }
    lock.unlock();
    return;
  }
  running_outputs_ = true;
  runner_ = std::this_thread::get_id();
  while (!pending_.empty()) {
    // Taken off the queue before unlocking, since the output or another thread may post more; the
    // loop then finds those too.
    Output next = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    next();
    lock.lock();
  }
  running_outputs_ = false;
  runner_ = {};
  outputs_run_.notify_all();
  lock.unlock();
}

}  // namespace pc
