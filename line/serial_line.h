// The caller's serial line: the FOSSIL driver or the door's own routines for
// an 8250 UART, chosen once by Choose from the configured comm type. Every
// Line call goes to the chosen one; nothing outside sees the two behind it.
//
// Uses: the serial machine and the clock (the routines' needs).
#pragma once

#include <cstdint>

#include "line/fossil_line.h"
#include "line/line.h"
#include "line/line_choice.h"
#include "line/uart_line.h"
#include "pc/base/clock.h"
#include "pc/machine/serial_machine.h"

namespace line {

class SerialLine final : public Line {
 public:
  static constexpr std::int16_t kFossilCommType = 2;

  SerialLine(pc::SerialMachine& machine, pc::Clock& clock) : fossil_(machine, clock), uart_(machine, clock) {}

  // The FOSSIL driver when comm_type asks for it and a caller is on line
  // (asked for com_port, 1-4); otherwise the internal routines, reset. With
  // no driver to answer the FOSSIL line stays chosen: the program is to end.
  LineChoice Choose(std::int16_t comm_type, int com_port, bool caller_on_line);
  LineKind Chosen() const { return kind_; }

  // Takes COM port 1-4 over for the internal routines (the FOSSIL driver
  // already owns its port: true). A port still taken over is given back
  // first without a word on the line.
  bool OpenComPort(int port);
  // A port of the internal routines is taken over.
  bool PortOpen() const { return kind_ == LineKind::kUart && uart_.PortOpen(); }

  bool ByteWaiting() override { return ChosenLine().ByteWaiting(); }
  std::uint8_t ReadByte() override { return ChosenLine().ReadByte(); }
  void SendByte(std::uint8_t ch) override { ChosenLine().SendByte(ch); }
  void DropDtr() override { ChosenLine().DropDtr(); }
  bool CarrierPresent() override { return ChosenLine().CarrierPresent(); }
  int ReceiveEventFd() const override { return ChosenLine().ReceiveEventFd(); }
  bool GiveBack(bool hang_up) override { return ChosenLine().GiveBack(hang_up); }

 private:
  Line& ChosenLine() { return kind_ == LineKind::kFossil ? static_cast<Line&>(fossil_) : uart_; }
  const Line& ChosenLine() const {
    return kind_ == LineKind::kFossil ? static_cast<const Line&>(fossil_) : uart_;
  }

  LineKind kind_ = LineKind::kUart;
  FossilLine fossil_;
  UartLine uart_;
};

}  // namespace line
