#include "pc/machine/interrupts.h"
#include "pc/machine/host_thread.h"

#include <algorithm>

#include "pc/machine/machine_lock.h"
#include "pc/machine/pic8259.h"

namespace pc {
namespace {

// Where routines added by the program live: one paragraph each.
constexpr std::uint16_t kRoutineSegment = 0x0C00;
constexpr std::uint16_t kRoutineStride = 0x10;

}  // namespace

FarAddress VectorTable::Get(std::uint8_t vector) const {
  std::lock_guard lock(mutex_);
  return vectors_[vector];
}

void VectorTable::Set(std::uint8_t vector, FarAddress address) {
  std::lock_guard lock(mutex_);
  vectors_[vector] = address;
}

FarAddress VectorTable::AddRoutine(InterruptRoutine routine) {
  std::lock_guard lock(mutex_);
  next_offset_ = static_cast<std::uint16_t>(next_offset_ + kRoutineStride);
  const FarAddress address{kRoutineSegment, next_offset_};
  routines_[address] = std::make_shared<const InterruptRoutine>(std::move(routine));
  return address;
}

void VectorTable::RemoveRoutine(FarAddress address) {
  std::lock_guard lock(mutex_);
  routines_.erase(address);
}

bool VectorTable::Call(std::uint8_t vector, Registers& regs) const {
  std::shared_ptr<const InterruptRoutine> routine;
  {
    std::lock_guard lock(mutex_);
    const auto found = routines_.find(vectors_[vector]);
    if (found == routines_.end()) return false;
    routine = found->second;
  }
  (*routine)(regs);  // outside the lock: the routine may change vectors
  return true;
}

std::uint16_t FarMemory::Map(std::span<std::uint8_t> buffer) {
  constexpr std::size_t kSegmentLimit = 0x10000;
  std::lock_guard lock(mutex_);
  while (blocks_.contains(next_segment_) || next_segment_ == 0) ++next_segment_;
  const std::uint16_t segment = next_segment_++;
  blocks_[segment] = buffer.first(std::min(buffer.size(), kSegmentLimit));
  return segment;
}

void FarMemory::Unmap(std::uint16_t segment) {
  std::lock_guard lock(mutex_);
  blocks_.erase(segment);
}

std::span<std::uint8_t> FarMemory::Resolve(std::uint16_t segment, std::uint16_t offset,
                                           std::size_t count) const {
  std::lock_guard lock(mutex_);
  const auto found = blocks_.find(segment);
  if (found == blocks_.end()) return {};
  const auto block = found->second;
  if (offset > block.size() || count > block.size() - offset) return {};
  return block.subspan(offset, count);
}

InterruptDispatcher::InterruptDispatcher(Pic8259& pic, VectorTable& vectors,
                                         MachineLock& machine_lock)
    : pic_(pic), vectors_(vectors), machine_lock_(machine_lock) {
  thread_ = StartHardwareThread([this] { Run(); });
}

InterruptDispatcher::~InterruptDispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void InterruptDispatcher::SetAfterRoutine(std::function<void()> after) {
  std::lock_guard lock(mutex_);
  after_routine_ = std::move(after);
}

void InterruptDispatcher::DisableInterrupts() {
  std::unique_lock lock(mutex_);
  if (std::this_thread::get_id() == thread_id_) {
    routine_enabled_ = false;
    return;
  }
  main_enabled_ = false;
  // A routine taken before the CLI finishes first; none starts after it.
  changed_.wait(lock, [this] { return !routine_running_; });
}

void InterruptDispatcher::EnableInterrupts() {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (std::this_thread::get_id() == thread_id_) {
      routine_enabled_ = true;
      return;
    }
    main_enabled_ = true;
    // Only a request that came while interrupts were off wakes the thread:
    // an STI with nothing pending costs no switch.
    wake = check_pending_;
  }
  if (wake) changed_.notify_all();
}

bool InterruptDispatcher::InterruptsEnabled() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == thread_id_ ? routine_enabled_ : main_enabled_;
}

void InterruptDispatcher::Wake() {
  {
    std::lock_guard lock(mutex_);
    check_pending_ = true;
  }
  changed_.notify_all();
}

std::uint64_t InterruptDispatcher::Delivered() const {
  std::lock_guard lock(mutex_);
  return delivered_;
}

void InterruptDispatcher::Run() {
  std::unique_lock lock(mutex_);
  thread_id_ = std::this_thread::get_id();
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || (main_enabled_ && check_pending_); });
    if (stopping_) return;
    check_pending_ = false;
    routine_running_ = true;
    lock.unlock();

    // The controller is asked without our lock held: it calls Wake().
    std::optional<std::uint8_t> vector;
    {
      auto held = machine_lock_.Hold();
      vector = pic_.Acknowledge();
    }
    if (vector) {
      Registers scratch;
      {
        std::lock_guard flags(mutex_);
        routine_enabled_ = false;  // the processor clears IF on entry
      }
      if (!vectors_.Call(*vector, scratch)) {
        // A vector that leads nowhere: end the interrupt as a BIOS dummy
        // handler would, so the controller does not stay blocked.
        auto held = machine_lock_.Hold();
        pic_.Write(PicRegister::kCommand, Ocw2::kNonSpecificEoi);
      }
      if (after_routine_) after_routine_();
    }

    lock.lock();
    routine_running_ = false;
    if (vector) {
      ++delivered_;
      check_pending_ = true;  // another request may have come meanwhile
    }
    changed_.notify_all();
  }
}

}  // namespace pc
