// The caller's line through the FOSSIL driver (INT 14h): the driver owns the
// port, buffers both ways and hangs up itself. The machine's line activity
// (a byte reached a receive register) is its receive event.
//
// Uses: the serial machine and clock (for the driver's calls and the
// activity event).
#pragma once

#include <cstdint>

#include "line/fossil.h"
#include "line/line.h"
#include "pc/base/clock.h"
#include "pc/machine/serial_machine.h"

namespace line {

class FossilLine final : public Line {
 public:
  FossilLine(pc::SerialMachine& machine, pc::Clock& clock) : machine_(machine), fossil_(machine, clock) {}

  // Asks the driver for COM port 1-4, which GiveBack later releases; false
  // when no driver answers.
  bool Init(int port);

  bool ByteWaiting() override;
  std::uint8_t ReadByte() override;
  void SendByte(std::uint8_t ch) override { fossil_.FossilSend(ch); }
  void DropDtr() override { fossil_.FossilHangup(); }
  bool CarrierPresent() override { return fossil_.FossilCarrier(); }
  int ReceiveEventFd() const override { return machine_.LineActivityFd(); }
  // The driver had the port from Init on: it is always given back.
  bool GiveBack(bool hang_up) override;

  // The driver's client, for inspection.
  const Fossil& Client() const { return fossil_; }

 private:
  pc::SerialMachine& machine_;
  Fossil fossil_;
  int port_ = 0;
};

}  // namespace line
