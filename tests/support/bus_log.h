// Records a bus's accesses while it lives; the hook goes with it.
#pragma once

#include <cstdint>

#include "pc/machine/io_bus.h"

namespace serial_test {

class BusLog : public pc::IoAccessLog {
 public:
  explicit BusLog(pc::IoBus& bus) : bus_(bus) { Attach(bus); }
  ~BusLog() { bus_.SetAccessHook(nullptr); }
  BusLog(const BusLog&) = delete;
  BusLog& operator=(const BusLog&) = delete;

 private:
  pc::IoBus& bus_;
};

inline pc::IoAccess In(std::uint16_t port, std::uint8_t value) { return {pc::IoDirection::kIn, port, value}; }
inline pc::IoAccess Out(std::uint16_t port, std::uint8_t value) { return {pc::IoDirection::kOut, port, value}; }

}  // namespace serial_test
