// The caller's line through the FOSSIL driver (INT 14h): the driver owns the
// port, buffers both ways and hangs up itself. The machine's line activity
// (a byte reached a receive register) is its receive event.
//
// Uses: the serial machine and clock (for the driver's calls and the
// activity event) and the configured COM port.
#pragma once

#include <cstdint>

#include "door/line.h"
#include "fossil/fossil.h"
#include "gamedata/game_config.h"
#include "pc/machine/serial_machine.h"

namespace door {

class FossilLine final : public Line {
 public:
  FossilLine(pc::SerialMachine& machine, pc::Clock& clock, const gamedata::GameConfig& config)
      : machine_(machine), fossil_(machine, clock), config_(config) {}

  // Asks the driver for the configured port; false when no driver answers.
  bool Init();

  bool ByteWaiting() override;
  std::uint8_t ReadByte() override;
  void SendByte(std::uint8_t ch) override { fossil_.FossilSend(ch); }
  void DropDtr() override { fossil_.FossilHangup(); }
  bool CarrierPresent() override { return fossil_.FossilCarrier(); }
  int ReceiveEventFd() const override { return machine_.LineActivityFd(); }
  // The driver had the port from Init on: it is always given back.
  bool GiveBack(bool hang_up) override;

  fossil::Fossil& Fossil() { return fossil_; }

 private:
  pc::SerialMachine& machine_;
  fossil::Fossil fossil_;
  const gamedata::GameConfig& config_;
};

}  // namespace door
