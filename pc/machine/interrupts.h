// Interrupts of the PC: the register set of a software interrupt, far
// addresses, the 256-entry vector table and the delivery of hardware
// interrupts.
//
// A "far code address" is a segment:offset pair, as in the real vector table.
// Code the program wants to reach through a vector is first given an address
// with VectorTable::AddRoutine; the vector then holds that address like any
// other, so a program can save a vector, install its own routine and later
// put the saved address back exactly.
//
// Hardware interrupts are delivered on one thread of their own, beside the
// main flow: when the interrupt controller has a request and the main flow
// has interrupts enabled, the routine of the vector runs there at once. The
// controller's in-service bit keeps the order: the next interrupt of the same
// or lower priority waits for the routine's end of interrupt. Disabling
// interrupts from the main flow (CLI) returns only when no routine is running
// and keeps new ones out until interrupts are enabled again (STI), which is
// what a single-processor program relies on. CLI and STI inside a routine
// concern only the routine (its flags are restored on return, as by IRET).
#pragma once

#include <array>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace pc {

class MachineLock;
class Pic8259;

// The registers a software interrupt passes and returns.
struct Registers {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t es = 0;
  std::uint16_t di = 0;

  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx & 0xFF); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx & 0xFF); }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_dh(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0x00FF) | (v << 8)); }
  void set_dl(std::uint8_t v) { dx = static_cast<std::uint16_t>((dx & 0xFF00) | v); }

  friend bool operator==(const Registers&, const Registers&) = default;
};

// Builds a 16-bit register from its high and low bytes.
constexpr std::uint16_t MakeWord(std::uint8_t high, std::uint8_t low) {
  return static_cast<std::uint16_t>((high << 8) | low);
}

struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  bool IsNull() const { return segment == 0 && offset == 0; }
  friend auto operator<=>(const FarAddress&, const FarAddress&) = default;
};

// A routine reached through a vector. A hardware interrupt passes a scratch
// register set.
using InterruptRoutine = std::function<void(Registers&)>;

class VectorTable {
 public:
  static constexpr int kVectorCount = 256;

  FarAddress Get(std::uint8_t vector) const;
  void Set(std::uint8_t vector, FarAddress address);

  // Gives routine a far address of its own (never 0000:0000).
  FarAddress AddRoutine(InterruptRoutine routine);
  // Forgets the routine at address; vectors still holding it then lead
  // nowhere.
  void RemoveRoutine(FarAddress address);

  // Runs the routine the vector points to with regs. False (regs untouched)
  // when the vector leads to no routine.
  bool Call(std::uint8_t vector, Registers& regs) const;

 private:
  mutable std::mutex mutex_;
  std::array<FarAddress, kVectorCount> vectors_{};
  std::map<FarAddress, std::shared_ptr<const InterruptRoutine>> routines_;
  std::uint16_t next_offset_ = 0;
};

// Data the program hands to a driver by far address (ES:DI buffers). A host
// buffer is given a segment of its own for as long as it is mapped.
class FarMemory {
 public:
  // Maps buffer at seg:0000 (buffers above 64 KiB are cut to 64 KiB).
  std::uint16_t Map(std::span<std::uint8_t> buffer);
  void Unmap(std::uint16_t segment);
  // count bytes at segment:offset, or an empty span when they are not all
  // inside one mapped buffer.
  std::span<std::uint8_t> Resolve(std::uint16_t segment, std::uint16_t offset,
                                  std::size_t count) const;

 private:
  static constexpr std::uint16_t kFirstSegment = 0x5000;
  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::span<std::uint8_t>> blocks_;
  std::uint16_t next_segment_ = kFirstSegment;
};

// The processor's side of hardware interrupts: the interrupt flag and the
// thread that runs interrupt routines.
class InterruptDispatcher {
 public:
  // The controller is asked under the machine's lock.
  InterruptDispatcher(Pic8259& pic, VectorTable& vectors, MachineLock& machine_lock);
  ~InterruptDispatcher();
  InterruptDispatcher(const InterruptDispatcher&) = delete;
  InterruptDispatcher& operator=(const InterruptDispatcher&) = delete;

  // CLI and STI (see the file comment for what they mean from each side).
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsEnabled() const;

  // Something may have become pending (the controller's INTR output).
  void Wake();

  // Called on the delivery thread after each hardware interrupt's routine.
  // Set before interrupts can come.
  void SetAfterRoutine(std::function<void()> after);

  // How many hardware interrupts have been delivered so far.
  std::uint64_t Delivered() const;

 private:
  void Run();
  bool OnDeliveryThread() const { return std::this_thread::get_id() == thread_id_; }

  Pic8259& pic_;
  VectorTable& vectors_;
  MachineLock& machine_lock_;
  // The interrupt flag and the delivery thread's state; never held while the
  // machine's lock is taken.
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool main_enabled_ = true;       // the main flow's interrupt flag
  bool routine_enabled_ = false;   // the flag inside a running routine
  bool check_pending_ = true;
  bool routine_running_ = false;
  bool stopping_ = false;
  std::uint64_t delivered_ = 0;
  std::thread::id thread_id_{};
  std::function<void()> after_routine_;
  std::thread thread_;
};

}  // namespace pc
