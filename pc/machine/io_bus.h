// The PC's I/O port bus: address decode for IN and OUT.
//
// A device registers itself for a range of ports and sees only offsets into
// that range, as on the ISA bus; it never knows where it was placed. Every
// access can be watched through one hook, so tests see each register read and
// write in the order the program made them. Ports nobody answers read as FFh
// (the floating bus) and swallow writes.
//
// The bus holds the machine's one lock (machine_lock.h): every access runs
// under it, so a device is plain state and never guards itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pc/machine/machine_lock.h"

namespace pc {

// A device on the bus: plain state, called with the machine's lock held.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
  // A count that moves on whenever the device's state changes. A waiter
  // takes it before it reads, and waits for it to move past what it took,
  // so a change that lands between the read and the wait is never missed.
  // A device that never changes by itself may keep the default.
  virtual std::uint64_t ChangeCount() const { return 0; }
};

enum class IoDirection : std::uint8_t { kIn, kOut };

struct IoAccess {
  IoDirection direction = IoDirection::kIn;
  std::uint16_t port = 0;
  std::uint8_t value = 0;

  friend bool operator==(const IoAccess&, const IoAccess&) = default;
};

class IoBus {
 public:
  using AccessHook = std::function<void(const IoAccess&)>;

  // Places device on ports first_port .. first_port + port_count - 1. A later
  // mapping over the same ports wins. The device must outlive the bus's use.
  void Map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device);

  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);

  // The machine's one lock; the host side of a device takes it too.
  MachineLock& Lock() { return lock_; }

  // Reads port until every bit of mask is set or the bound runs out; true
  // when the bits came. Sleeps between readings until the device's change
  // count moves, so a long wait costs no CPU and the access log shows only
  // the readings made.
  bool WaitForBits(std::uint16_t port, std::uint8_t mask, std::chrono::milliseconds bound);

  // Called after every access, from whichever thread made it; what it
  // refers to must outlive the bus or be replaced first.
  void SetAccessHook(AccessHook hook);

 private:
  struct Mapping {
    std::uint16_t first_port = 0;
    std::uint16_t port_count = 0;
    IoDevice* device = nullptr;
  };
  // The device answering port, and the port's offset into its range.
  std::pair<IoDevice*, std::uint16_t> Decode(std::uint16_t port) const;
  void Report(const IoAccess& access) const;

  MachineLock lock_;
  mutable std::mutex mutex_;  // the mappings and the hook
  std::vector<Mapping> mappings_;
  std::shared_ptr<const AccessHook> hook_;
};

// A thread-safe record of bus accesses, for tests and diagnostics.
class IoAccessLog {
 public:
  // Starts recording everything on bus (replacing any earlier hook).
  void Attach(IoBus& bus);
  std::vector<IoAccess> Entries() const;
  // Only the accesses to one port, in order.
  std::vector<IoAccess> ForPort(std::uint16_t port) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<IoAccess> entries_;
};

}  // namespace pc
