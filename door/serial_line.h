// The caller's serial line: the FOSSIL driver or the door's own routines for
// an 8250 UART, chosen by the door flags' UseFossil (set by CheckFossil from
// the configured CommType). Every Line call goes to the chosen one.
//
// Uses: the serial machine, the clock and the console (the routines' needs,
// and the console for the "no driver" message), the door flags and the
// game configuration (CommType, ComPort).
#pragma once

#include <cstdint>

#include "door/door_flags.h"
#include "door/fossil_line.h"
#include "door/line.h"
#include "door/uart_line.h"
#include "gamedata/game_config.h"
#include "pc/base/clock.h"
#include "pc/console/console.h"
#include "pc/machine/serial_machine.h"

namespace door {

class SerialLine final : public Line {
 public:
  static constexpr std::int16_t kFossilCommType = 2;

  SerialLine(pc::SerialMachine& machine, pc::Clock& clock, pc::Console& console, DoorFlags& flags,
             const gamedata::GameConfig& config);

  // Sets UseFossil from the configuration; with no driver to answer, ends
  // the program with a message on the local console.
  void CheckFossil();
  void LineStartup();
  // Takes COM port 1-4 over for the internal routines (the FOSSIL driver
  // already owns its port: true). A port still taken over is given back
  // first without a word on the line; Door::OpenComPort says goodbye first.
  bool OpenComPort(int port);
  // A port of the internal routines is taken over.
  bool PortOpen() const { return !flags_.UseFossil && uart_.PortOpen(); }

  bool ByteWaiting() override { return Chosen().ByteWaiting(); }
  std::uint8_t ReadByte() override { return Chosen().ReadByte(); }
  void SendByte(std::uint8_t ch) override { Chosen().SendByte(ch); }
  void DropDtr() override { Chosen().DropDtr(); }
  bool CarrierPresent() override { return Chosen().CarrierPresent(); }
  int ReceiveEventFd() const override { return Chosen().ReceiveEventFd(); }
  bool GiveBack(bool hang_up) override { return Chosen().GiveBack(hang_up); }

  UartLine& Uart() { return uart_; }
  fossil::Fossil& Fossil() { return fossil_.Fossil(); }

 private:
  Line& Chosen() { return flags_.UseFossil ? static_cast<Line&>(fossil_) : uart_; }
  const Line& Chosen() const {
    return flags_.UseFossil ? static_cast<const Line&>(fossil_) : uart_;
  }

  pc::Console& console_;
  DoorFlags& flags_;
  const gamedata::GameConfig& config_;
  FossilLine fossil_;
  UartLine uart_;
};

}  // namespace door
