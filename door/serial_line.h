// The caller's serial line: through the FOSSIL driver or the door's own
// interrupt-driven routines for an 8250 UART, and the return to the BBS.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace door {

class Door;

class SerialLine {
 public:
  explicit SerialLine(Door& door);
  ~SerialLine();

  void CheckFossil();
  void LineStartup();
  bool OpenComPort(int port);
  void ComReceiveInterrupt();
  bool ByteWaiting();
  std::uint8_t ReadByte();
  void SendByte(std::uint8_t ch);
  void DropDtr();
  bool CarrierPresent();
  void ReturnToBbs();

  // (State of the internal routines: PortOpen, PortNumber, PortBase, PortIrq,
  // RxBuffer[2049], RxHead, RxTail, RxCount (atomic), RxOverflow, XoffHeld,
  // SavedVector, SavedLineControl, SavedPicMask, SavedIntEnable.)

 private:
  Door& door_;
};

}  // namespace door
